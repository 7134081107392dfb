// The proxy test window against the fake vendor service on 127.0.0.1 (plain HTTP test host, HTTPS web-service
// host with this run's test CA), directly and through a real squid with Basic authentication.
#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "net/ModNetworkPresence.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/SquidProxy.h"
#include "ui/support/Oval.h"
#include "ui/support/ProgressWheel.h"
#include "ui/support/ProxyErrorWindow.h"
#include "ui/support/ProxyTestWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace TestSupport;

namespace {
const QString kUser = QStringLiteral("proxyuser");
// The password has a space in it, so both the settings and the Basic credentials sent to squid
// have to carry it unchanged.
const QString kPassword = QStringLiteral("proxy pass");
const QString kRegularPath = QStringLiteral("/GetStandards.ashx");
const QString kSecurePath = QStringLiteral("/EmailService/Emailer.ashx");
// A body the regular check accepts. failedCheck swaps it for a page without the sets and expects
// the check to fail.
const QByteArray kGoodRegular = QByteArrayLiteral("<?xml version=\"1.0\"?>\n<standardSets><set/></standardSets>");
// The secure check counts this failure text as a pass: it is the answer of a service that was
// reached but got no key. init() serves it with status 500 and failedCheck with 200, and both
// pass, so the body decides and not the status.
const QByteArray kGoodSecure = QByteArrayLiteral("Failure: Key cannot be null.");

// What one error window showed.
struct ShownError {
    QString label;
    QString text;
};

// Presses Show Errors and closes every error window it opens with its OK button, recording what each showed.
QList<ShownError> pressShowErrors(ProxyTestWindow& window)
{
    QList<ShownError> shown;
    // The click below does not return until the modal windows are closed, so the closing has to
    // come from a timer that runs inside their event loop.
    QTimer closer;
    closer.setInterval(20);
    int ticks = 0;
    // The lambda uses the locals by reference. That holds because the timer is a local too and is
    // stopped before the function returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (++ticks > 500) { // 10 s: a window that does not appear must not hang the test
            closer.stop();
            return;
        }
        // The cast gives null both when no modal widget is active and when the active one is of
        // another class, so other windows are left alone.
        auto* error = qobject_cast<ProxyErrorWindow*>(QApplication::activeModalWidget());
        if (!error || !error->isVisible())
            return;
        // The texts are read before OK is pressed, as the window is not to be touched once it has
        // been told to close. One window is handled per tick, so the list keeps the order in which
        // they appeared.
        shown.append({error->lblErrMsg->text(), error->taMsg->toPlainText()});
        error->btnOk->click();
    });
    closer.start();
    window.btnShowErrors->click();
    closer.stop();
    return shown;
}
} // namespace

// The services and squid are started once for the whole run, while settings and recorded dialogs
// are made anew for each data row. Qt Test calls init() and cleanup() around each row, so a test
// may change replies, overrides and proxy settings freely, as long as it does so before the window
// starts its checks.
class TestProxyTestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bothChecksPass_data();
    void bothChecksPass();
    void failedCheck_data();
    void failedCheck();
    void proxyProblemsShowInTheErrorWindow_data();
    void proxyProblemsShowInTheErrorWindow();
    void bothFailedShowsTwoWindowsInOrder();
    void timeOutEndsUnfinishedChecks_data();
    void timeOutEndsUnfinishedChecks();
    void noNetworkSendsNothing();
    void closingWhileRunningCutsOff();

private:
    // Needs the fixture that init() makes, and has to be called before the window is built. The
    // password is a parameter so that a test can hand squid a wrong one.
    void useSquid(const QString& password) { mFixture->setProxy(QStringLiteral("127.0.0.1"), mSquid.port(), kUser, password); }
    // Shows the window and waits (bounded) until both checks are done.
    bool runToEnd(ProxyTestWindow& window, int timeoutMs = kPatienceMs);

    NetTestBench mBench;
    SquidProxy mSquid;
    // Held by pointer so that init() can replace it for each row; it is null outside a running
    // test.
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
};

void TestProxyTestWindow::initTestCase()
{
    // A failure here makes Qt Test skip the tests, so none of them runs against a service that did
    // not start.
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    QVERIFY2(mSquid.start(kUser, kPassword), qPrintable(mSquid.errorText()));
    ProxyPrefsFixture::useOwnKeyring();
}

void TestProxyTestWindow::cleanupTestCase()
{
    // Squid goes first because it forwards to the bench's services, the reverse of the starting
    // order.
    mSquid.stop();
    mBench.stop();
}

// Sets up a row in which both checks would pass directly, without a proxy. A test then spoils just
// the part it is about.
void TestProxyTestWindow::init()
{
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    // The tests compare exact request counts and log entries, so both records have to start
    // afresh. The replies are set after this reset.
    mBench.reset();
    ModDebugLog::ResetForTesting();
    mBench.http->setReply(kRegularPath, ScriptedReply::page(200, kGoodRegular));
    mBench.https->setReply(kSecurePath, ScriptedReply::page(500, kGoodSecure));
    // The window must find the fake services and not the real hosts, so this stands before any
    // window is made. A test that overrides TestServicesHost afterwards moves the regular check
    // alone; the secure one still reaches the bench.
    pointHostsAt(*mBench.https, mBench.http.get());
    // Squid and its log outlive the row, which is why the log is marked anew for each one.
    QVERIFY(mSquid.markLog());
}

// Qt Test runs this after a failed row as well, so an override set in a test that stops halfway
// does not reach the next row.
void TestProxyTestWindow::cleanup()
{
    // An empty function takes the override away again.
    ModNetworkPresence::setOverrideForTesting({});
    MachineSettings::clearOverrides();
    mDialogs.reset();
    mFixture.reset();
}

bool TestProxyTestWindow::runToEnd(ProxyTestWindow& window, int timeoutMs)
{
    // Showing the window is what sets the checks going. A second show() on a visible window does
    // nothing, so a test may show it earlier and still call this.
    window.show();
    // The OK button is disabled while checks run and enabled at their end, which makes it the sign
    // of completion. The result is false when the time runs out first.
    return waitUntil([&] { return window.btnOk->isEnabled(); }, timeoutMs);
}

void TestProxyTestWindow::bothChecksPass_data()
{
    QTest::addColumn<bool>("throughSquid");
    QTest::newRow("direct") << false;
    QTest::newRow("through squid") << true;
}

void TestProxyTestWindow::bothChecksPass()
{
    QFETCH(bool, throughSquid);
    if (throughSquid)
        useSquid(kPassword);
    // The proxy settings are in place by now; the window is built after them so that its requests
    // use them.
    ProxyTestWindow window;
    // Before the window is shown it is already in its testing state, with OK disabled. Otherwise
    // runToEnd() would return at once.
    QCOMPARE(window.ovalRegular->FillColor(), ProxyTestWindow::kTestingColor());
    QVERIFY(!window.btnOk->isEnabled());
    QVERIFY(runToEnd(window));

    QCOMPARE(window.ovalRegular->FillColor(), ProxyTestWindow::kPassedColor());
    QCOMPARE(window.ovalSecure->FillColor(), ProxyTestWindow::kPassedColor());
    QCOMPARE(window.lblTesting->text(), ProxyTestWindow::kAllTestsSuccessful());
    // isHidden() asks whether the widget itself was hidden, so it does not become true merely
    // because the parent is not shown.
    QVERIFY(window.btnShowErrors->isHidden());
    QVERIFY(window.pwTesting->isHidden());
    QVERIFY(window.Success());
    // The secure request's steps are logged as they happen, between its start and its page.
    QStringList steps;
    // Progress entries are left out because their number depends on how the data happens to
    // arrive. The search text lacks its first letter so that it finds both "Starting secure
    // check..." and "Secure.Connected".
    for (const DebugLogItem& item : ModDebugLog::GetLog()) {
        if (item.Message() != QLatin1StringView("Secure.ReceiveProgress")
            && item.Message() != QLatin1StringView("Secure.SendProgress") && item.Message().contains(u"ecure"))
            steps << item.Message();
    }
    QCOMPARE(steps, QStringList({QStringLiteral("Starting secure check..."), QStringLiteral("Secure.Connected"),
                                 QStringLiteral("Secure.HeadersReceived"), QStringLiteral("Secure.Downloadcomplete"),
                                 QStringLiteral("PageReceived Secure")}));
    QCOMPARE(window.sktRegular->Manager()->proxy().type(), throughSquid ? QNetworkProxy::HttpProxy : QNetworkProxy::NoProxy);
    // One request per service also holds through squid: a request that squid turns down for
    // missing credentials does not get as far as the service.
    QCOMPARE(mBench.http->requests().size(), 1);
    QCOMPARE(mBench.http->requests().first().method, QByteArray("GET"));
    QCOMPARE(mBench.https->requests().size(), 1);
    QCOMPARE(mBench.https->requests().first().method, QByteArray("GET"));
    if (throughSquid) {
        // A plain HTTP request passes through squid with its full address, so the log can name the
        // path. The user name at the end shows that squid accepted the credentials. The log is
        // waited for, since squid may write it after the window is done.
        QVERIFY2(mSquid.waitForLog(
                     QStringLiteral("GET http://localhost:%1/GetStandards.ashx %2").arg(mBench.http->port()).arg(kUser),
                     kPatienceMs),
                 qPrintable(mSquid.accessLog()));
        // For HTTPS squid sees just the CONNECT to host and port; the path travels inside the
        // encrypted tunnel.
        QVERIFY2(mSquid.waitForLog(QStringLiteral("CONNECT localhost:%1 %2").arg(mBench.https->port()).arg(kUser),
                                   kPatienceMs),
                 qPrintable(mSquid.accessLog()));
    }
    window.btnOk->click();
    QVERIFY(!window.isVisible());
}

// In each row exactly one of the two expected results is filled, and failedCheck() relies on that
// to know which error window to expect.
void TestProxyTestWindow::failedCheck_data()
{
    QTest::addColumn<QString>("testHost");       // empty: the fake service
    QTest::addColumn<QByteArray>("regularBody");
    QTest::addColumn<QByteArray>("secureBody");
    QTest::addColumn<QString>("regularResult");  // empty: the check passes
    QTest::addColumn<QString>("secureResult");

    // Tags and an entity are in the page so that a window which rendered it, instead of showing
    // its source, would give a different text.
    const QByteArray page = QByteArrayLiteral("<html><body><b>Sorry</b> &amp; goodbye</body></html>");
    QTest::newRow("regular page without the sets") << QString() << page << kGoodSecure << QString::fromUtf8(page) << QString();
    QTest::newRow("secure page without the key text") << QString() << kGoodRegular << page << QString() << QString::fromUtf8(page);
    // The top-level name "invalid" is reserved and does not resolve, so the row does not depend on
    // the network it runs in.
    QTest::newRow("unresolvable test host fails that step only")
        << QStringLiteral("no-such-host.invalid") << kGoodRegular << kGoodSecure << ProxyTestWindow::kUnableToResolveAddress()
        << QString();
    // A reply larger than any listing of the test host is cut off as it arrives: the check fails with that error.
    QTest::newRow("regular reply past its limit")
        << QString() << QByteArray(kGoodRegular + QByteArray(4 << 20, ' ')) << kGoodSecure
        << ProxyTestWindow::kReceivedErrorCode().replace(QStringLiteral("%ERRORCODE%"), QStringLiteral("109"))
        << QString();
    // The word "closed" is a marker and not a host: the port is known at run time only, so
    // failedCheck() puts the real address in its place.
    QTest::newRow("refused connection gives its code")
        << QStringLiteral("closed") << kGoodRegular << kGoodSecure
        << ProxyTestWindow::kReceivedErrorCode().replace(QStringLiteral("%ERRORCODE%"), QStringLiteral("102")) << QString();
}

void TestProxyTestWindow::failedCheck()
{
    QFETCH(QString, testHost);
    QFETCH(QByteArray, regularBody);
    QFETCH(QByteArray, secureBody);
    QFETCH(QString, regularResult);
    QFETCH(QString, secureResult);

    const ClosedPort closed;
    if (testHost == QLatin1String("closed")) {
        QVERIFY(closed.port() != 0);
        testHost = closed.hostAndPort();
    }
    if (!testHost.isEmpty())
        MachineSettings::setOverride(QStringLiteral("TestServicesHost"), testHost);
    // In the oversized row this body is the good one followed by 4 << 20 = 4,194,304 spaces. Its
    // text would pass, so nothing but the size can make it fail.
    mBench.http->setReply(kRegularPath, ScriptedReply::page(200, regularBody));
    mBench.https->setReply(kSecurePath, ScriptedReply::page(200, secureBody));

    ProxyTestWindow window;
    QVERIFY(runToEnd(window));
    // A failed regular check still leads to the secure one.
    QCOMPARE(mBench.https->requests().size(), 1);
    QCOMPARE(window.ovalRegular->FillColor(),
             regularResult.isEmpty() ? ProxyTestWindow::kPassedColor() : ProxyTestWindow::kFailedColor());
    QCOMPARE(window.ovalSecure->FillColor(),
             secureResult.isEmpty() ? ProxyTestWindow::kPassedColor() : ProxyTestWindow::kFailedColor());
    // Success() follows the secure check alone: a failed regular check turns its oval and the
    // summary text, but leaves this true.
    QCOMPARE(window.Success(), secureResult.isEmpty());
    QCOMPARE(window.lblTesting->text(), ProxyTestWindow::kThereWereProblems());
    QVERIFY(window.btnShowErrors->isVisible());
    QCOMPARE(window.btnShowErrors->x(), 20);

    // A passed check gets no window, so one failure means one window.
    const QList<ShownError> shown = pressShowErrors(window);
    QCOMPARE(shown.size(), 1);
    const QString type = regularResult.isEmpty() ? QStringLiteral("secure") : QStringLiteral("regular");
    QCOMPARE(shown[0].label, ProxyErrorWindow::LabelText(type));
    // The page is shown as it came, tags and entities included.
    QCOMPARE(shown[0].text, regularResult.isEmpty() ? secureResult : regularResult);
    QVERIFY((*mDialogs)->shown.isEmpty());
}

void TestProxyTestWindow::proxyProblemsShowInTheErrorWindow_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("testHostReachable");
    QTest::addColumn<bool>("regularIsProxyPage");
    // Squid turns both requests down, so both checks fail with the text about the proxy settings.
    QTest::newRow("wrong proxy credentials") << QStringLiteral("wrong") << true << false;
    // The credentials are right here, but squid meets a closed port and answers with an error page
    // of its own, which the window receives as if it were the regular page.
    QTest::newRow("squid cannot reach the test host") << kPassword << false << true;
}

void TestProxyTestWindow::proxyProblemsShowInTheErrorWindow()
{
    QFETCH(QString, password);
    QFETCH(bool, testHostReachable);
    QFETCH(bool, regularIsProxyPage);
    useSquid(password);
    const ClosedPort closed;
    if (!testHostReachable) {
        QVERIFY(closed.port() != 0);
        MachineSettings::setOverride(QStringLiteral("TestServicesHost"), closed.hostAndPort());
    }

    ProxyTestWindow window;
    QVERIFY(runToEnd(window));
    QCOMPARE(window.ovalRegular->FillColor(), ProxyTestWindow::kFailedColor());
    // The regular request stops at squid in the first row and goes to the closed port in the
    // second, so the fake service sees nothing in either.
    QVERIFY(mBench.http->requests().isEmpty());
    const QList<ShownError> shown = pressShowErrors(window);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].label, ProxyErrorWindow::LabelText(QStringLiteral("regular")));
    if (regularIsProxyPage) {
        // squid's own error page, shown as the text it is.
        QVERIFY2(shown[0].text.contains(QLatin1StringView("<html")) || shown[0].text.contains(QLatin1StringView("<!DOCTYPE")),
                 qPrintable(shown[0].text));
        QVERIFY(shown[0].text.contains(QLatin1StringView("squid"), Qt::CaseInsensitive));
        // The override moved the regular host alone, so the secure check still gets through squid
        // and passes.
        QVERIFY(window.Success());
    } else {
        QCOMPARE(shown[0].text, ProxyTestWindow::kInvalidProxySettingsError());
        // Two windows, as the secure check was refused too: squid denied the CONNECT, so no
        // request reached the HTTPS service.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].text, ProxyTestWindow::kInvalidProxySettingsError());
        QVERIFY(!window.Success());
        QVERIFY(mBench.https->requests().isEmpty());
    }
}

void TestProxyTestWindow::bothFailedShowsTwoWindowsInOrder()
{
    mBench.http->setReply(kRegularPath, ScriptedReply::page(404, QByteArrayLiteral("regular page")));
    mBench.https->setReply(kSecurePath, ScriptedReply::page(404, QByteArrayLiteral("secure page")));
    ProxyTestWindow window;
    QVERIFY(runToEnd(window));
    // The second round proves that showing the errors does not use them up.
    for (int round = 0; round < 2; ++round) { // pressing again repeats both
        const QList<ShownError> shown = pressShowErrors(window);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].label, ProxyErrorWindow::LabelText(QStringLiteral("regular")));
        QCOMPARE(shown[0].text, QStringLiteral("regular page"));
        QCOMPARE(shown[1].label, ProxyErrorWindow::LabelText(QStringLiteral("secure")));
        QCOMPARE(shown[1].text, QStringLiteral("secure page"));
    }
}

void TestProxyTestWindow::timeOutEndsUnfinishedChecks_data()
{
    QTest::addColumn<bool>("regularSilent");
    QTest::addColumn<QString>("regularResult"); // empty: passed
    QTest::newRow("secure silent") << false << QString();
    // The secure check waits for the regular one to end, so a silent regular service keeps it from
    // starting, and the time-out has to finish both.
    QTest::newRow("both silent (secure never started)") << true << ProxyTestWindow::kRegularTimeout();
}

void TestProxyTestWindow::timeOutEndsUnfinishedChecks()
{
    QFETCH(bool, regularSilent);
    QFETCH(QString, regularResult);
    if (regularSilent)
        mBench.http->setReply(kRegularPath, ScriptedReply::silence());
    mBench.https->setReply(kSecurePath, ScriptedReply::silence());

    // The master time-out fires only once the silent request has reached its service: a check that is to pass
    // has passed by then, and one that is to time out has started, however slow the machine.
    ProxyTestWindow window;
    window.show();
    FakeVendorService& silent = regularSilent ? *mBench.http : *mBench.https;
    QVERIFY(silent.waitForRequests(1, kPatienceMs));
    // Starting a running timer again replaces its remaining time, so the time-out comes 300 ms
    // from now.
    window.MasterTimeout->start(300);
    QVERIFY(runToEnd(window));
    QCOMPARE(window.ovalRegular->FillColor(),
             regularResult.isEmpty() ? ProxyTestWindow::kPassedColor() : ProxyTestWindow::kFailedColor());
    QCOMPARE(window.ovalSecure->FillColor(), ProxyTestWindow::kFailedColor());
    // For a passed check the result is the page itself; for one cut off it is the time-out text.
    QCOMPARE(window.RegularResult(), regularResult.isEmpty() ? QString::fromUtf8(kGoodRegular) : regularResult);
    QCOMPARE(window.SecureResult(), ProxyTestWindow::kSecureTimeout());
    // With the regular service silent no secure request was sent, yet the secure result is still
    // its own time-out text.
    QCOMPARE(mBench.https->requests().size(), regularSilent ? 0 : 1);
    // The closed sockets' aftermath changes nothing.
    QTest::qWait(300);
    QCOMPARE(window.SecureResult(), ProxyTestWindow::kSecureTimeout());
    QVERIFY((*mDialogs)->shown.isEmpty());
}

void TestProxyTestWindow::noNetworkSendsNothing()
{
    ModNetworkPresence::setOverrideForTesting([] { return false; });
    ProxyTestWindow window;
    // The interval is shortened before the window is shown, so that the time-out runs out within
    // the test and its late effect can be looked at.
    window.MasterTimeout->setInterval(300);
    QVERIFY(runToEnd(window));
    // A missing network is reported in one message dialog and not through the error window, so the
    // Show Errors button stays hidden below.
    QCOMPARE((*mDialogs)->shown.size(), 1);
    QCOMPARE((*mDialogs)->shown[0].message.message, ProxyTestWindow::kNotConnectedToNetwork());
    QCOMPARE(window.ovalRegular->FillColor(), ProxyTestWindow::kFailedColor());
    QCOMPARE(window.ovalSecure->FillColor(), ProxyTestWindow::kFailedColor());
    QVERIFY(window.pwTesting->isHidden());
    QVERIFY(window.lblTesting->isHidden());
    // The time-out later changes nothing, and activating again starts nothing.
    QVERIFY(waitUntil([&] { return !window.MasterTimeout->isActive(); }, kPatienceMs));
    // The pending events are processed at once, so that an activation which started the checks
    // again would show in the counts below.
    window.activateWindow();
    QCoreApplication::processEvents();
    QVERIFY(window.btnShowErrors->isHidden());
    QVERIFY(window.RegularResult().isEmpty());
    QCOMPARE((*mDialogs)->shown.size(), 1);
    QVERIFY(!window.Success());
    QVERIFY(mBench.http->requests().isEmpty());
    QVERIFY(mBench.https->requests().isEmpty());
}

void TestProxyTestWindow::closingWhileRunningCutsOff()
{
    mBench.http->setReply(kRegularPath, ScriptedReply::silence());
    ProxyTestWindow window;
    window.show();
    // Without this wait the window could close before its request was under way, and nothing would
    // be cut off.
    QVERIFY(mBench.http->waitForRequests(1, kPatienceMs));
    // close() returns false when a window refuses to close, so this also shows that running checks
    // do not hold it open.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QVERIFY(!window.sktRegular->IsBusy());
    QVERIFY(!window.Success());
    mBench.reset(); // drops the silent connection: no event may follow
    // Gives a late socket event time to arrive. The result must stay empty, since a check cut off
    // by closing is neither passed nor failed, and no secure check may follow.
    QTest::qWait(300);
    QVERIFY(window.RegularResult().isEmpty());
    QVERIFY(mBench.https->requests().isEmpty());
}

QTEST_MAIN(TestProxyTestWindow)
#include "tst_proxytestwindow.moc"
