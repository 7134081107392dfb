#include "app/App.h"
#include "app/SingleInstance.h"
#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "net/UpdateThread.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "prefs/XMLPreferences.h"
#include "shell/AppObject.h"
#include "shell/Scanner.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Dialogs::ScopedRecordingDialogs;
using TestSupport::ScopedConfigHome;

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsWithWindowAndLock();
    void secondInstanceRefused();
    void companionRunningComesFirst();
    void startsAgainAfterFirstQuits();
    void geometryKeptAcrossRuns();
    void geometryBeforeMaximizeKept();
    void databaseFailureLeavesWindowOpen();
    void documentWithoutWindowIgnored();
    void documentReachesTheWindow();
    void scannerPlaceholder();
    void consoleEchoBelowVersionOne_data();
    void consoleEchoBelowVersionOne();
    void secondStartHandsOverItsFiles();
    void secondStartWithoutFilesRaisesTheWindow();
    void handedOverFilesWaitForAnOpenDialog();
    void secondStartKeepsTheMessage_data();
    void secondStartKeepsTheMessage();
    void firstStartImportsItsFiles();
    void secondStartWhileTheFirstBuildsItsWindow();
    void secondStartAsTheFirstBeginsToListen();

private:
    // Every file below the user preferences folder.
    QStringList preferenceFiles() const;
    std::unique_ptr<ScopedConfigHome> mHome;
    std::unique_ptr<QTemporaryDir> mLocks;
    std::unique_ptr<QTemporaryDir> mShared;
    std::unique_ptr<QTemporaryDir> mRuntime;
    QByteArray mOldRuntime;
};

void TestApp::init()
{
    mHome = std::make_unique<ScopedConfigHome>();
    mLocks = std::make_unique<QTemporaryDir>();
    mShared = std::make_unique<QTemporaryDir>();
    NamedMutex::setLockDirectory(mLocks->path());
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared->path());
    // The window's first activation starts the update check: it goes to a closed port on this machine, never out
    // to the name server and the maker's host.
    MachineSettings::setOverride(QStringLiteral("WebServicesHost"), QStringLiteral("127.0.0.1:1"));
    ModStandardsDb::ResetForTesting();
    // Each case has a runtime folder of its own, so no other program's hand-over socket is met.
    mRuntime = std::make_unique<QTemporaryDir>();
    mOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime->path()));
}

void TestApp::cleanup()
{
    // The update check of the window's first activation runs on a thread of its own and writes preferences: it
    // ends before their folder goes, however busy the machine.
    QVERIFY(UpdateChecker::StopAll(TestSupport::kPatienceMs));
    ModStandardsDb::ResetForTesting();
    MachineSettings::clearOverrides();
    NamedMutex::setLockDirectory(QString());
    qputenv("XDG_RUNTIME_DIR", mOldRuntime);
    mRuntime.reset();
    mShared.reset();
    mLocks.reset();
    mHome.reset();
}

QStringList TestApp::preferenceFiles() const
{
    QStringList files;
    QDirIterator it(mHome->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void TestApp::startsWithWindowAndLock()
{
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(app.MainWindow());
    QVERIFY(app.MainWindow()->isVisible());
    QVERIFY(app.DisplayPreferences());
    QCOMPARE(AppObject::DisplayPreferences(), app.DisplayPreferences());
    QVERIFY(app.HoldsSingleInstanceLock());
    QVERIFY(QApplication::quitOnLastWindowClosed());
    QVERIFY(app.MainWindow()->HasDatabase());
    // The application icon, in the sizes drawn for it, on the application and so on its window.
    const QIcon icon = QApplication::windowIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(48, 48), QSize(128, 128), QSize(256, 256)}));
    QCOMPARE(app.MainWindow()->windowIcon().cacheKey(), icon.cacheKey());
    // Held: another try of the same name fails.
    NamedMutex other(QStringLiteral("Tessaline"));
    QVERIFY(!other.tryLock());
    // The companion program's lock was only probed.
    NamedMutex companion(QStringLiteral("Skelda"));
    QVERIFY(companion.tryLock());
}

void TestApp::secondInstanceRefused()
{
    NamedMutex first(QStringLiteral("Tessaline"));
    QVERIFY(first.tryLock());
    ScopedRecordingDialogs dialogs;
    {
        App second;
        QCOMPARE(second.Event_Open(), App::StartResult::AlreadyRunning);
        QVERIFY(!second.MainWindow());
        QVERIFY(!second.DisplayPreferences());
        QVERIFY(!second.HoldsSingleInstanceLock());
    }
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown.first().message.message,
             QStringLiteral("This application is already running.  Please use the currently running instance of the "
                            "application."));
    QCOMPARE(preferenceFiles(), QStringList());
    QVERIFY(first.isHeld());
    NamedMutex probe(QStringLiteral("Tessaline"));
    QVERIFY(!probe.tryLock());
}

void TestApp::companionRunningComesFirst()
{
    NamedMutex skelda(QStringLiteral("Skelda"));
    QVERIFY(skelda.tryLock());
    NamedMutex other(QStringLiteral("Tessaline"));
    QVERIFY(other.tryLock());
    other.release();
    QFile::remove(mLocks->path() + u"/Tessaline.lock"_s);
    ScopedRecordingDialogs dialogs;
    {
        App app;
        QCOMPARE(app.Event_Open(), App::StartResult::CompanionRunning);
        QVERIFY(!app.MainWindow());
    }
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown.first().message.message,
             QStringLiteral("You must close Skelda prior to launching the Tessaline."));
    QVERIFY(!QFile::exists(mLocks->path() + u"/Tessaline.lock"_s));
    QCOMPARE(preferenceFiles(), QStringList());

    // Once the companion program has ended, the start succeeds.
    skelda.release();
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
}

void TestApp::startsAgainAfterFirstQuits()
{
    ScopedRecordingDialogs dialogs;
    {
        App first;
        QCOMPARE(first.Event_Open(), App::StartResult::Started);
        first.MainWindow()->close();
        first.Event_Close();
        QVERIFY(!first.HoldsSingleInstanceLock());
    }
    App second;
    QCOMPARE(second.Event_Open(), App::StartResult::Started);
    QVERIFY(dialogs->shown.isEmpty());
}

void TestApp::geometryKeptAcrossRuns()
{
    ScopedRecordingDialogs dialogs;
    const QRect moved(10, 20, 770, 550);
    {
        App app;
        QCOMPARE(app.Event_Open(), App::StartResult::Started);
        TessalineWindow* window = app.MainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->setGeometry(moved);
        QTRY_COMPARE_WITH_TIMEOUT(window->RecordedGeometry(), moved, TestSupport::kPatienceMs);
        window->close();
    }
    XMLPreferences stored(QStringLiteral("TSL"), false, false, false);
    QCOMPARE(stored.GetInteger(u"WindowLeft"_s, -1), 10);
    QCOMPARE(stored.GetInteger(u"WindowTop"_s, -1), 20);
    QCOMPARE(stored.GetInteger(u"WindowWidth"_s, -1), 770);
    QCOMPARE(stored.GetInteger(u"WindowHeight"_s, -1), 550);
    QCOMPARE(stored.GetBoolean(u"Maximized"_s, true), false);
    for (int run = 0; run < 2; ++run) {
        // The same place run after run: what is restored is what is stored.
        App app;
        QCOMPARE(app.Event_Open(), App::StartResult::Started);
        TessalineWindow* window = app.MainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->geometry(), moved);
        window->close();
    }
}

void TestApp::geometryBeforeMaximizeKept()
{
    ScopedRecordingDialogs dialogs;
    const QRect normal(15, 25, 780, 540);
    {
        App app;
        QCOMPARE(app.Event_Open(), App::StartResult::Started);
        TessalineWindow* window = app.MainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->setGeometry(normal);
        QTRY_COMPARE_WITH_TIMEOUT(window->RecordedGeometry(), normal, TestSupport::kPatienceMs);
        window->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(window->RecordedMaximized(), TestSupport::kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(window->geometry() != normal, TestSupport::kPatienceMs);
        QCOMPARE(window->RecordedGeometry(), normal);
        window->close();
    }
    XMLPreferences stored(QStringLiteral("TSL"), false, false, false);
    QCOMPARE(stored.GetBoolean(u"Maximized"_s, false), true);
    QCOMPARE(stored.GetInteger(u"WindowWidth"_s, -1), 780);
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    QVERIFY(QTest::qWaitForWindowExposed(app.MainWindow()));
    QVERIFY(!app.MainWindow()->isMaximized());
    QCOMPARE(app.MainWindow()->geometry(), normal);
}

void TestApp::databaseFailureLeavesWindowOpen()
{
    // A file where the shared folder should be: neither the maker's folder nor the database can be made.
    QFile blocker(mShared->path() + u"/not-a-folder"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), blocker.fileName());
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    TessalineWindow* window = app.MainWindow();
    QVERIFY(window && window->isVisible());
    QVERIFY(!window->HasDatabase());
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown.first().message.message, TessalineWindow::DatabaseUnavailableText());
    QVERIFY(!window->findChild<QComboBox*>(u"pupSets"_s)->isEnabled());
    for (QAction* a : window->findChild<QToolBar*>(u"TSLToolbar1"_s)->actions())
        QVERIFY2(!a->isEnabled() || a->isSeparator(), qPrintable(a->objectName()));
}

void TestApp::documentWithoutWindowIgnored()
{
    ScopedRecordingDialogs dialogs;
    App app;
    app.Event_OpenDocument(mShared->path() + u"/set.kvcs"_s);
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(!app.MainWindow());
}

void TestApp::documentReachesTheWindow()
{
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    // A set file of a set that is no longer in the database, as another machine would send it.
    QString setId;
    QVERIFY(ModStandardsDb::CreateSetWithName(QStringLiteral("Art"), setId, true));
    const QString file = mShared->path() + u"/Art.kvcs"_s;
    SetFile::WriteSetFile(file, ModStandardsDb::ExportCustomSet(setId));
    QVERIFY(ModStandardsDb::DeleteSet(setId, true));
    QVERIFY(!ModStandardsDb::HasSetForId(setId));

    app.Event_OpenDocument(file);
    QVERIFY(dialogs->shown.isEmpty());
    QCOMPARE(ModStandardsDb::GetSetName(setId), QStringLiteral("Art"));
    auto* sets = app.MainWindow()->findChild<QComboBox*>(u"pupSets"_s);
    QCOMPARE(sets->currentData().toString(), setId);
}

void TestApp::scannerPlaceholder()
{
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    const Scanner* scanner = AppObject::Scanner();
    QVERIFY(scanner);
    QCOMPARE(scanner, app.Scanner());
    QCOMPARE(static_cast<int>(scanner->ScannerModel()), 0);
    QCOMPARE(scanner->PellowCalibrationInformation(), QString());
    QCOMPARE(scanner->ScannerSettings()->FormattedString(), QStringLiteral("scanner information n/a"));
}

void TestApp::consoleEchoBelowVersionOne_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<bool>("echoed");
    QTest::newRow("0.9") << 0 << true;
    QTest::newRow("1.0") << 1 << false;
}

void TestApp::consoleEchoBelowVersionOne()
{
    QFETCH(int, major);
    QFETCH(bool, echoed);
    ModDebugLog::ResetForTesting();
    App::setMajorVersionForTesting(major);
    ScopedRecordingDialogs dialogs;
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    {
        App app;
        QCOMPARE(app.Event_Open(), App::StartResult::Started);
        ModDebugLog::DebugMessage(QStringLiteral("echo-check-7f3a"), 1);
        ModDebugLog::DebugMessage(QStringLiteral("below-level-7f3a"), 0);
    }
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    App::setMajorVersionForTesting(-1);
    ModDebugLog::ResetForTesting();
    capture.seek(0);
    const QByteArray written = capture.readAll();
    QCOMPARE(written.contains("echo-check-7f3a"), echoed);
    QVERIFY(!written.contains("below-level-7f3a"));
}

namespace {

// A set file of a set that is not in the database, as another machine would send it.
QString makeSetFile(const QString& folder, const QString& name, QString* setId)
{
    if (!ModStandardsDb::GetStandardsDatabase() || !ModStandardsDb::CreateSetWithName(name, *setId, true))
        qFatal("set not made");
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".kvcs");
    SetFile::WriteSetFile(file, ModStandardsDb::ExportCustomSet(*setId));
    if (!ModStandardsDb::DeleteSet(*setId, true))
        qFatal("set not deleted");
    return file;
}

// Starts this test program again as a second start of the application with the given files: a process of its
// own over the same lock folder and runtime folder. Its output says what it showed.
struct SecondStart {
    int exitCode = -1;
    QString output;
    bool finished = false;
};

SecondStart runSecondStart(const QString& lockFolder, const QStringList& files, const QString& workingFolder = {})
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList{QStringLiteral("--second-start"), lockFolder} + files);
    if (!workingFolder.isEmpty())
        child.setWorkingDirectory(workingFolder);
    child.start();
    SecondStart result;
    // The running copy answers from this process's event loop, so keep it turning while the child runs.
    QDeadlineTimer deadline(30000);
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        child.waitForFinished(20);
    }
    result.finished = child.state() == QProcess::NotRunning;
    if (!result.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    result.exitCode = child.exitCode();
    result.output = QString::fromUtf8(child.readAllStandardOutput());
    return result;
}

// The second start itself, in the child process: the application's start-up as the program runs it, with the
// dialogs recorded and printed instead of shown.
int secondStart(int argc, char** argv)
{
    QApplication application(argc, argv);
    Dialogs::ScopedRecordingDialogs dialogs;
    NamedMutex::setLockDirectory(QString::fromLocal8Bit(argv[2]));
    QStringList files;
    for (int i = 3; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    App app;
    const App::StartResult result = app.Event_Open(files);
    std::printf("result=%d messages=%d\n", int(result), int(dialogs->shown.size()));
    for (const Dialogs::Shown& shown : dialogs->shown)
        std::printf("message=%s\n", shown.message.message.toUtf8().constData());
    return result == App::StartResult::Started || result == App::StartResult::Failed ? 1 : 0;
}

} // namespace

void TestApp::secondStartHandsOverItsFiles()
{
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    QString art;
    QString maths;
    const QString artFile = makeSetFile(mShared->path(), QStringLiteral("Art"), &art);
    const QString mathsFile = makeSetFile(mShared->path(), QStringLiteral("Maths"), &maths);

    // Named as the desktop or a shell in another folder would name them.
    const SecondStart second = runSecondStart(mLocks->path(), {QStringLiteral("Art.kvcs"), mathsFile}, mShared->path());
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.output, QStringLiteral("result=%1 messages=0\n").arg(int(App::StartResult::HandedOver)));
    // The running copy imports both, one after the other, and shows the last one.
    QTRY_COMPARE_WITH_TIMEOUT(ModStandardsDb::GetSetName(art), QStringLiteral("Art"), TestSupport::kPatienceMs);
    QTRY_COMPARE_WITH_TIMEOUT(ModStandardsDb::GetSetName(maths), QStringLiteral("Maths"), TestSupport::kPatienceMs);
    QCOMPARE(app.MainWindow()->SelectedSet(), maths);
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(app.HoldsSingleInstanceLock());
    Q_UNUSED(artFile);
}

void TestApp::secondStartWithoutFilesRaisesTheWindow()
{
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    app.MainWindow()->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(app.MainWindow()->windowState() & Qt::WindowMinimized, TestSupport::kPatienceMs);

    const SecondStart second = runSecondStart(mLocks->path(), {});
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.output, QStringLiteral("result=%1 messages=0\n").arg(int(App::StartResult::HandedOver)));
    QTRY_VERIFY_WITH_TIMEOUT(!(app.MainWindow()->windowState() & Qt::WindowMinimized), TestSupport::kPatienceMs);
    QVERIFY(app.MainWindow()->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
}

void TestApp::handedOverFilesWaitForAnOpenDialog()
{
    ScopedRecordingDialogs dialogs;
    App app;
    QCOMPARE(app.Event_Open(), App::StartResult::Started);
    QString art;
    const QString file = makeSetFile(mShared->path(), QStringLiteral("Art"), &art);
    // The user is in a dialog of the window (the level editor, say): the import must not change the set under it.
    QDialog dialog(app.MainWindow());
    dialog.setModal(true);
    dialog.show();
    QVERIFY(QApplication::activeModalWidget());

    const SecondStart second = runSecondStart(mLocks->path(), {file});
    QCOMPARE(second.exitCode, 0);
    QTest::qWait(600);
    QVERIFY(!ModStandardsDb::HasSetForId(art));
    dialog.close();
    QTRY_COMPARE_WITH_TIMEOUT(ModStandardsDb::GetSetName(art), QStringLiteral("Art"), TestSupport::kPatienceMs);
    QCOMPARE(app.MainWindow()->SelectedSet(), art);
}

void TestApp::secondStartKeepsTheMessage_data()
{
    QTest::addColumn<QString>("socket");
    QTest::newRow("no running copy listens") << QStringLiteral("none");
    QTest::newRow("another user's socket") << QStringLiteral("other user");
    QTest::newRow("a copy that does not answer") << QStringLiteral("silent");
}

void TestApp::secondStartKeepsTheMessage()
{
    QFETCH(QString, socket);
    // The lock is held as by a running copy; what listens on the socket varies.
    NamedMutex first(QStringLiteral("Tessaline"));
    QVERIFY(first.tryLock());
    QLocalServer server;
    if (socket != QStringLiteral("none")) {
        QVERIFY(server.listen(SingleInstance::SocketPath()));
        if (socket == QStringLiteral("other user"))
            QCOMPARE(::chown(QFile::encodeName(SingleInstance::SocketPath()).constData(), 65534, 65534), 0);
    }
    if (::geteuid() != 0 && socket == QStringLiteral("other user"))
        QSKIP("making another user's socket needs root");

    const QString file = mShared->path() + QStringLiteral("/Art.kvcs");
    const SecondStart second = runSecondStart(mLocks->path(), {file});
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(second.output.startsWith(QStringLiteral("result=%1 messages=1\n").arg(int(App::StartResult::AlreadyRunning))),
             qPrintable(second.output));
    QVERIFY(second.output.contains(App::kAlreadyRunning()));
    // Nothing reached the socket's owner beyond, at most, a connection it never answered.
    QVERIFY(first.isHeld());
}

void TestApp::firstStartImportsItsFiles()
{
    ScopedRecordingDialogs dialogs;
    QString art;
    const QString file = makeSetFile(mShared->path(), QStringLiteral("Art"), &art);
    ModStandardsDb::ResetForTesting();
    App app;
    QCOMPARE(app.Event_Open({file}), App::StartResult::Started);
    QTRY_COMPARE_WITH_TIMEOUT(ModStandardsDb::GetSetName(art), QStringLiteral("Art"), TestSupport::kPatienceMs);
    QCOMPARE(app.MainWindow()->SelectedSet(), art);
    QVERIFY(dialogs->shown.isEmpty());
}

namespace {

// A first start that is still building its window when a second start comes: the second start runs, as a process
// of its own, at the moment the main window is made.
class BusyFirstStart : public App {
public:
    BusyFirstStart(QString lockFolder, QStringList files) : mLockFolder(std::move(lockFolder)), mFiles(std::move(files))
    {
    }
    SecondStart second;
    bool hadWindow = true;

protected:
    TessalineWindow* makeMainWindow() override
    {
        hadWindow = MainWindow() != nullptr;
        second = runSecondStart(mLockFolder, mFiles);
        return App::makeMainWindow();
    }

private:
    QString mLockFolder;
    QStringList mFiles;
};

} // namespace

void TestApp::secondStartWhileTheFirstBuildsItsWindow()
{
    ScopedRecordingDialogs dialogs;
    QString art;
    QString maths;
    const QString artFile = makeSetFile(mShared->path(), QStringLiteral("Art"), &art);
    const QString mathsFile = makeSetFile(mShared->path(), QStringLiteral("Maths"), &maths);
    ModStandardsDb::ResetForTesting();

    // The first start was given Art, the second one Maths.
    BusyFirstStart first(mLocks->path(), {mathsFile});
    QCOMPARE(first.Event_Open({artFile}), App::StartResult::Started);
    QVERIFY(!first.hadWindow);
    QVERIFY(first.second.finished);
    QCOMPARE(first.second.output, QStringLiteral("result=%1 messages=0\n").arg(int(App::StartResult::HandedOver)));
    QCOMPARE(first.second.exitCode, 0);
    // Both are imported once the window is there, the first start's own first.
    QTRY_COMPARE_WITH_TIMEOUT(ModStandardsDb::GetSetName(maths), QStringLiteral("Maths"), TestSupport::kPatienceMs);
    QCOMPARE(ModStandardsDb::GetSetName(art), QStringLiteral("Art"));
    QCOMPARE(first.MainWindow()->SelectedSet(), maths);
    QVERIFY(dialogs->shown.isEmpty());
}

void TestApp::secondStartAsTheFirstBeginsToListen()
{
    // The first start has just taken the lock and is about to listen when the second start looks for it.
    NamedMutex lock(QStringLiteral("Tessaline"));
    QVERIFY(lock.tryLock());
    SingleInstance::Server server;
    QStringList received;
    connect(&server, &SingleInstance::Server::documentsReceived, this,
            [&received](const QStringList& documents) { received += documents; });
    QTimer::singleShot(300, &server, [&server] { QVERIFY(server.listen()); });

    const QString file = mShared->path() + QStringLiteral("/Art.kvcs");
    const SecondStart second = runSecondStart(mLocks->path(), {file});
    QVERIFY(second.finished);
    QCOMPARE(second.output, QStringLiteral("result=%1 messages=0\n").arg(int(App::StartResult::HandedOver)));
    QCOMPARE(received, QStringList{file});
}

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--second-start") == 0)
        return secondStart(argc, argv);
    QApplication application(argc, argv);
    TestApp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app.moc"
