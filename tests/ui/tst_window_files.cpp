// Export and import of set files from the main window, through the real file choosers' seam, the real gzip
// files and a real store: round trips, the overwrite question, damaged files, drops and the suggested name.
#include "tests/ui/tst_window_fixture.h"

#include "tests/support/HostileXml.h"

#include "platform/SpecialFolders.h"
#include "shell/StoreAction.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QDropEvent>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <sqlcipher/sqlite3.h>
#include <zlib.h>

#include <functional>

using WindowTest::Fixture;

namespace {

// A set with two levels and three standards; the second level renamed and reformatted so the round trip has
// something to keep.
QString makeRichSet(const QString& name)
{
    const QString set = Fixture::makeSet(name);
    ModStandardsDb::UpdateLevelNameForSet(set, 2, QStringLiteral("Strand"));
    ModStandardsDb::UpdateNumberFormatForSet(set, 2, ModStandardsDb::kLowerCaseAlpha());
    ModStandardsDb::SetAllowCustomNumbering(set, true);
    const QString root = ModStandardsDb::AddRoot(set, QStringLiteral("M."), QStringLiteral("1."),
                                                 QStringLiteral("Numbers & \"quotes\" <tags>"));
    ModStandardsDb::AddChild(set, root, QStringLiteral("M."), QStringLiteral("1.a."), QStringLiteral("Counting"));
    ModStandardsDb::AddRoot(set, QString(), QStringLiteral("2."), QStringLiteral("Shapes\nand lines"));
    return set;
}

QByteArray gzip(const QByteArray& content)
{
    QByteArray out(int(compressBound(uLong(content.size()))) + 64, Qt::Uninitialized);
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

const Dialogs::Shown* lastFileChooser(Dialogs::RecordingDialogs& d)
{
    for (auto it = d.shown.crbegin(); it != d.shown.crend(); ++it) {
        if (it->kind == Dialogs::Shown::File)
            return &*it;
    }
    return nullptr;
}

void exportTo(Fixture& f, const QString& path)
{
    f.dialogs().setNextFile(path);
    Fixture::toolbarButton("ExportToolbarButton")->Action();
}

void importFrom(Fixture& f, const QString& path)
{
    f.dialogs().setNextFile(path);
    Fixture::toolbarButton("ImportToolbarButton")->Action();
}

void drop(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
}

} // namespace

class TestWindowFiles : public QObject {
    Q_OBJECT
private slots:
    void exportThenImportIsByteIdentical();
    void suggestedNameIsSafe_data();
    void suggestedNameIsSafe();
    void choosersStartInTheLastSavedFolder();
    void chosenFoldersAreRemembered();
    void cancelledChoosersDoNothing();
    void exportFailuresAreReported_data();
    void exportFailuresAreReported();
    void damagedFilesLeaveTheOldSet_data();
    void damagedFilesLeaveTheOldSet();
    void overwriteQuestionDefaultsToCancel();
    void importOverTheShownSetShowsItAfresh();
    void newSetImportsWithoutAQuestion();
    void droppedFilesImportTheFirst();
    void refusedImportShowsTheFileError();
    void tooLongTextsAreRefused_data();
    void tooLongTextsAreRefused();
    void shapesNoSetFileHasAreRefused_data();
    void shapesNoSetFileHasAreRefused();

    void exportShowsTheBusyCursor();
    void exportsThatCannotBeReadBackAreRefused_data();
    void exportsThatCannotBeReadBackAreRefused();

private:
    // Stores a set, imports the file made from its document by hostileFrom (one text may take 1000 bytes), sees it
    // refused with a File Error whose explanation names the file and holds the words, nothing stored; then a good
    // file imports.
    void importRefused(const std::function<QByteArray(QByteArray)>& hostileFrom, const QStringList& words);
};

void TestWindowFiles::exportThenImportIsByteIdentical()
{
    Fixture f;
    QTemporaryDir dir;
    const QString other = Fixture::makeSet(QStringLiteral("Art"));
    const QString set = makeRichSet(QStringLiteral("Grade 5 Math"));
    Fixture::storeLastSelectedSet(set);
    f.open();
    QCOMPARE(f.window().SelectedSet(), set);

    const QString first = dir.filePath(QStringLiteral("first.kvcs"));
    exportTo(f, first);
    const Dialogs::Shown* chooser = lastFileChooser(f.dialogs());
    QVERIFY(chooser);
    QCOMPARE(chooser->file.mode, Dialogs::FileMode::Save);
    QCOMPARE(chooser->file.title, QStringLiteral("Export Standards Set"));
    QCOMPARE(chooser->file.suggestedName, QStringLiteral("Grade 5 Math.kvcs"));
    QCOMPARE(chooser->file.nameFilters, QStringList{QStringLiteral("Korvath Custom Standards Set (*.kvcs)")});
    // A name typed without the extension still makes a set file that the import chooser and drops find.
    QCOMPARE(chooser->file.defaultSuffix, QStringLiteral("kvcs"));
    QVERIFY(f.messages().isEmpty());
    const QByteArray exported = SetFile::ReadSetFile(first);
    QCOMPARE(exported, ModStandardsDb::ExportCustomSet(set).toUtf8());

    // Show the other set, import the file over the stored one: the question names the stored set.
    f.choose(other);
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    importFrom(f, first);
    chooser = lastFileChooser(f.dialogs());
    QCOMPARE(chooser->file.mode, Dialogs::FileMode::Open);
    QCOMPARE(chooser->file.title, QStringLiteral("Select the Custom Standards Set to import"));
    const QList<Dialogs::MessageBox> asked = f.messages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("Confirm Overwrite"));
    QCOMPARE(asked.first().icon, Dialogs::Icon::Caution);
    QVERIFY(asked.first().message.startsWith(QStringLiteral("Standards set \"Grade 5 Math\" already exists")));
    QCOMPARE(f.window().SelectedSet(), set);
    QCOMPARE(f.rows().size(), 2);

    const QString second = dir.filePath(QStringLiteral("second.kvcs"));
    exportTo(f, second);
    QCOMPARE(SetFile::ReadSetFile(second), exported);
    QVERIFY(ModStandardsDb::GetAllowCustomNumbering(set));
    QCOMPARE(ModStandardsDb::GetNumberOfLevelsForSet(set), 5);
}

void TestWindowFiles::suggestedNameIsSafe_data()
{
    QTest::addColumn<QString>("setName");
    QTest::addColumn<QString>("suggested");

    QTest::newRow("plain") << QStringLiteral("Grade 5 Math") << QStringLiteral("Grade 5 Math.kvcs");
    QTest::newRow("slashes") << QStringLiteral("../../etc/passwd") << QStringLiteral("_.._etc_passwd.kvcs");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b.kvcs");
    QTest::newRow("controls") << QStringLiteral("tab\there\nnew") + QChar(0x7F) << QStringLiteral("tab_here_new_.kvcs");
    QTest::newRow("hidden") << QStringLiteral("..secret") << QStringLiteral("secret.kvcs");
    QTest::newRow("only dots") << QStringLiteral("...") << QStringLiteral("Standards Set.kvcs");
    QTest::newRow("accents kept") << QStringLiteral("Sciences naturelles é") << QStringLiteral("Sciences naturelles é.kvcs");
    // Nothing in the name may make the shown file name read otherwise than the real one: direction controls go, and
    // line breaks and other white space are plain spaces.
    QTest::newRow("direction override") << QStringLiteral("Math\u202Esck.exe") << QStringLiteral("Mathsck.exe.kvcs");
    QTest::newRow("direction marks, embeddings and isolates")
        << QStringLiteral("\u200EA\u200FB\u202AC\u202BD\u202CE\u202DF\u2066G\u2067H\u2068I\u2069J\u061CK")
        << QStringLiteral("ABCDEFGHIJK.kvcs");
    QTest::newRow("separators and no-break spaces")
        << QStringLiteral("Grade\u20285\u2029Math\u00A0B\u3000C") << QStringLiteral("Grade 5 Math B C.kvcs");
    QTest::newRow("white space at the ends") << QStringLiteral("\u2028\u00A0Math\u2029") << QStringLiteral("Math.kvcs");
    QTest::newRow("only direction controls") << QStringLiteral("\u202E\u2066") << QStringLiteral("Standards Set.kvcs");
    // A file name may have 255 bytes: longer names are shortened by whole characters, the extension kept.
    QTest::newRow("long") << QString(300, QLatin1Char('a')) << QString(250, QLatin1Char('a')) + QStringLiteral(".kvcs");
    QTest::newRow("long, two bytes a character")
        << QString(200, QChar(0xE9)) << QString(125, QChar(0xE9)) + QStringLiteral(".kvcs");
    QTest::newRow("long, four bytes a character")
        << QStringLiteral("\U0001F600").repeated(100) << QStringLiteral("\U0001F600").repeated(62) + QStringLiteral(".kvcs");
    // Nor is a character a user sees as one split: a flag, a letter with its accent, a family.
    const QString a246 = QString(246, QLatin1Char('a'));
    QTest::newRow("long, a flag at the edge")
        << a246 + QStringLiteral("\U0001F1EB\U0001F1F7") << a246 + QStringLiteral(".kvcs");
    QTest::newRow("long, flags after an emoji at the edge")
        << QString(240, QLatin1Char('a')) + QStringLiteral("\U0001F600\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA")
        << QString(240, QLatin1Char('a')) + QStringLiteral("\U0001F600.kvcs");
    QTest::newRow("long, an accent at the edge") << QString(248, QLatin1Char('a')) + QStringLiteral("e\u0301")
                                                 << QString(248, QLatin1Char('a')) + QStringLiteral(".kvcs");
    QTest::newRow("long, a family at the edge")
        << QString(240, QLatin1Char('a')) + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")
        << QString(240, QLatin1Char('a')) + QStringLiteral(".kvcs");
}

void TestWindowFiles::suggestedNameIsSafe()
{
    QFETCH(QString, setName);
    QFETCH(QString, suggested);
    Fixture f;
    Fixture::makeSet(QStringLiteral("placeholder"));
    Fixture::execute(QStringLiteral("UPDATE StandardAbbreviations SET Name=?"), {setName});
    f.open();
    Fixture::toolbarButton("ExportToolbarButton")->Action();
    QCOMPARE(lastFileChooser(f.dialogs())->file.suggestedName, suggested);
    // The suggested name can be saved as it is.
    QTemporaryDir dir;
    QFile file(dir.filePath(suggested));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
}

void TestWindowFiles::choosersStartInTheLastSavedFolder()
{
    Fixture f;
    QTemporaryDir saved;
    Fixture::makeSet(QStringLiteral("Art"));
    {
        XMLPreferences tsl(QStringLiteral("TSL"), false, true, false);
        tsl.SetString(QStringLiteral("LastSavedFolder"), saved.path());
        tsl.Save();
    }
    f.open();
    Fixture::toolbarButton("ExportToolbarButton")->Action();
    QCOMPARE(lastFileChooser(f.dialogs())->file.folder, saved.path());
    Fixture::toolbarButton("ImportToolbarButton")->Action();
    QCOMPARE(lastFileChooser(f.dialogs())->file.folder, saved.path());

    // A folder that has gone: Documents (Desktop where there is none).
    const QString gone = saved.path();
    saved.remove();
    f.open();
    Fixture::toolbarButton("ExportToolbarButton")->Action();
    const QString folder = lastFileChooser(f.dialogs())->file.folder;
    QVERIFY(folder != gone);
    QVERIFY(folder == SpecialFolders::documents() || folder == SpecialFolders::desktop());
}

void TestWindowFiles::chosenFoldersAreRemembered()
{
    Fixture f;
    QTemporaryDir exportDir;
    QTemporaryDir importDir;
    Fixture::makeSet(QStringLiteral("Art"));
    f.open();

    const QString exported = exportDir.filePath(QStringLiteral("art.kvcs"));
    exportTo(f, exported);
    QVERIFY(QFile::exists(exported));
    Fixture::toolbarButton("ImportToolbarButton")->Action(); // cancelled: the folder stays
    QCOMPARE(lastFileChooser(f.dialogs())->file.folder, exportDir.path());

    const QString copy = importDir.filePath(QStringLiteral("copy.kvcs"));
    QVERIFY(QFile::copy(exported, copy));
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    importFrom(f, copy);
    Fixture::toolbarButton("ExportToolbarButton")->Action();
    QCOMPARE(lastFileChooser(f.dialogs())->file.folder, importDir.path());

    // A dropped file was not chosen in a chooser: it does not move the chooser's folder.
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.window().OpenFile(exported);
    Fixture::toolbarButton("ExportToolbarButton")->Action();
    QCOMPARE(lastFileChooser(f.dialogs())->file.folder, importDir.path());
}

void TestWindowFiles::cancelledChoosersDoNothing()
{
    Fixture f;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();
    const QByteArray before = ModStandardsDb::ExportCustomSet(set).toUtf8();

    Fixture::toolbarButton("ExportToolbarButton")->Action();
    Fixture::toolbarButton("ImportToolbarButton")->Action();
    QCOMPARE(f.dialogs().shown.size(), 2);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), before);
}

void TestWindowFiles::exportFailuresAreReported_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("no such folder") << QStringLiteral("folder");
    QTest::newRow("a folder in the way") << QStringLiteral("directory");
    QTest::newRow("set gone from the database") << QStringLiteral("gone");
}

void TestWindowFiles::exportFailuresAreReported()
{
    QFETCH(QString, failure);
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();

    QString path = dir.filePath(QStringLiteral("Maths.kvcs"));
    if (failure == QStringLiteral("folder"))
        path = dir.filePath(QStringLiteral("missing/Maths.kvcs"));
    else if (failure == QStringLiteral("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Maths.kvcs")));
    else
        Fixture::execute(QStringLiteral("DELETE FROM StandardAbbreviations WHERE Abbreviation=?"), {set});

    exportTo(f, path);
    const QList<Dialogs::MessageBox> shown = f.messages();
    QCOMPARE(shown.size(), 1);
    if (failure == QStringLiteral("gone")) {
        // Said in plain words, before a file is chosen; the list shows the sets the file holds.
        QCOMPARE(shown.first().message, StoreAction::kSetGone());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(f.setNames(),
                 QStringList{QStringLiteral("Click 'Add Standards Set' to create a new standards set...")});
        return;
    }
    QCOMPARE(shown.first().title, QStringLiteral("File Error"));
    QCOMPARE(shown.first().message, QStringLiteral("There was an error saving your custom standards set to '%1'.")
                                        .arg(QFileInfo(path).absoluteFilePath()));
    QVERIFY(!shown.first().explanation.isEmpty());
    if (failure != QStringLiteral("directory"))
        QVERIFY(!QFileInfo(path).isFile());
}

void TestWindowFiles::damagedFilesLeaveTheOldSet_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("plainWords"); // what the explanation says is wrong
    const QString corrupt = QStringLiteral("There was a problem loading your custom standards set.  It may have been corrupted.");
    const QString loading = QStringLiteral("There was an error loading your custom standards set.");

    QTest::newRow("corrupt xml") << QStringLiteral("corrupt") << corrupt << QStringLiteral("This was the specific error");
    QTest::newRow("truncated gzip") << QStringLiteral("truncated") << loading
                                    << QStringLiteral("the file ends before its end");
    QTest::newRow("not gzip") << QStringLiteral("plain") << loading << QStringLiteral("it is not gzip-compressed");
    QTest::newRow("empty file") << QStringLiteral("empty") << loading << QStringLiteral("the file is empty");
    QTest::newRow("missing file") << QStringLiteral("missing") << loading << QStringLiteral("No such file or directory");
}

void TestWindowFiles::damagedFilesLeaveTheOldSet()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, plainWords);
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();
    const QByteArray before = ModStandardsDb::ExportCustomSet(set).toUtf8();

    // Each file carries the stored set's ID, so a partial import would change it.
    const QByteArray good = gzip(before);
    QByteArray bytes;
    if (kind == QStringLiteral("corrupt"))
        bytes = gzip(before.left(before.size() - 40));
    else if (kind == QStringLiteral("truncated"))
        bytes = good.left(good.size() / 2);
    else if (kind == QStringLiteral("plain"))
        bytes = before;
    const QString path = dir.filePath(QStringLiteral("damaged.kvcs"));
    if (kind != QStringLiteral("missing"))
        writeFile(path, bytes);

    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    importFrom(f, path);
    const QList<Dialogs::MessageBox> shown = f.messages();
    // The file is read once, unpacked as it is read: damage past the set's head (in the XML or in the compressed
    // stream) shows after the overwrite question, with nothing stored.
    const bool pastTheHead = kind == QStringLiteral("corrupt") || kind == QStringLiteral("truncated");
    QCOMPARE(shown.size(), pastTheHead ? 2 : 1);
    if (pastTheHead)
        QCOMPARE(shown.first().title, QStringLiteral("Confirm Overwrite"));
    QCOMPARE(shown.last().title, QStringLiteral("File Error"));
    QCOMPARE(shown.last().message, message);
    // The explanation names the file and says what is wrong in plain words, not in zlib's.
    const QString explanation = shown.last().explanation;
    QVERIFY2(explanation.contains(path), qPrintable(explanation));
    QVERIFY2(explanation.contains(plainWords), qPrintable(explanation));
    for (const char* internal : {"Z_", "zlib", "gzread", "unexpected end of file", "bytes"})
        QVERIFY2(!explanation.contains(QLatin1String(internal)), qPrintable(explanation));
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), before);
    QCOMPARE(f.window().SelectedSet(), set);
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Maths")});
}

void TestWindowFiles::overwriteQuestionDefaultsToCancel()
{
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();
    const QString path = dir.filePath(QStringLiteral("Maths.kvcs"));
    exportTo(f, path);

    // The stored set changes after the export; refusing the overwrite keeps the change.
    QCOMPARE(ModStandardsDb::RenameSet(set, QStringLiteral("Maths 'edited'")), ModStandardsDb::WriteOutcome::Done);
    ModStandardsDb::AddRoot(set, QString(), QStringLiteral("3."), QStringLiteral("Later"));
    const QByteArray before = ModStandardsDb::ExportCustomSet(set).toUtf8();

    importFrom(f, path); // no answer queued: the default button answers
    const QList<Dialogs::MessageBox> shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().defaultChoice, Dialogs::Choice::Cancel);
    QCOMPARE(shown.first().actionCaption, QStringLiteral("OK"));
    QCOMPARE(shown.first().cancelCaption, QStringLiteral("Cancel"));
    QCOMPARE(shown.first().message,
             QStringLiteral("Standards set \"Maths 'edited'\" already exists and will be overwritten with the file you "
                            "are attempting to load.\r\rDo you wish to continue?  This action cannot be undone."));
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), before);
}

void TestWindowFiles::importOverTheShownSetShowsItAfresh()
{
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();
    const QString path = dir.filePath(QStringLiteral("Maths.kvcs"));
    exportTo(f, path);
    const QStringList exportedRows = f.rows();

    // The shown set changes and has a row open; the import brings back the file's content, all rows closed.
    ModStandardsDb::AddRoot(set, QString(), QStringLiteral("3."), QStringLiteral("Later"));
    f.window().UpdateSelectedSet();
    f.rowAt(0)->setExpanded(true);
    QCOMPARE(f.rows().size(), 4);

    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    importFrom(f, path);
    QCOMPARE(f.window().SelectedSet(), set);
    QCOMPARE(f.rows(), exportedRows);
    QVERIFY(!f.window().IsRowExpanded(f.rowAt(0)->id()));
}

void TestWindowFiles::newSetImportsWithoutAQuestion()
{
    Fixture f;
    QTemporaryDir dir;
    Fixture::makeSet(QStringLiteral("Art"));
    const QString set = makeRichSet(QStringLiteral("Zoology"));
    const QByteArray xml = ModStandardsDb::ExportCustomSet(set).toUtf8();
    QVERIFY(ModStandardsDb::DeleteSet(set, true));
    const QString path = dir.filePath(QStringLiteral("Zoology.kvcs"));
    writeFile(path, gzip(xml));

    f.open();
    f.window().OpenFile(path);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Art"), QStringLiteral("Zoology")}));
    QCOMPARE(f.window().SelectedSet(), set);
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), xml);
}

void TestWindowFiles::droppedFilesImportTheFirst()
{
    Fixture f;
    QTemporaryDir dir;
    const QString first = makeRichSet(QStringLiteral("First"));
    const QString second = makeRichSet(QStringLiteral("Second"));
    const QString firstPath = dir.filePath(QStringLiteral("first.KVCS"));
    const QString secondPath = dir.filePath(QStringLiteral("second.kvcs"));
    writeFile(firstPath, gzip(ModStandardsDb::ExportCustomSet(first).toUtf8()));
    writeFile(secondPath, gzip(ModStandardsDb::ExportCustomSet(second).toUtf8()));
    QVERIFY(ModStandardsDb::DeleteSet(first, true));
    QVERIFY(ModStandardsDb::DeleteSet(second, true));
    const QString textPath = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(textPath, gzip(ModStandardsDb::ExportCustomSet(first).toUtf8()));

    TessalineWindow& w = f.open();
    // A file of another type is not taken.
    drop(&w, {textPath, firstPath});
    QCOMPARE(f.window().SelectedSet(), QStringLiteral("+ADDSET"));

    drop(&w, {firstPath, secondPath});
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("First")});
    QCOMPARE(f.window().SelectedSet(), first);
    QVERIFY(!ModStandardsDb::HasSetForId(second));
    QVERIFY(f.pupSets()->isEnabled());
}

void TestWindowFiles::tooLongTextsAreRefused_data()
{
    QTest::addColumn<QByteArray>("from"); // a text of the stored set's document, made too long
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("standard text") << QByteArrayLiteral(">Counting<") << '>' + QByteArray(1001, 'c') + '<';
    QTest::newRow("set name") << QByteArrayLiteral("name=\"Maths\"") << "name=\"" + QByteArray(1001, 'n') + '"';
}

void TestWindowFiles::tooLongTextsAreRefused()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    importRefused([&](QByteArray document) { return document.replace(from, to); },
                  {QStringLiteral("longer than a standards set can hold"), QStringLiteral("1000 bytes")});
}

void TestWindowFiles::importRefused(const std::function<QByteArray(QByteArray)>& hostileFrom, const QStringList& words)
{
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();
    const QByteArray before = ModStandardsDb::ExportCustomSet(set).toUtf8();
    const QByteArray hostile = hostileFrom(before);
    QVERIFY(hostile != before);
    const QString path = dir.filePath(QStringLiteral("hostile.kvcs"));
    writeFile(path, gzip(hostile));

    const ModStandardsDb::ScopedMaxSetTextBytes limit(1000);
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    importFrom(f, path);
    const QList<Dialogs::MessageBox> shown = f.messages();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().title, QStringLiteral("File Error"));
    QCOMPARE(shown.last().message, QStringLiteral("There was an error loading your custom standards set."));
    const QString explanation = shown.last().explanation;
    QVERIFY2(explanation.contains(path), qPrintable(explanation));
    for (const QString& word : words)
        QVERIFY2(explanation.contains(word), qPrintable(explanation));
    // Nothing stored, and the window goes on: the next import of a good file works.
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), before);
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Maths")});
    const QString good = dir.filePath(QStringLiteral("good.kvcs"));
    writeFile(good, gzip(QByteArray(before).replace(set.toUtf8(), "0B0B0B0B-1111-2222-3333-444444444444")
                              .replace("name=\"Maths\"", "name=\"Copy\"")));
    ModStandardsDb::DeleteSet(set, true);
    importFrom(f, good);
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Copy")});
}

void TestWindowFiles::shapesNoSetFileHasAreRefused_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("words"); // what the explanation says is wrong
    QTest::newRow("UTF-7, markup hidden from a byte reader")
        << QStringLiteral("utf7")
        << QStringList{QStringLiteral("declares the text encoding \"UTF-7\""), QStringLiteral("not supported")};
    QTest::newRow("ISO-2022-JP, two-byte characters in a text")
        << QStringLiteral("iso2022jp")
        << QStringList{QStringLiteral("declares the text encoding \"ISO-2022-JP\""), QStringLiteral("not supported")};
    QTest::newRow("document type with an internal subset")
        << QStringLiteral("subset") << QStringList{QStringLiteral("declares a document type of its own")};
    QTest::newRow("elements nested 40 deep")
        << QStringLiteral("nested") << QStringList{QStringLiteral("nested more than 32 deep")};
}

// Shapes that get past a check reading the bytes as ASCII, or that no set file needs: each refused with a message
// that names the file and says what is wrong, and nothing stored.
void TestWindowFiles::shapesNoSetFileHasAreRefused()
{
    QFETCH(QString, shape);
    QFETCH(QStringList, words);
    importRefused(
        [&](QByteArray document) {
            if (shape == u"utf7")
                return HostileXml::utf7(
                    document.replace("name=\"Maths\"", "name=\"Maths\"" + HostileXml::attributes(100)));
            if (shape == u"iso2022jp")
                return HostileXml::declaration("ISO-2022-JP")
                       + document.replace(">Counting<", '>' + HostileXml::iso2022jpPairs(600) + '<');
            if (shape == u"subset")
                return document.prepend("<!DOCTYPE customStandards [<!ELEMENT customStandards ANY>]>");
            return document.replace(">Counting<", '>' + HostileXml::nested("a", 40, "Counting") + '<');
        },
        words);
}

void TestWindowFiles::exportShowsTheBusyCursor()
{
    Fixture f;
    QTemporaryDir dir;
    makeRichSet(QStringLiteral("Maths"));
    f.open();

    // Every statement notes, as it starts, whether the busy cursor shows.
    struct Seen {
        QStringList busy, idle;
    } seen;
    sqlite3* handle = ModStandardsDb::RequireDatabase().handle();
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            const QCursor* cursor = QApplication::overrideCursor();
            auto* into = static_cast<Seen*>(context);
            (cursor && cursor->shape() == Qt::WaitCursor ? into->busy : into->idle).append(sql);
            return 0;
        },
        &seen);
    const QString path = dir.filePath(QStringLiteral("Maths.kvcs"));
    exportTo(f, path);
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(f.messages().isEmpty());
    // The set's rows are read, and the file written, under the busy cursor; it is gone once the export is done.
    const auto readsRows = [](const QString& sql) { return sql.contains(QLatin1String("FROM Standards ")); };
    QVERIFY2(std::any_of(seen.busy.cbegin(), seen.busy.cend(), readsRows), qPrintable(seen.idle.join(u'\n')));
    QVERIFY2(std::none_of(seen.idle.cbegin(), seen.idle.cend(), readsRows), qPrintable(seen.idle.join(u'\n')));
    QVERIFY(!QApplication::overrideCursor());
}

void TestWindowFiles::exportsThatCannotBeReadBackAreRefused_data()
{
    QTest::addColumn<QString>("limit"); // the import's limit the set comes to
    QTest::addColumn<int>("beyond");    // bytes past it
    for (const char* limit : {"one text", "one tag's values", "one standard's ID and texts",
                              "one level's name and format", "the unpacked file"}) {
        QTest::addRow("%s, at the limit", limit) << QString::fromLatin1(limit) << 0;
        QTest::addRow("%s, one byte past", limit) << QString::fromLatin1(limit) << 1;
    }
}

// An export writes only what the import reads back. A set that comes to one of the import's limits (lowered
// here) is written and imported whole; one a byte past it is refused with a message that names the limit, and
// neither a file it was to replace nor a new one is touched.
void TestWindowFiles::exportsThatCannotBeReadBackAreRefused()
{
    QFETCH(QString, limit);
    QFETCH(int, beyond);
    constexpr qint64 kLimit = 1000;
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    const ModStandardsDb::ScopedMaxSetTextBytes textLimit(kLimit);
    // A standard's row holds its content and more, so one text at the limit needs more room for its row.
    const ModStandardsDb::ScopedMaxSetRowBytes rowLimit(limit == u"one text" ? 2 * kLimit : kLimit);
    std::optional<SetFile::ScopedMaxWriteSize> fileLimit;
    QString limitText = QStringLiteral("1000 bytes");
    if (limit == u"one standard's ID and texts") {
        // Its content brings them to the limit, with the set's ID its row holds too; the content alone stays under
        // it. The message names what the ID and texts may take beside the set's ID.
        limitText = QLocale::c().formattedDataSize(kLimit - set.toUtf8().size(), 0, QLocale::DataSizeIecFormat);
        const qint64 others =
            ModStandardsDb::SelectValue(
                QStringLiteral(
                    "SELECT octet_length(Abbreviation) + octet_length(ID) + IFNULL(octet_length(Parent_ID), 0) "
                    "+ IFNULL(octet_length(Group_ID), 0) + IFNULL(octet_length(HeadingID), 0) "
                    "+ IFNULL(octet_length(Title), 0) + IFNULL(octet_length(LastUpdated), 0) "
                    "+ IFNULL(octet_length(Prefix), 0) + IFNULL(octet_length(Number), 0) AS v "
                    "FROM Standards WHERE Content='Counting'"),
                {}, QStringLiteral("v"))
                .IntegerValue();
        QVERIFY(others > 0 && others < kLimit);
        Fixture::execute(QStringLiteral("UPDATE Standards SET Content=? WHERE Content='Counting'"),
                         {QString(kLimit + beyond - others, u'c')});
    } else if (limit == u"one level's name and format") {
        // The name of level 1 brings them to the limit, with the set's ID its row holds too.
        limitText = QLocale::c().formattedDataSize(kLimit - set.toUtf8().size(), 0, QLocale::DataSizeIecFormat);
        const qint64 others = ModStandardsDb::SelectValue(
                                  QStringLiteral("SELECT octet_length(Abbreviation) + octet_length(NumberingFormat) "
                                                 "AS v FROM StandardLevels WHERE Level=1"),
                                  {}, QStringLiteral("v"))
                                  .IntegerValue();
        Fixture::execute(QStringLiteral("UPDATE StandardLevels SET Name=? WHERE Level=1"),
                         {QString(kLimit + beyond - others, u'n')});
    } else if (limit == u"one text") {
        Fixture::execute(QStringLiteral("UPDATE Standards SET Content=? WHERE Content='Counting'"),
                         {QString(kLimit + beyond, u'c')});
    } else if (limit == u"one tag's values") {
        // The set's name, ID, date and custom-numbering flag ("True") together; each alone under the limit.
        const QString lastUpdated =
            ModStandardsDb::SelectValue(QStringLiteral("SELECT LastUpdated AS v FROM StandardAbbreviations "
                                                       "WHERE Abbreviation=?"),
                                        {set}, QStringLiteral("v"))
                .StringValue();
        const qint64 name = kLimit + beyond - set.size() - lastUpdated.size() - 4;
        QVERIFY(name < kLimit);
        Fixture::execute(QStringLiteral("UPDATE StandardAbbreviations SET Name=?"), {QString(name, u'n')});
    } else if (limit == u"the unpacked file") {
        const qint64 size = ModStandardsDb::ExportCustomSet(set).toUtf8().size();
        fileLimit.emplace(size - beyond);
        limitText = QLocale::c().formattedDataSize(size - beyond, 0, QLocale::DataSizeIecFormat);
    }
    const QByteArray document = ModStandardsDb::ExportCustomSet(set).toUtf8();
    f.open();

    const QString replaced = dir.filePath(QStringLiteral("Maths.kvcs"));
    const QString created = dir.filePath(QStringLiteral("New.kvcs"));
    writeFile(replaced, "the old file");
    exportTo(f, replaced);
    exportTo(f, created);

    const QList<Dialogs::MessageBox> shown = f.messages();
    if (beyond > 0) {
        QCOMPARE(shown.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QString file = QFileInfo(i == 0 ? replaced : created).absoluteFilePath();
            QCOMPARE(shown.at(i).title, QStringLiteral("File Error"));
            QCOMPARE(shown.at(i).message,
                     QStringLiteral("There was an error saving your custom standards set to '%1'.").arg(file));
            QVERIFY2(shown.at(i).explanation.contains(limitText), qPrintable(shown.at(i).explanation));
        }
        QFile old(replaced);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Maths.kvcs")});
        return;
    }
    QVERIFY(shown.isEmpty());
    QCOMPARE(SetFile::ReadSetFile(replaced), document);
    QCOMPARE(SetFile::ReadSetFile(created), document);
    // Read back whole through the window's import, under the same limits.
    QVERIFY(ModStandardsDb::DeleteSet(set, true));
    f.window().OpenFile(created);
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(f.window().SelectedSet(), set);
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), document);
}

QTEST_MAIN(TestWindowFiles)
#include "tst_window_files.moc"

void TestWindowFiles::refusedImportShowsTheFileError()
{
    // A file whose standards carry the IDs of stored standards under another set's ID: the store refuses it.
    Fixture f;
    QTemporaryDir dir;
    const QString set = makeRichSet(QStringLiteral("Maths"));
    f.open();
    const QByteArray before = ModStandardsDb::ExportCustomSet(set).toUtf8();
    QByteArray other = before;
    other.replace(set.toUtf8(), QByteArrayLiteral("0F0F0F0F-1111-2222-3333-444444444444"));
    QVERIFY(other != before);
    const QString path = dir.filePath(QStringLiteral("copy.kvcs"));
    writeFile(path, gzip(other));

    importFrom(f, path);
    const QList<Dialogs::MessageBox> shown = f.messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().title, QStringLiteral("File Error"));
    QCOMPARE(shown.first().message, QStringLiteral("There was an error loading your custom standards set."));
    QVERIFY2(shown.first().explanation.contains(path), qPrintable(shown.first().explanation));
    QVERIFY2(shown.first().explanation.contains(QStringLiteral("same ID")), qPrintable(shown.first().explanation));
    QCOMPARE(f.dialogs().shown.last().parent, &f.window());
    // Nothing of the file was stored and the old set is intact.
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Maths")});
    QCOMPARE(ModStandardsDb::ExportCustomSet(set).toUtf8(), before);
    QVERIFY(!ModStandardsDb::HasSetForId(QStringLiteral("0F0F0F0F-1111-2222-3333-444444444444")));
}
