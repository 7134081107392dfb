#include "app/App.h"
#include "tests/support/TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/NamedMutex.h"
#include "prefs/XMLPreferences.h"
#include "shell/AppObject.h"
#include "shell/Scanner.h"
#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QComboBox>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <cstdio>
#include <memory>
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

private:
    // Every file below the user preferences folder.
    QStringList preferenceFiles() const;
    std::unique_ptr<ScopedConfigHome> mHome;
    std::unique_ptr<QTemporaryDir> mLocks;
    std::unique_ptr<QTemporaryDir> mShared;
};

void TestApp::init()
{
    mHome = std::make_unique<ScopedConfigHome>();
    mLocks = std::make_unique<QTemporaryDir>();
    mShared = std::make_unique<QTemporaryDir>();
    NamedMutex::setLockDirectory(mLocks->path());
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared->path());
    ModStandardsDb::ResetForTesting();
}

void TestApp::cleanup()
{
    ModStandardsDb::ResetForTesting();
    MachineSettings::clearOverrides();
    NamedMutex::setLockDirectory(QString());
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
        QTRY_COMPARE(window->RecordedGeometry(), moved);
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
        QTRY_COMPARE(window->RecordedGeometry(), normal);
        window->showMaximized();
        QTRY_VERIFY(window->RecordedMaximized());
        QTRY_VERIFY(window->geometry() != normal);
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
    QCOMPARE(dialogs->shown.first().message.message, TessalineWindow::kDatabaseUnavailable());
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

QTEST_MAIN(TestApp)
#include "tst_app.moc"
