// The main window when other users and programs leave things in the folders it shares with them. A named pipe, a
// device or a socket planted where SQLite keeps the store's journal, before the start or before a write, never
// holds the window: it names what is in the way, stores nothing, and works again once that has gone (returning to
// the window is enough). An export to another user's link in a folder every user may write to, or to a loop of
// links, writes nothing and says why in the file error message.
#include "tests/ui/tst_window_fixture.h"

#include "tests/support/PlantedFiles.h"

#include "shell/StoreAction.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QTemporaryDir>

#include <unistd.h>

using TestSupport::Planted;
using TestSupport::StoredRowsOf;
using WindowTest::Fixture;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TestSupport::Planted)

namespace {

QStringList messagesShown(const Dialogs::RecordingDialogs& dialogs, int from = 0)
{
    QStringList out;
    for (const Dialogs::Shown& shown : dialogs.shown.mid(from)) {
        if (shown.kind == Dialogs::Shown::Message)
            out << shown.message.message + u"\n"_s + shown.message.explanation;
    }
    return out;
}

void addPlantedRows()
{
    QTest::addColumn<Planted>("what");
    for (const Planted what : {Planted::Pipe, Planted::Device, Planted::Socket})
        QTest::newRow(TestSupport::plantedName(what)) << what;
}

SharedFolderFile::Kind kindOf(Planted what)
{
    switch (what) {
    case Planted::Pipe: return SharedFolderFile::Kind::NamedPipe;
    case Planted::Device: return SharedFolderFile::Kind::Device;
    case Planted::Socket: return SharedFolderFile::Kind::Socket;
    }
    return SharedFolderFile::Kind::Link;
}

// The user leaves the window for another program's and comes back.
void comeBack(QWidget& window)
{
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere.isActiveWindow(), TestSupport::kPatienceMs);
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), TestSupport::kPatienceMs);
}

// A set file holding one new set, "Handed".
QString handedSetFile(const QString& folder)
{
    const QString file = QDir(folder).filePath(u"handed.kvcs"_s);
    SetFile::WriteSetFile(file,
                          u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customStandards setId=\"HANDEDSET-0000001\" "
                          "name=\"Handed\" lastUpdated=\"2024-05-06 07:08:09\"><levels><level number=\"1\" "
                          "numberFormat=\"Numeric\">Level 1</level></levels><standards><standard "
                          "id=\"HANDED-1\"><level>1</level><headingId>1</headingId><title>1.</title>"
                          "<content>one</content><number>1.</number></standard></standards>"
                          "</customStandards>\n"_s);
    return file;
}

} // namespace

class TestWindowSharedFolder : public QObject {
    Q_OBJECT
private slots:
    void plantedJournalAtTheStart_data() { addPlantedRows(); }
    void plantedJournalAtTheStart();
    void plantedJournalBeforeAWrite_data() { addPlantedRows(); }
    void plantedJournalBeforeAWrite();
    void exportToALinkThatIsNotFollowed_data();
    void exportToALinkThatIsNotFollowed();
};

// The window opens at once, names the journal and keeps its commands off; once the thing has gone, the user's
// return to the window shows the sets.
void TestWindowSharedFolder::plantedJournalAtTheStart()
{
    QFETCH(Planted, what);
    if (!TestSupport::canPlant(what))
        QSKIP("only root can make a device node");
    Fixture f;
    Fixture::makeSet(u"Old"_s);
    ModStandardsDb::ResetForTesting();
    const QString journal = f.store().databaseFile() + u"-journal"_s;
    QVERIFY(TestSupport::plant(what, journal));

    bool shown = false;
    {
        TestSupport::PipeReleaser releaser(journal);
        shown = f.openShown();
        QVERIFY2(!releaser.finish(), "the window waited for another program to open the pipe");
    }
    QVERIFY(shown);
    QVERIFY(!f.window().HasDatabase());
    const QStringList told = messagesShown(f.dialogs());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(journal), qPrintable(told.first()));
    QCOMPARE(told.first(), TessalineWindow::kFileInTheWay()
                                   .replace(u"%FILE%"_s, journal)
                                   .replace(u"%WHAT%"_s, StoreAction::KindText(kindOf(what)))
                               + u"\n"_s);
    QVERIFY(!f.pupSets()->isEnabled());
    QVERIFY(!Fixture::toolbarButton("AddSetToolbarButton")->Enabled());
    QVERIFY(TestSupport::stillPlanted(what, journal));

    QVERIFY(QFile::remove(journal));
    comeBack(f.window());
    QTRY_VERIFY_WITH_TIMEOUT(f.window().HasDatabase(), TestSupport::kPatienceMs);
    QCOMPARE(f.setNames(), QStringList{u"Old"_s});
    QVERIFY(Fixture::toolbarButton("AddSetToolbarButton")->Enabled());
    QCOMPARE(messagesShown(f.dialogs()), told);
}

// A set file handed over while the thing lies beside the file: the window answers, names it and stores nothing;
// once it has gone the same file is imported.
void TestWindowSharedFolder::plantedJournalBeforeAWrite()
{
    QFETCH(Planted, what);
    if (!TestSupport::canPlant(what))
        QSKIP("only root can make a device node");
    Fixture f;
    Fixture::makeSet(u"Old"_s);
    QVERIFY(f.openShown());
    const QString path = f.store().databaseFile();
    const QString journal = path + u"-journal"_s;
    const QStringList rowsBefore = StoredRowsOf(path);
    const QString file = handedSetFile(f.store().sharedFolder());
    QVERIFY(TestSupport::plant(what, journal));

    {
        TestSupport::PipeReleaser releaser(journal);
        f.window().OpenFile(file);
        QVERIFY2(!releaser.finish(), "the window waited for another program to open the pipe");
    }
    QCoreApplication::processEvents();
    const QStringList told = messagesShown(f.dialogs());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(journal), qPrintable(told.first()));
    QCOMPARE(told.first(), StoreAction::kFileInTheWay()
                                   .replace(u"%FILE%"_s, journal)
                                   .replace(u"%WHAT%"_s, StoreAction::KindText(kindOf(what)))
                               + u"\n"_s);
    QVERIFY(TestSupport::stillPlanted(what, journal));
    QCOMPARE(f.setNames(), QStringList{u"Old"_s});

    QVERIFY(QFile::remove(journal));
    QCOMPARE(StoredRowsOf(path), rowsBefore);
    f.window().OpenFile(file);
    QCOMPARE(f.setNames(), (QStringList{u"Handed"_s, u"Old"_s}));
    QCOMPARE(messagesShown(f.dialogs()).size(), 1);
}

void TestWindowSharedFolder::exportToALinkThatIsNotFollowed_data()
{
    QTest::addColumn<bool>("loop"); // a loop of links, else another user's link in a folder all may write to
    QTest::newRow("another user's link") << false;
    QTest::newRow("a loop of links") << true;
}

// The user answered the chooser's question whether to replace "share.kvcs": the File Error names the file and says
// why, nothing is written anywhere, and the links stay.
void TestWindowSharedFolder::exportToALinkThatIsNotFollowed()
{
    QFETCH(bool, loop);
    if (!loop && ::geteuid() != 0)
        QSKIP("a link of another owner needs root to make");
    Fixture f;
    Fixture::makeSet(u"Maths"_s);
    f.open();
    QTemporaryDir home;
    QTemporaryDir shared;
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString notes = home.filePath(u"notes.txt"_s);
    {
        QFile n(notes);
        QVERIFY(n.open(QIODevice::WriteOnly));
        n.write("private");
    }
    const QString link = shared.filePath(u"share.kvcs"_s);
    if (loop) {
        QVERIFY(QFile::link(shared.filePath(u"other.kvcs"_s), link));
        QVERIFY(QFile::link(link, shared.filePath(u"other.kvcs"_s)));
    } else {
        QVERIFY(QFile::link(notes, link));
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    }

    f.dialogs().setNextFile(link);
    Fixture::toolbarButton("ExportToolbarButton")->Action();

    const QStringList told = messagesShown(f.dialogs());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(link), qPrintable(told.first()));
    QVERIFY2(told.first().contains(loop ? u"loop"_s : u"another user"_s), qPrintable(told.first()));
    QVERIFY(QFileInfo(link).isSymLink());
    QFile n(notes);
    QVERIFY(n.open(QIODevice::ReadOnly));
    QCOMPARE(n.readAll(), QByteArray("private"));
    QCOMPARE(
        QDir(shared.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        loop ? 2 : 1);
}

QTEST_MAIN(TestWindowSharedFolder)
#include "tst_window_sharedfolder.moc"
