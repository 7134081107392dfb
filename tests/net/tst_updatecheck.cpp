// The update check against the fake update service over TLS (test CA) and through squid: what reaches the
// service, how each reply ends (the outcome the window receives and whether the check date is recorded), the
// once-a-day rule, one check at a time, cancelling a check that waits when the program quits, and a machine
// without a network connection.
#include "net/IUpdateable.h"
#include "net/ModNetworkPresence.h"
#include "net/ModUpdateCheck.h"
#include "net/UpdateThread.h"

#include "base/MachineSettings.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "prefs/XMLPreferences.h"
#include "shell/ModInstallationKey.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/support/HostileXml.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/SquidProxy.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace {

const QString kPath = u"/UpdateCheck/CheckForUpdate.ashx"_s;

QByteArray updatePackage(const QByteArray& version, const QByteArray& date = "2026-11-30",
                         const QByteArray& page = "https://www.korvath.example/download")
{
    return "<?xml version=\"1.0\"?><updatePackage><currentVersion>" + version + "</currentVersion><versionDate>" +
           date + "</versionDate><installWebPage>" + page + "</installWebPage></updatePackage>";
}

// A window that takes the outcome itself, recording every call.
class RecordingWindow : public QObject, public IUpdateable {
public:
    struct Call {
        QString kind; // "none", "NoUpdateAvailable", "UpdateAvailable", "UpdateError"
        bool silent = false;
        QStringList texts;
        Dialogs::MessageBox box;
    };
    QList<Call> calls;
    QList<bool> onMainThread;

    void NoUpdateAvailable(bool silent) override { record({u"NoUpdateAvailable"_s, silent, {}, {}}); }
    void UpdateAvailable(const QString& appName, const QString& newVersion, const QString& newVersionDate,
                         const QString& oldVersion, const QString& updateURL) override
    {
        record({u"UpdateAvailable"_s, false, {appName, newVersion, newVersionDate, oldVersion, updateURL}, {}});
    }
    void UpdateError(const Dialogs::MessageBox& dialog, bool silent) override
    {
        record({u"UpdateError"_s, silent, {}, dialog});
    }
    QString lastKind() const { return calls.isEmpty() ? u"none"_s : calls.last().kind; }

private:
    void record(const Call& call)
    {
        calls.append(call);
        onMainThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
};

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionsCompareAsNumbers_data();
    void versionsCompareAsNumbers();
    void replyEndsInOutcome_data();
    void replyEndsInOutcome();
    void silentServer_data();
    void silentServer();
    void onceADay_data();
    void onceADay();
    void requestCarriesTheFieldsInOrder();
    void twoQuickCallsStartOneCheck();
    void quittingCancelsAWaitingCheck();
    void throughSquid();
    void noNetworkConnection_data();
    void noNetworkConnection();

private:
    // Runs one check with the window as parent and waits (bounded) until it has ended and its outcome is handled.
    bool runCheck(bool manual, bool beta = false);
    void storeLastCheck(const QDateTime& when, bool created, const QString& version);
    QDateTime recordedCheck();

    NetTestBench mBench;
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    std::unique_ptr<QTemporaryDir> mShared;
    RecordingWindow mWindow;
    QDateTime mNow;
};

void TestUpdateCheck::initTestCase()
{
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    // A fixed "now" in the middle of a day keeps the once-a-day rule away from midnight.
    mNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0, 30));
    Clock::setNowSource([this] { return mNow; });
}

void TestUpdateCheck::cleanupTestCase()
{
    Clock::setNowSource(nullptr);
    UpdateThread::SetTimeLimitForTesting(0);
    UpdateThread::SetRunningVersionForTesting(QString());
    mBench.stop();
}

void TestUpdateCheck::init()
{
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mShared = std::make_unique<QTemporaryDir>();
    MachineSettings::setOverride(u"SharedDocumentsFolder"_s, mShared->path());
    ModInstallationKey::ResetForTesting();
    ModCrashCount::ResetForTesting();
    mBench.reset();
    mBench.https->setReply(kPath, ScriptedReply::page(200, updatePackage("1.2")));
    mWindow.calls.clear();
    mWindow.onMainThread.clear();
    UpdateThread::SetRunningVersionForTesting(u"1.2"_s);
    UpdateThread::SetTimeLimitForTesting(0);
}

void TestUpdateCheck::cleanup()
{
    ModNetworkPresence::setOverrideForTesting({});
    QVERIFY(UpdateChecker::StopAll(kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(!UpdateThread::IsRunning(), kPatienceMs);
    ModInstallationKey::ResetForTesting();
    ModCrashCount::ResetForTesting();
    mFixture.reset();
}

bool TestUpdateCheck::runCheck(bool manual, bool beta)
{
    UpdateChecker().CheckForUpdate(u"Tessaline"_s, u"TSL"_s, &mWindow, manual, beta);
    return waitUntil([] { return !UpdateThread::IsRunning(); }, kPatienceMs);
}

void TestUpdateCheck::storeLastCheck(const QDateTime& when, bool created, const QString& version)
{
    XMLPreferences prefs(u"updatePrefs"_s, false, false, false);
    prefs.SetDate(u"lastCheckDate"_s, when);
    prefs.SetBoolean(u"hasBeenCreated"_s, created);
    prefs.SetString(u"currentVersion"_s, version);
    prefs.Save();
}

QDateTime TestUpdateCheck::recordedCheck()
{
    XMLPreferences prefs(u"updatePrefs"_s, false, false, false);
    return prefs.GetBoolean(u"hasBeenCreated"_s, false) ? prefs.GetDate(u"lastCheckDate"_s, {}) : QDateTime();
}

void TestUpdateCheck::versionsCompareAsNumbers_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("newer");

    QTest::newRow("1.10 after 1.9") << u"1.9"_s << u"1.10"_s << true;
    QTest::newRow("1.9 not after 1.10") << u"1.10"_s << u"1.9"_s << false;
    QTest::newRow("10.0 after 2.0") << u"2.0"_s << u"10.0"_s << true;
    QTest::newRow("1.2.1 after 1.2") << u"1.2"_s << u"1.2.1"_s << true;
    QTest::newRow("1.2 not after 1.2.1") << u"1.2.1"_s << u"1.2"_s << false;
    QTest::newRow("1.2.0 same as 1.2") << u"1.2"_s << u"1.2.0"_s << false;
    QTest::newRow("same") << u"1.2.3"_s << u"1.2.3"_s << false;
    QTest::newRow("letters after the number") << u"1.2"_s << u"1.2b"_s << false;
    QTest::newRow("no version in the reply") << u"1.2"_s << QString() << false;
}

void TestUpdateCheck::versionsCompareAsNumbers()
{
    QFETCH(QString, running);
    QFETCH(QString, offered);
    QFETCH(bool, newer);
    QCOMPARE(ModUpdateCheck::IsNewer(running, offered), newer);
}

void TestUpdateCheck::replyEndsInOutcome_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("recorded");

    const QByteArray newer = updatePackage("1.10");
    QTest::newRow("newer, manual") << u"1.9"_s << 200 << newer << true << u"UpdateAvailable"_s << true;
    QTest::newRow("newer, automatic") << u"1.9"_s << 200 << newer << false << u"UpdateAvailable"_s << true;
    QTest::newRow("bug-fix release") << u"1.2"_s << 200 << updatePackage("1.2.1") << false
                                     << u"UpdateAvailable"_s << true;
    QTest::newRow("same, manual") << u"1.10"_s << 200 << newer << true << u"NoUpdateAvailable"_s << true;
    QTest::newRow("same, automatic") << u"1.10"_s << 200 << newer << false << u"NoUpdateAvailable"_s << true;
    QTest::newRow("XML without the package") << u"1.2"_s << 200 << QByteArray("<html><body/></html>") << true
                                             << u"NoUpdateAvailable"_s << true;
    // An error page that happens to parse, even with a newer version in it, is a failure.
    QTest::newRow("500 page that parses") << u"1.9"_s << 500 << newer << true << u"UpdateError"_s << false;
    QTest::newRow("404 page, automatic") << u"1.9"_s << 404 << newer << false << u"UpdateError"_s << false;
    QTest::newRow("not XML") << u"1.2"_s << 200 << QByteArray("Server busy") << true << u"UpdateError"_s << false;
    QTest::newRow("empty, manual") << u"1.2"_s << 200 << QByteArray() << true << u"UpdateError"_s << false;
    QTest::newRow("empty, automatic") << u"1.2"_s << 200 << QByteArray() << false << u"none"_s << false;
    // A package padded past what an update reply may hold is cut off as it arrives: no answer at all.
    QByteArray padded = newer;
    padded.insert(padded.indexOf("<currentVersion>"), "<!--" + QByteArray(80 * 1024, '-').replace("--", "- ") + "-->");
    QTest::newRow("past the reply limit, manual") << u"1.9"_s << 200 << padded << true << u"UpdateError"_s << false;
    QTest::newRow("past the reply limit, automatic") << u"1.9"_s << 200 << padded << false << u"none"_s << false;
    // As many attributes on the root as the reply limit lets through: no update package carries them.
    QByteArray crowded = newer;
    QByteArray attributes;
    for (int i = 0; i < 6000; ++i)
        attributes += " a" + QByteArray::number(i) + "=''";
    crowded.insert(crowded.indexOf("<updatePackage") + 14, attributes);
    QTest::newRow("root with 6,000 attributes") << u"1.9"_s << 200 << crowded << true << u"UpdateError"_s << false;
    // Nesting no update package needs, and a document type of its own.
    const QByteArray package = newer.mid(newer.indexOf("<updatePackage"));
    QTest::newRow("package nested 20 deep")
        << u"1.9"_s << 200 << HostileXml::nested("a", 20, package) << true << u"UpdateError"_s << false;
    QTest::newRow("document type with an internal subset")
        << u"1.9"_s << 200 << "<!DOCTYPE updatePackage [<!ELEMENT updatePackage ANY>]>" + package << true
        << u"UpdateError"_s << false;
}

void TestUpdateCheck::replyEndsInOutcome()
{
    QFETCH(QString, running);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, manual);
    QFETCH(QString, outcome);
    QFETCH(bool, recorded);
    UpdateThread::SetRunningVersionForTesting(running);
    mBench.https->setReply(kPath, ScriptedReply::page(status, body));

    QVERIFY(runCheck(manual));
    QCOMPARE(mBench.https->requests().size(), 1);
    QCOMPARE(mWindow.lastKind(), outcome);
    QVERIFY(mWindow.calls.size() <= 1);
    QVERIFY(!mWindow.onMainThread.contains(false));
    QCOMPARE(recordedCheck().isValid(), recorded);
    if (recorded)
        QCOMPARE(recordedCheck(), mNow);

    if (outcome == u"UpdateAvailable"_s) {
        QCOMPARE(mWindow.calls.last().texts,
                 QStringList({u"Tessaline"_s, QString::fromUtf8(body.contains("1.2.1") ? "1.2.1" : "1.10"),
                              u"2026-11-30"_s, running, u"https://www.korvath.example/download"_s}));
    } else if (outcome == u"UpdateError"_s) {
        const RecordingWindow::Call& call = mWindow.calls.last();
        QCOMPARE(call.silent, !manual);
        QCOMPARE(call.box.title, u"Error"_s);
        QCOMPARE(call.box.message,
                 u"Unable to connect to update server.  Check your Internet connection and try again."_s);
        QCOMPARE(call.box.actionCaption, u"OK"_s);
        QVERIFY(call.box.cancelCaption.isEmpty());
    } else if (outcome == u"NoUpdateAvailable"_s) {
        QCOMPARE(mWindow.calls.last().silent, !manual);
    }
}

void TestUpdateCheck::silentServer_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("manual: says it failed") << true;
    QTest::newRow("automatic: shows nothing") << false;
}

void TestUpdateCheck::silentServer()
{
    QFETCH(bool, manual);
    UpdateThread::SetTimeLimitForTesting(800);
    mBench.https->setReply(kPath, ScriptedReply::silence());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(runCheck(manual));
    // The time limit ended it: a refusal or an answer would have come at once.
    QVERIFY(timer.elapsed() >= 700);
    // One request at most. The limit runs from the moment the request starts, so on a busy machine it may end the
    // check before the request has reached the service.
    QVERIFY(mBench.https->requests().size() <= 1);
    QCOMPARE(mWindow.lastKind(), manual ? u"UpdateError"_s : u"none"_s);
    QVERIFY(!recordedCheck().isValid());
}

void TestUpdateCheck::onceADay_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("storedVersion");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("beta");
    QTest::addColumn<bool>("sent");

    QTest::newRow("checked today") << u"1.2"_s << 0 << true << u"1.2"_s << false << false << false;
    QTest::newRow("checked yesterday") << u"1.2"_s << 1 << true << u"1.2"_s << false << false << true;
    QTest::newRow("never saved") << u"1.2"_s << 0 << false << u"1.2"_s << false << false << true;
    QTest::newRow("upgraded today") << u"1.3"_s << 0 << true << u"1.2"_s << false << false << true;
    QTest::newRow("manual today") << u"1.2"_s << 0 << true << u"1.2"_s << true << false << true;
    QTest::newRow("beta today") << u"1.2"_s << 0 << true << u"1.2"_s << false << true << true;
    QTest::newRow("major version 0") << u"0.9"_s << 0 << true << u"0.9"_s << false << false << true;
    QTest::newRow("date ahead of the clock") << u"1.2"_s << -3 << true << u"1.2"_s << false << false << true;
}

void TestUpdateCheck::onceADay()
{
    QFETCH(QString, running);
    QFETCH(int, daysAgo);
    QFETCH(bool, created);
    QFETCH(QString, storedVersion);
    QFETCH(bool, manual);
    QFETCH(bool, beta);
    QFETCH(bool, sent);
    UpdateThread::SetRunningVersionForTesting(running);
    // Early in the day of the last check: the rule counts calendar days, not 24 hours.
    storeLastCheck(QDateTime(mNow.date().addDays(-daysAgo), QTime(0, 5)), created, storedVersion);

    QVERIFY(runCheck(manual, beta));
    QCOMPARE(mBench.https->requests().size(), sent ? 1 : 0);
    QCOMPARE(mWindow.lastKind() != u"none"_s, sent);
}

void TestUpdateCheck::requestCarriesTheFieldsInOrder()
{
    {
        XMLPreferences errorPrefs(u"ErrorReportingPrefs"_s, false, false, false);
        errorPrefs.SetString(u"EmailAddress"_s, u"ann+tsl@school.example"_s);
        errorPrefs.Save();
        XMLPreferences crashes(u"CrashCount"_s, false, false, false);
        crashes.SetInteger(u"CrashCount"_s, 3);
        crashes.Save();
    }
    QVERIFY(runCheck(true, true));

    QCOMPARE(mBench.https->requests().size(), 1);
    const RecordedRequest request = mBench.https->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, kPath);
    bool isNumber = false;
    const int number = request.query.toInt(&isNumber);
    QVERIFY2(isNumber && number >= 10000 && number <= 99999, qPrintable(request.query));
    QVERIFY(!request.hasHeader("Proxy-Authorization"));
    // "+" travels encoded, so the service reads the address as it was typed.
    QVERIFY(request.body.contains("ann%2Btsl%40school.example") || request.body.contains("ann%2Btsl@school.example"));

    const QList<std::pair<QString, QString>> expected = {
        {u"AppName"_s, u"TSLBeta"_s},
        {u"Platform"_s, ModInstallationKey::OSPlatform()},
        {u"MachineKey"_s, ModInstallationKey::MachineKey()},
        {u"ClientKey"_s, ModInstallationKey::UserKey()},
        {u"RequestType"_s, u"ManualUpdateCheck"_s},
        {u"EmailAddress"_s, u"ann+tsl@school.example"_s},
        {u"Version"_s, u"1.2"_s},
        {u"CrashCount"_s, u"3"_s},
    };
    QCOMPARE(request.formFields(), expected);
    QVERIFY(!ModInstallationKey::MachineKey().isEmpty());
    // The count was reset when it was sent.
    ModCrashCount::ResetForTesting();
    QCOMPARE(ModCrashCount::GetCrashCount(false), 0);

    // An automatic check says so; no stored address is sent empty. (The manual check just recorded today's check.)
    QFile::remove(mFixture->home.path() + u"/com.TSL/ErrorReportingPrefs.plist"_s);
    QFile::remove(mFixture->home.path() + u"/com.TSL/updatePrefs.plist"_s);
    QVERIFY(runCheck(false));
    QCOMPARE(mBench.https->requests().size(), 2);
    QCOMPARE(mBench.https->requests().last().formValue(u"RequestType"_s), u"AutoUpdateCheck"_s);
    QCOMPARE(mBench.https->requests().last().formValue(u"EmailAddress"_s), QString());
    QCOMPARE(mBench.https->requests().last().formValue(u"AppName"_s), u"TSL"_s);
}

void TestUpdateCheck::twoQuickCallsStartOneCheck()
{
    // The first check holds its claim until its outcome has been handled on this thread, which cannot happen
    // before the event loop runs: the second call comes while the first check runs, however fast it is.
    UpdateChecker().CheckForUpdate(u"Tessaline"_s, u"TSL"_s, &mWindow, false, false);
    UpdateChecker().CheckForUpdate(u"Tessaline"_s, u"TSL"_s, &mWindow, true, false);
    QVERIFY(UpdateThread::IsRunning());
    QVERIFY(waitUntil([] { return !UpdateThread::IsRunning(); }, kPatienceMs));
    QCOMPARE(mBench.https->requests().size(), 1);
    QCOMPARE(mBench.https->requests().first().formValue(u"RequestType"_s), u"AutoUpdateCheck"_s);
    // Only the automatic check's outcome, told silently; the second (manual) call showed nothing.
    QCOMPARE(mWindow.calls.size(), 1);
    QCOMPARE(mWindow.lastKind(), u"NoUpdateAvailable"_s);
    QVERIFY(mWindow.calls.last().silent);

    // Once it has ended, a new check starts.
    QVERIFY(runCheck(true));
    QCOMPARE(mBench.https->requests().size(), 2);
}

void TestUpdateCheck::quittingCancelsAWaitingCheck()
{
    // A limit far beyond the test's patience: only the cancellation can end the wait in time.
    UpdateThread::SetTimeLimitForTesting(10 * kPatienceMs);
    mBench.https->setReply(kPath, ScriptedReply::silence());
    UpdateChecker().CheckForUpdate(u"Tessaline"_s, u"TSL"_s, &mWindow, true, false);
    QVERIFY(mBench.https->waitForRequests(1, kPatienceMs));

    QVERIFY(UpdateChecker::StopAll(kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(!UpdateThread::IsRunning(), kPatienceMs);
    QCoreApplication::processEvents();
    // A cancelled check tells the window nothing: the program is going away.
    QCOMPARE(mWindow.lastKind(), u"none"_s);
}

void TestUpdateCheck::throughSquid()
{
    SquidProxy squid;
    QVERIFY2(squid.start(u"tsl"_s, u"s3cret"_s), qPrintable(squid.errorText()));
    mFixture->setProxy(u"127.0.0.1"_s, squid.port(), u"tsl"_s, u"s3cret"_s);
    UpdateThread::SetRunningVersionForTesting(u"1.9"_s);
    mBench.https->setReply(kPath, ScriptedReply::page(200, updatePackage("1.10")));

    QVERIFY(runCheck(true));
    QCOMPARE(mWindow.lastKind(), u"UpdateAvailable"_s);
    QVERIFY(squid.waitForLog(u"CONNECT"_s, kPatienceMs));
    QVERIFY(!mBench.https->requests().first().hasHeader("Proxy-Authorization"));
    squid.stop();
}

void TestUpdateCheck::noNetworkConnection_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("updateable"); // the parent takes the outcome itself
    QTest::newRow("manual, window takes the outcome") << true << true;
    QTest::newRow("automatic, window takes the outcome") << false << true;
    QTest::newRow("manual, plain parent") << true << false;
    QTest::newRow("automatic, plain parent") << false << false;
}

void TestUpdateCheck::noNetworkConnection()
{
    // The system says there is no network: the check fails at once with the stop icon, sends nothing, resets
    // no crash count and records no check.
    QFETCH(bool, manual);
    QFETCH(bool, updateable);
    {
        XMLPreferences crashes(u"CrashCount"_s, false, false, false);
        crashes.SetInteger(u"CrashCount"_s, 3);
        crashes.Save();
    }
    ModNetworkPresence::setOverrideForTesting([] { return false; });
    Dialogs::ScopedRecordingDialogs dialogs;
    QObject plainParent;
    UpdateChecker().CheckForUpdate(u"Tessaline"_s, u"TSL"_s,
                                   updateable ? static_cast<QObject*>(&mWindow) : &plainParent, manual, false);
    QVERIFY(waitUntil([] { return !UpdateThread::IsRunning(); }, kPatienceMs));
    QCoreApplication::processEvents();

    QVERIFY(mBench.https->requests().isEmpty());
    QVERIFY(!recordedCheck().isValid());
    QCOMPARE(ModCrashCount::GetCrashCount(false), 3);
    Dialogs::MessageBox box;
    if (updateable) {
        QCOMPARE(mWindow.calls.size(), qsizetype(1));
        QCOMPARE(mWindow.lastKind(), u"UpdateError"_s);
        QCOMPARE(mWindow.calls.last().silent, !manual);
        QVERIFY(!mWindow.onMainThread.contains(false));
        box = mWindow.calls.last().box;
        QVERIFY(dialogs->shown.isEmpty());
    } else {
        QCOMPARE(mWindow.calls.size(), qsizetype(0));
        // Without a window of its own to take it, only the check the user asked for shows the failure.
        QCOMPARE(dialogs->shown.size(), qsizetype(manual ? 1 : 0));
        if (!manual)
            return;
        box = dialogs->shown.first().message;
    }
    QCOMPARE(box.icon, Dialogs::Icon::Stop);
    QCOMPARE(box.title, u"Error"_s);
    QCOMPARE(box.message, UpdateThread::kUnableToConnect());
    QCOMPARE(box.actionCaption, u"OK"_s);
}

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
