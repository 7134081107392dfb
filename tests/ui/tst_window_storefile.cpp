// The main window when the files it keeps open or writes misbehave. The standards database replaced, removed,
// moved or rewritten in place by another program (a sync or backup tool) while the window shows it: nothing is
// reported as stored that did not reach the file the path names (and what did is said to be stored), the user is
// told once, and the window goes on with the file the path names now, or says that there is none it can use and
// keeps its commands off; the standard editor, open meanwhile, saves into the file there now or says it cannot. A failed write of the custom-numbering flag
// leaves the preference at the stored value. Preference files that cannot be written are told once, naming the
// folder. A planted link where the shared folder or the database should be is named as a link.
#include "tests/ui/tst_window_fixture.h"

#include "shell/MenuBar1.h"
#include "shell/StoreAction.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"
#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/prefs/PreferencesWindow.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include <unistd.h>

using TestSupport::FileChange;
using TestSupport::StoredRowsOf;
using WindowTest::Fixture;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TestSupport::FileChange)

namespace {

const QString kFreshSet = u"FRESHSET-000-0001"_s;

QStringList messagesShown(const Dialogs::RecordingDialogs& dialogs, int from = 0)
{
    QStringList out;
    for (const Dialogs::Shown& shown : dialogs.shown.mid(from))
        out << shown.message.message;
    return out;
}

// The same with each message's explanation after it.
QStringList explainedMessages(const Dialogs::RecordingDialogs& dialogs, int from = 0)
{
    QStringList out;
    for (const Dialogs::Shown& shown : dialogs.shown.mid(from))
        out << shown.message.message + u"\n"_s + shown.message.explanation;
    return out;
}

// The window showing the set "Old" (one standard) beside "Other", and a fresh copy of the store holding the set
// "Fresh" waiting on the same file system for another program to move it into place.
struct Scene {
    Fixture f;
    QString old = Fixture::makeSet(u"Old"_s);
    QString other = Fixture::makeSet(u"Other"_s);
    QString standard = Fixture::addRoot(old, u"1."_s, u"one"_s);
    QString path = f.store().databaseFile();
    QString fresh = QDir(f.store().sharedFolder()).filePath(u"fresh.rdb"_s);
    QStringList oldRows;
    QStringList freshRows;

    Scene()
    {
        TestSupport::WriteStoreFile(fresh, kFreshSet, u"Fresh"_s);
        freshRows = StoredRowsOf(fresh);
        oldRows = StoredRowsOf(path);
        f.open();
        f.choose(old);
    }
    void change(FileChange how) { TestSupport::ChangeStoreFile(f.store(), how, fresh); }
    bool fileThere(FileChange how) const { return how == FileChange::RenamedOver || how == FileChange::FolderReplaced; }
    QString movedFile() const { return QDir(TestSupport::MovedMakerFolder(f.store())).filePath(u"StandardsDB.rdb"_s); }
};

// What the user does after the other program acted; each reads or writes the store.
void act(Scene& s, const QString& action)
{
    if (action == u"choose") {
        s.f.choose(s.other);
    } else if (action == u"add set") {
        Fixture::answerSetNameDialog(u"Zoology"_s);
        Fixture::toolbarButton("AddSetToolbarButton")->Action();
    } else if (action == u"rename set") {
        Fixture::answerSetNameDialog(u"Renamed"_s);
        s.f.button("btnEditSet")->click();
    } else if (action == u"delete set") {
        s.f.dialogs().setNextAnswer(Dialogs::Choice::Action);
        s.f.button("btnDeleteSet")->click();
    } else if (action == u"delete standard") {
        s.f.rowFor(s.standard)->setCurrent();
        s.f.dialogs().setNextAnswer(Dialogs::Choice::Action);
        s.f.button("btnDeleteStandard")->click();
    }
}

// A provider that also runs a step when the n-th message box is shown, before answering it.
class StepOnMessage : public Dialogs::RecordingDialogs {
public:
    StepOnMessage(int n, std::function<void()> step) : mN(n), mStep(std::move(step)) {}
    Dialogs::Choice showMessage(QObject* parent, const Dialogs::MessageBox& box) override
    {
        if (int(shown.size()) + 1 == mN && mStep)
            mStep();
        return RecordingDialogs::showMessage(parent, box);
    }

private:
    int mN;
    std::function<void()> mStep;
};

QAction* menuItem(TessalineWindow& window, const char* name)
{
    auto* bar = qobject_cast<MenuBar1*>(window.menuBar());
    return bar ? bar->item(QLatin1String(name)) : nullptr;
}

// How another program rewrites the file in place (a sync tool writing into it, a copy over it): the path keeps
// naming the same file, which no longer holds the database the window opened.
enum class InPlace { CopiedOver, TruncatedToHalf, Emptied };

void rewriteInPlace(InPlace how, const QString& path, const QString& other)
{
    QFile file(path);
    bool done = false;
    switch (how) {
    case InPlace::CopiedOver: {
        QFile source(other);
        done = source.open(QIODevice::ReadOnly) && file.open(QIODevice::ReadWrite | QIODevice::Truncate)
               && file.write(source.readAll()) == source.size();
        break;
    }
    case InPlace::TruncatedToHalf: done = file.resize(QFileInfo(path).size() / 2); break;
    case InPlace::Emptied: done = file.resize(0); break;
    }
    if (!done)
        qFatal("the other program cannot rewrite the file");
}

// A copy of the file as it is now, renamed over it: the same rows in a new file, as a sync tool leaves it.
void renameCopyOver(const QString& path)
{
    const QString copy = path + u".copy"_s;
    if (!QFile::copy(path, copy) || ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()))
        qFatal("the other program cannot copy the file");
}

// Runs once when a statement of the connection ends whose text is sql.
struct AfterStatement {
    QString sql;
    std::function<void()> step;
    static int onTrace(unsigned, void* self, void* statement, void*)
    {
        auto* after = static_cast<AfterStatement*>(self);
        if (after->step && QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) == after->sql)
            std::exchange(after->step, nullptr)();
        return 0;
    }
};

} // namespace

Q_DECLARE_METATYPE(InPlace)

class TestWindowStoreFile : public QObject {
    Q_OBJECT
private slots:
    void commandAfterTheFileChanged_data();
    void commandAfterTheFileChanged();
    void importWhileTheFileIsRenamedOver();
    void comingBackToTheWindowLooksAtTheFile();
    void windowMadeAfterTheFileMovedTakesOver();
    void failedFlagWriteLeavesTheStoredValue_data();
    void failedFlagWriteLeavesTheStoredValue();
    void preferencesThatCannotBeSavedAreToldOnce();
    void plantedLinkIsNamed_data();
    void plantedLinkIsNamed();
    void rewrittenInPlaceWhileIdle_data();
    void rewrittenInPlaceWhileIdle();
    void editorSavesAfterTheFileWasReplaced_data();
    void editorSavesAfterTheFileWasReplaced();
    void deletedSetWhoseCompactionSawARename();
};

void TestWindowStoreFile::commandAfterTheFileChanged_data()
{
    QTest::addColumn<FileChange>("how");
    QTest::addColumn<QString>("action");
    const QList<std::pair<const char*, FileChange>> changes{{"renamed over", FileChange::RenamedOver},
                                                            {"deleted", FileChange::Deleted},
                                                            {"folder moved", FileChange::FolderMoved},
                                                            {"folder replaced", FileChange::FolderReplaced}};
    for (const auto& [name, how] : changes)
        for (const char* action : {"choose", "add set", "rename set", "delete set", "delete standard"})
            QTest::addRow("%s, %s", name, action) << how << QString::fromLatin1(action);
}

void TestWindowStoreFile::commandAfterTheFileChanged()
{
    QFETCH(FileChange, how);
    QFETCH(QString, action);
    Scene s;
    const int before = int(s.f.dialogs().shown.size());
    s.change(how);
    act(s, action);

    // Told once, and the message names the file. (The window takes over from the event loop once the command has
    // ended.)
    const auto toldNow = [&] {
        QStringList told = messagesShown(s.f.dialogs(), before);
        told.removeAll(TessalineWindow::kAreYouSureDeleteSet());
        told.removeAll(TessalineWindow::kAreYouSureDeleteRow());
        return told;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!toldNow().isEmpty(), TestSupport::kPatienceMs);
    QCoreApplication::processEvents();
    const QStringList told = toldNow();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(s.path), qPrintable(told.first()));
    const QString after = s.fileThere(how) ? TessalineWindow::kShowingFileNow() : TessalineWindow::kNoDatabaseNow();
    QCOMPARE(told.first(), StoreAction::kDatabaseReplaced() + u"  "_s + QString(after).replace(u"%FILE%"_s, s.path));
    if (!s.fileThere(how)) {
        // No file is made where the other program left none, and the window's commands stay off.
        QCOMPARE(StoredRowsOf(s.path), QStringList{u"missing"_s});
        QVERIFY(!s.f.window().HasDatabase());
        QVERIFY(!s.f.pupSets()->isEnabled());
        QVERIFY(!Fixture::toolbarButton("AddSetToolbarButton")->Enabled());
        if (how == FileChange::FolderMoved)
            QCOMPARE(StoredRowsOf(s.movedFile()), s.oldRows);
        return;
    }
    // Nothing of the command reached the file now there, and the window shows that file.
    QCOMPARE(StoredRowsOf(s.path), s.freshRows);
    QVERIFY(s.f.window().HasDatabase());
    QCOMPARE(s.f.setNames(), QStringList{u"Fresh"_s});
    QCOMPARE(s.f.window().SelectedSet(), kFreshSet);

    // The commands work on it, without a restart.
    Fixture::answerSetNameDialog(u"Zoology"_s);
    Fixture::toolbarButton("AddSetToolbarButton")->Action();
    QCOMPARE(s.f.setNames(), (QStringList{u"Fresh"_s, u"Zoology"_s}));
    const QStringList now = StoredRowsOf(s.path);
    QVERIFY2(now.filter(u"|Zoology|"_s).size() == 1, qPrintable(now.join(u'\n')));
    QCOMPARE(int(s.f.dialogs().shown.size()), before + 1 + (action.startsWith(u"delete") ? 1 : 0));
}

// A set file with both of the window's sets: the store asks before it replaces each, and while the second question
// is open (the first set's statements have run) another program renames a fresh copy over the file.
void TestWindowStoreFile::importWhileTheFileIsRenamedOver()
{
    Scene s;
    const QString file = QDir(s.f.store().sharedFolder()).filePath(u"both.kvcs"_s);
    const QString oldXml = ModStandardsDb::ExportCustomSet(s.old);
    const QString otherXml = ModStandardsDb::ExportCustomSet(s.other);
    QVERIFY(!oldXml.isEmpty() && !otherXml.isEmpty());
    // One document holding both sets' customStandards elements.
    const auto element = [](const QString& xml) { return xml.mid(xml.indexOf(u"<customStandards"_s)); };
    const QString both =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><sets>"_s + element(oldXml) + element(otherXml) + u"</sets>"_s;
    SetFile::WriteSetFile(file, both);

    auto* provider = new StepOnMessage(2, [&s] { s.change(FileChange::RenamedOver); });
    provider->setNextAnswer(Dialogs::Choice::Action);
    provider->setNextAnswer(Dialogs::Choice::Action);
    Dialogs::install(std::unique_ptr<Dialogs::Provider>(provider));
    s.f.window().OpenFile(file);

    QTRY_COMPARE_WITH_TIMEOUT(s.f.setNames(), QStringList{u"Fresh"_s}, TestSupport::kPatienceMs);
    QCoreApplication::processEvents();
    QStringList told = messagesShown(*provider);
    QCOMPARE(told.size(), 3); // the two questions, then what became of the import
    QCOMPARE(told.last(), StoreAction::kDatabaseReplaced() + u"  "_s
                              + TessalineWindow::kShowingFileNow().replace(u"%FILE%"_s, s.path));
    QCOMPARE(StoredRowsOf(s.path), s.freshRows);
    QVERIFY(!QFileInfo::exists(s.path + u"-journal"_s));
    QCOMPARE(s.f.setNames(), QStringList{u"Fresh"_s});
}

// The user comes back to the window from the program that removed the file: the window looks then, without a click.
// When a file is put back, the next return shows it.
void TestWindowStoreFile::comingBackToTheWindowLooksAtTheFile()
{
    Scene s;
    QVERIFY(s.f.openShown());
    QWidget elsewhere;
    elsewhere.show();
    const auto comeBack = [&] {
        elsewhere.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere.isActiveWindow(), TestSupport::kPatienceMs);
        s.f.window().activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(s.f.window().isActiveWindow(), TestSupport::kPatienceMs);
    };
    comeBack();
    QVERIFY(s.f.window().HasDatabase());
    const int before = int(s.f.dialogs().shown.size());

    s.change(FileChange::Deleted);
    comeBack();
    QTRY_VERIFY_WITH_TIMEOUT(!s.f.window().HasDatabase(), TestSupport::kPatienceMs);
    QCOMPARE(messagesShown(s.f.dialogs(), before),
             QStringList{StoreAction::kDatabaseReplaced() + u"  "_s
                         + TessalineWindow::kNoDatabaseNow().replace(u"%FILE%"_s, s.path)});
    QCOMPARE(s.f.pupSets()->currentText(), TessalineWindow::kNoDatabaseNow().replace(u"%FILE%"_s, s.path));
    QCOMPARE(s.f.topLevelRowCount(), 0);

    // Put back: the window shows it, and works on it.
    QVERIFY(QFile::rename(s.fresh, s.path));
    comeBack();
    QTRY_VERIFY_WITH_TIMEOUT(s.f.window().HasDatabase(), TestSupport::kPatienceMs);
    QCOMPARE(s.f.setNames(), QStringList{u"Fresh"_s});
    QVERIFY(Fixture::toolbarButton("AddSetToolbarButton")->Enabled());
    QVERIFY(s.f.pupSets()->isEnabled());
    Fixture::answerSetNameDialog(u"Zoology"_s);
    Fixture::toolbarButton("AddSetToolbarButton")->Action();
    QCOMPARE(s.f.setNames(), (QStringList{u"Fresh"_s, u"Zoology"_s}));
    QCOMPARE(int(s.f.dialogs().shown.size()), before + 1);
}

// The window that found the file moved goes before the event loop hands over to it; the next window, made on the
// connection the store still holds, finds the file moved as it fills its selector and takes over itself.
void TestWindowStoreFile::windowMadeAfterTheFileMovedTakesOver()
{
    Scene s;
    s.change(FileChange::RenamedOver);
    act(s, u"choose"_s);
    s.f.open();
    QTRY_COMPARE_WITH_TIMEOUT(s.f.setNames(), QStringList{u"Fresh"_s}, TestSupport::kPatienceMs);
    QVERIFY(s.f.window().HasDatabase());
}

void TestWindowStoreFile::failedFlagWriteLeavesTheStoredValue_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("the store refuses the write") << u"refused"_s;
    QTest::newRow("the file was replaced") << u"replaced"_s;
}

// Custom numbering switched on in the preferences while the store cannot take it: the set's flag stays off, and so
// does the preference the window goes by (the editor would offer a number to type, a deletion would renumber it).
void TestWindowStoreFile::failedFlagWriteLeavesTheStoredValue()
{
    QFETCH(QString, cause);
    Scene s;
    QVERIFY(!ModStandardsDb::GetAllowCustomNumbering(s.old));
    QVERIFY(!s.f.displayPreferences().GetBoolean(u"AllowCustomNumbering"_s, true));
    if (cause == u"refused")
        Fixture::execute(u"CREATE TEMP TRIGGER refuse BEFORE UPDATE ON StandardAbbreviations "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    else
        s.change(FileChange::RenamedOver);

    const int before = int(s.f.dialogs().shown.size());
    QTimer::singleShot(0, [] {
        auto* prefs = dynamic_cast<PreferencesWindow*>(QApplication::activeModalWidget());
        if (!prefs)
            return;
        if (auto* box = prefs->findChild<QCheckBox*>(u"cbAllowRenumbering"_s))
            box->setChecked(true);
        prefs->cmdOK->click();
    });
    menuItem(s.f.window(), "OptionsMenuItem")->trigger();

    // Said in the preferences window, which was still open.
    QCOMPARE(messagesShown(s.f.dialogs(), before),
             QStringList{cause == u"refused" ? TessalineWindow::kChangeFailed() : StoreAction::kDatabaseReplaced()});
    QVERIFY(!s.f.displayPreferences().GetBoolean(u"AllowCustomNumbering"_s, true));
    if (cause == u"refused") {
        QVERIFY(!ModStandardsDb::GetAllowCustomNumbering(s.old));
    } else {
        QCOMPARE(StoredRowsOf(s.path), s.freshRows);
        // Then the window shows the file there now, and goes by its set's flag.
        QTRY_COMPARE_WITH_TIMEOUT(s.f.setNames(), QStringList{u"Fresh"_s}, TestSupport::kPatienceMs);
        QVERIFY(!s.f.displayPreferences().GetBoolean(u"AllowCustomNumbering"_s, true));
        QCOMPARE(messagesShown(s.f.dialogs(), before).size(), 1);
    }
}

// The window's place and last set, and the application's preferences, at the end of a run whose preference files
// cannot be written: a folder stands where each file goes.
void TestWindowStoreFile::preferencesThatCannotBeSavedAreToldOnce()
{
    XMLPreferences::ResetFailedForTesting();
    Scene s;
    const QString folder = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"com.TSL"_s);
    for (const char* name : {"TSL.plist", "DisplayPreferences1.3.plist"})
        QVERIFY(QDir().mkpath(QDir(folder).filePath(QLatin1String(name)) + u"/inside"_s));
    const int before = int(s.f.dialogs().shown.size());
    s.f.displayPreferences().SetBoolean(u"AllowCustomNumbering"_s, false);
    s.f.window().close();
    s.f.displayPreferences().Save();
    s.f.open(); // the first window goes, saving again
    s.f.window().close();

    const QStringList told = messagesShown(s.f.dialogs(), before);
    QCOMPARE(told, QStringList{XMLPreferences::kNotSaved()
                                   .replace(u"%FOLDER%"_s, folder)
                                   .replace(u"%REASON%"_s,
                                            XMLPreferences::kFolderInTheWay().replace(u"%NAME%"_s, u"TSL.plist"_s))});
}

void TestWindowStoreFile::plantedLinkIsNamed_data()
{
    QTest::addColumn<bool>("folder"); // the maker's folder is the link, else the database file
    QTest::newRow("the maker's folder") << true;
    QTest::newRow("the database file") << false;
}

// Another user's link where the maker's folder or the database should be is never followed; the window says that
// it is a link, and which.
void TestWindowStoreFile::plantedLinkIsNamed()
{
    QFETCH(bool, folder);
    Fixture f;
    QTemporaryDir elsewhere;
    const QString link = folder ? f.store().makerFolder() : f.store().databaseFile();
    if (!folder)
        f.store().makeMakerFolder();
    QVERIFY(QFile::link(elsewhere.path(), link));
    if (::geteuid() == 0)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    else if (folder)
        QSKIP("only root can give a link another owner");

    f.open();
    QVERIFY(!f.window().HasDatabase());
    const QStringList told = messagesShown(f.dialogs());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first(), folder ? TessalineWindow::kFolderIsLink().replace(u"%FOLDER%"_s, link)
                                  : TessalineWindow::kDatabaseIsLink().replace(u"%FILE%"_s, link));
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestWindowStoreFile::rewrittenInPlaceWhileIdle_data()
{
    QTest::addColumn<InPlace>("how");
    QTest::addColumn<QString>("noticed");
    const QList<std::pair<const char*, InPlace>> ways{{"another store file copied over it", InPlace::CopiedOver},
                                                      {"truncated to half", InPlace::TruncatedToHalf},
                                                      {"emptied", InPlace::Emptied}};
    for (const auto& [name, how] : ways)
        for (const char* noticed : {"returning to the window", "choosing a set"})
            QTest::addRow("%s, %s", name, noticed) << how << QString::fromLatin1(noticed);
}

// The window sits idle while another program rewrites its file in place. The user's return to the window, or the
// next command, finds it: the user is told once that another program changed or damaged the file, and the window
// shows what the file holds now, or says that it cannot and keeps its commands off.
void TestWindowStoreFile::rewrittenInPlaceWhileIdle()
{
    QFETCH(InPlace, how);
    QFETCH(QString, noticed);
    Scene s;
    QVERIFY(s.f.openShown());
    QTest::qWait(0);
    const int before = int(s.f.dialogs().shown.size());
    rewriteInPlace(how, s.path, s.fresh);

    if (noticed == u"returning to the window") {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(elsewhere.isActiveWindow(), TestSupport::kPatienceMs);
        s.f.window().activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(s.f.window().isActiveWindow(), TestSupport::kPatienceMs);
    } else {
        act(s, u"choose"_s);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!messagesShown(s.f.dialogs(), before).isEmpty(), TestSupport::kPatienceMs);
    QCoreApplication::processEvents();
    const QStringList told = messagesShown(s.f.dialogs(), before);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(s.path), qPrintable(told.first()));
    QVERIFY2(told.first().startsWith(StoreAction::kDatabaseChanged() + u"  "_s), qPrintable(told.first()));
    if (how == InPlace::CopiedOver) {
        QVERIFY(s.f.window().HasDatabase());
        QCOMPARE(s.f.setNames(), QStringList{u"Fresh"_s});
        QVERIFY(told.first().endsWith(TessalineWindow::kShowingFileNow().replace(u"%FILE%"_s, s.path)));
        return;
    }
    // Said as the start says it: damaged, or no file there now (an emptied file holds nothing at all).
    QVERIFY(told.first().endsWith(how == InPlace::Emptied
                                      ? TessalineWindow::kNoDatabaseNow().replace(u"%FILE%"_s, s.path)
                                      : TessalineWindow::kDatabaseDamaged().replace(u"%FILE%"_s, s.path)));
    QVERIFY(!s.f.window().HasDatabase());
    QVERIFY(!s.f.pupSets()->isEnabled());
    QCOMPARE(s.f.topLevelRowCount(), 0);
}

void TestWindowStoreFile::editorSavesAfterTheFileWasReplaced_data()
{
    QTest::addColumn<QString>("command");     // edit or add
    QTest::addColumn<QString>("replacement"); // what the other program leaves at the path
    QTest::addColumn<QString>("save");
    QTest::newRow("edit, a copy of the file renamed over it") << u"edit"_s << u"copy"_s << u"btnSave"_s;
    QTest::newRow("edit, another store file renamed over it") << u"edit"_s << u"other"_s << u"btnSave"_s;
    QTest::newRow("edit, the file deleted") << u"edit"_s << u"none"_s << u"btnSave"_s;
    QTest::newRow("add, a copy renamed over it, save and add sibling")
        << u"add"_s << u"copy"_s << u"btnSaveAndAddSibling"_s;
    QTest::newRow("add, the file deleted, save and add child") << u"add"_s << u"none"_s << u"btnSaveAndAddChild"_s;
}

// The standard editor is open while another program replaces the file. Save stores into the file the path names
// now, or says plainly that it cannot and keeps what was typed until the dialog is closed; no message asks the
// user to try again what cannot succeed, and the user hears of the replaced file once.
void TestWindowStoreFile::editorSavesAfterTheFileWasReplaced()
{
    QFETCH(QString, command);
    QFETCH(QString, replacement);
    QFETCH(QString, save);
    Scene s;
    const int before = int(s.f.dialogs().shown.size());
    bool stayedOpen = false;
    QStringList toldInEditor;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        // Shown modally, as the window shows it.
        editor->setModal(true);
        editor->show();
        if (replacement == u"copy")
            renameCopyOver(s.path);
        else
            s.change(replacement == u"other" ? FileChange::RenamedOver : FileChange::Deleted);
        editor->taDescription->setPlainText(u"typed"_s);
        editor->findChild<QPushButton*>(save)->click();
        if (replacement != u"copy")
            editor->findChild<QPushButton*>(save)->click(); // again: said as plainly
        toldInEditor = explainedMessages(s.f.dialogs(), before);
        stayedOpen = editor->result() != int(QDialog::Accepted);
        if (stayedOpen && replacement != u"copy")
            QCOMPARE(editor->taDescription->toPlainText(), u"typed"_s);
        editor->btnCancel->click();
    };
    if (command == u"edit") {
        s.f.rowFor(s.standard)->setCurrent();
        s.f.button("btnEditStandard")->click();
    } else {
        s.f.button("btnAddRoot")->click();
    }
    TessalineWindow::sRunDialogHook = nullptr;
    QCoreApplication::processEvents();

    for (const QString& message : toldInEditor)
        QVERIFY2(!message.contains(u"Try again"_s, Qt::CaseInsensitive), qPrintable(message));
    QVERIFY(!toldInEditor.isEmpty());
    QVERIFY2(toldInEditor.first().contains(s.path), qPrintable(toldInEditor.first()));
    const QString savingThere = StandardEditorWindow::kSavingToFileNow().replace(u"%FILE%"_s, s.path) + u"\n"_s;
    if (replacement == u"copy") {
        // Stored in the file there now, and told once.
        QCOMPARE(stayedOpen, save != u"btnSave");
        QCOMPARE(toldInEditor, QStringList{savingThere});
        QVERIFY(StoredRowsOf(s.path).join(u'\n').contains(u"|typed|"_s));
        QTRY_VERIFY_WITH_TIMEOUT(s.f.window().HasDatabase(), TestSupport::kPatienceMs);
        QCOMPARE(s.f.setNames(), (QStringList{u"Old"_s, u"Other"_s}));
        QCOMPARE(explainedMessages(s.f.dialogs(), before), toldInEditor);
        return;
    }
    QVERIFY(stayedOpen);
    if (replacement == u"other") {
        // The file there now does not hold the standard: said so, each time, with what was typed kept.
        const QString gone = StoreAction::kStandardGone() + u"\n"_s + StandardEditorWindow::kTypedTextStays();
        QCOMPARE(toldInEditor, (QStringList{savingThere, gone, gone}));
        QCOMPARE(StoredRowsOf(s.path), s.freshRows);
        QTRY_COMPARE_WITH_TIMEOUT(s.f.setNames(), QStringList{u"Fresh"_s}, TestSupport::kPatienceMs);
        QCOMPARE(explainedMessages(s.f.dialogs(), before), toldInEditor);
        return;
    }
    const QString none = StandardEditorWindow::kNoFileToSaveIn().replace(u"%FILE%"_s, s.path) + u"\n"_s
                         + StandardEditorWindow::kTypedTextStays();
    QCOMPARE(toldInEditor, (QStringList{none, none}));
    QCOMPARE(StoredRowsOf(s.path), QStringList{u"missing"_s});
    QTRY_VERIFY_WITH_TIMEOUT(!s.f.window().HasDatabase(), TestSupport::kPatienceMs);
}

// Delete Set commits the deletion, and another program renames a copy of the file made just then over it while
// the file is being compacted: the message says that the deletion was stored, and the window shows the file there
// now, which holds it.
void TestWindowStoreFile::deletedSetWhoseCompactionSawARename()
{
    Scene s;
    AfterStatement after{u"COMMIT"_s, [&s] { renameCopyOver(s.path); }};
    sqlite3_trace_v2(ModStandardsDb::HeldStandardsDatabase()->handle(), SQLITE_TRACE_PROFILE, &AfterStatement::onTrace,
                     &after);
    const int before = int(s.f.dialogs().shown.size());
    act(s, u"delete set"_s);
    QTRY_VERIFY_WITH_TIMEOUT(messagesShown(s.f.dialogs(), before).size() == 2, TestSupport::kPatienceMs);
    QCoreApplication::processEvents();

    QVERIFY(!after.step);
    const QStringList told = messagesShown(s.f.dialogs(), before);
    QCOMPARE(told.size(), 2); // the question, then what became of the deletion
    QVERIFY2(!told.last().contains(u"nothing was stored"_s), qPrintable(told.last()));
    QCOMPARE(told.last(), StoreAction::kStoredThenReplaced() + u"  "_s
                              + TessalineWindow::kShowingFileNow().replace(u"%FILE%"_s, s.path));
    QVERIFY(s.f.window().HasDatabase());
    QCOMPARE(s.f.setNames(), QStringList{u"Other"_s});
    QVERIFY(!StoredRowsOf(s.path).join(u'\n').contains(u"|Old|"_s));
}

QTEST_MAIN(TestWindowStoreFile)
#include "tst_window_storefile.moc"
