// The update check as the user meets it: the update available window's texts and buttons under both kinds of
// parent, and the main window's part (its three outcomes, the Check for Update item, the automatic check on the
// first activation) against the fake update service over TLS.
#include "tests/ui/tst_window_fixture.h"

#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "net/IUpdateable.h"
#include "net/UpdateThread.h"
#include "platform/gui/UrlOpener.h"
#include "shell/MenuBar1.h"
#include "tests/support/NetTestBench.h"
#include "ui/update/UpdateAvailableWindow.h"

#include <QAction>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace {

const QString kUrl = u"https://www.korvath.example/download?v=1.10"_s;

// A window that takes the outcome itself, as the main window does.
class UpdateableWidget : public QWidget, public IUpdateable {
public:
    void NoUpdateAvailable(bool) override {}
    void UpdateAvailable(const QString&, const QString&, const QString&, const QString&, const QString&) override {}
    void UpdateError(const Dialogs::MessageBox&, bool) override {}
};

// Records the addresses the program asks the desktop to open; answers with accept (non-web ones are refused
// before they get here).
struct RecordingOpener {
    // Filled in call order, and also when accept is false, so a refused address still counts as
    // one attempt.
    QList<QUrl> opened;
    bool accept = true;
    // The handler captures this and reads accept at each call, so a test may change the answer
    // after construction. The object must stay where it is while the handler is installed.
    RecordingOpener()
    {
        UrlOpener::setHandler([this](const QUrl& url) {
            opened.append(url);
            return accept;
        });
    }
    // Takes the handler out again, because it would otherwise point to a recorder that no longer
    // exists.
    ~RecordingOpener() { UrlOpener::setHandler(nullptr); }
};

// Looks for an entry whose whole text equals the message, not one that merely contains it. The
// list is kept in a local so that both iterators belong to the same one.
bool logHas(const QString& message)
{
    const QList<DebugLogItem> log = ModDebugLog::GetLog();
    return std::any_of(log.cbegin(), log.cend(), [&](const DebugLogItem& item) { return item.Message() == message; });
}

// Presses a button of the next update window once it is shown modally.
void answerUpdateWindow(const char* buttonName)
{
    // Call this before the code that opens the window: the zero timer fires in the event loop that
    // the modal window runs, when the caller is already blocked. The lambda keeps just the
    // pointer, so the characters behind buttonName must live until then.
    QTimer::singleShot(0, [buttonName] {
        auto* window = qobject_cast<UpdateAvailableWindow*>(QApplication::activeModalWidget());
        // Another modal window is closed so that the blocked caller can return and the test can
        // fail on its own checks instead of hanging.
        if (!window) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        // The lookup goes by objectName, so buttonName must be the object name of a push button
        // inside the window; the result is used without a check.
        window->findChild<QPushButton*>(QLatin1StringView(buttonName))->click();
    });
}

} // namespace

class TestUpdateWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void windowShowsTheTextsAsGiven_data();
    void windowShowsTheTextsAsGiven();
    void downloadUnderAnUpdateableParentHandsTheChoiceBack_data();
    void downloadUnderAnUpdateableParentHandsTheChoiceBack();
    void downloadUnderAnotherParentOpensThePageAndStays();
    void otherWaysOutLeaveShouldQuitFalse_data();
    void otherWaysOutLeaveShouldQuitFalse();

    void mainWindowNegativeOutcomes_data();
    void mainWindowNegativeOutcomes();
    void mainWindowUpdateAvailable_data();
    void mainWindowUpdateAvailable();
    void menuItemAndFirstActivationCheck();

private:
    // One bench serves the whole run: started in initTestCase(), reset after every test function
    // or data row, stopped at the end.
    NetTestBench mBench;
};

// When this check fails, QtTest skips the test functions, and the bench's own error text says why.
void TestUpdateWindows::initTestCase() { QVERIFY2(mBench.start(), qPrintable(mBench.errorText())); }

void TestUpdateWindows::cleanupTestCase()
{
    UpdateThread::SetRunningVersionForTesting(QString());
    mBench.stop();
}

// Running checks are stopped before the bench is reset, so that a late request cannot end up among
// those of the next test. kPatienceMs limits the wait.
void TestUpdateWindows::cleanup()
{
    QVERIFY(UpdateChecker::StopAll(kPatienceMs));
    mBench.reset();
}

// The window puts the name into the title and the notice, and the date into the new version line.
// The rows spell out the results in full, including the odd ones when a part is empty.
void TestUpdateWindows::windowShowsTheTextsAsGiven_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("newVersion");
    QTest::addColumn<QString>("notice");

    QTest::newRow("usual") << u"Tessaline"_s << u"11/30/2026"_s << u"An update is available for Tessaline."_s
                           << u"1.10 (released 11/30/2026)"_s
                           << u"Note: Going to the download page will close Tessaline."_s;
    // An empty date does not drop the bracket: "1.10 (released " is followed directly by ")".
    QTest::newRow("no date") << u"Tessaline"_s << QString() << u"An update is available for Tessaline."_s
                             << u"1.10 (released )"_s << u"Note: Going to the download page will close Tessaline."_s;
    // The date goes in untrimmed, so " 2026 " gives two spaces after "released" and one before the
    // bracket. The empty name likewise leaves "for ." in the title.
    QTest::newRow("no name") << QString() << u" 2026 "_s << u"An update is available for ."_s
                             << u"1.10 (released  2026 )"_s << u"Note: Going to the download page will close ."_s;
    QTest::newRow("markup from the service stays text")
        << u"Tessaline"_s << u"<b>soon</b>"_s << u"An update is available for Tessaline."_s
        << u"1.10 (released <b>soon</b>)"_s << u"Note: Going to the download page will close Tessaline."_s;
}

void TestUpdateWindows::windowShowsTheTextsAsGiven()
{
    QFETCH(QString, appName);
    QFETCH(QString, date);
    QFETCH(QString, title);
    QFETCH(QString, newVersion);
    QFETCH(QString, notice);

    // The new version and its date come before the running version, so 1.10 must show up in
    // txtNewVersion and 1.9 in txtOldVersion.
    UpdateAvailableWindow w(appName, u"1.10"_s, date, u"1.9"_s, kUrl);
    QCOMPARE(w.windowTitle(), u"Update Available"_s);
    QCOMPARE(w.txtTitle->text(), title);
    QCOMPARE(w.txtNewVersion->text(), newVersion);
    QCOMPARE(w.txtOldVersion->text(), u"1.9"_s);
    QCOMPARE(w.txtNotice->text(), notice);
    QCOMPARE(w.StaticText2->text(), u"Your version:"_s);
    QCOMPARE(w.StaticText3->text(), u"New version:"_s);
    // A QLabel left on its automatic format would render text that looks like markup. Going
    // through the labels found in the window also covers ones added later.
    for (QLabel* label : w.findChildren<QLabel*>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(w.btnDownload->text(), u"Go to download page"_s);
    QCOMPARE(w.btnSkip->text(), u"Not right now"_s);
    QVERIFY(w.btnDownload->isDefault());
    QCOMPARE(w.btnDownload->height(), 20);
    QCOMPARE(w.size(), QSize(464, 189));
    QVERIFY(!w.ShouldQuit());
}

void TestUpdateWindows::downloadUnderAnUpdateableParentHandsTheChoiceBack_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("address") << kUrl;
    // The choice is handed back even without an address, as the window itself opens nothing in
    // this case.
    QTest::newRow("empty address") << QString();
}

void TestUpdateWindows::downloadUnderAnUpdateableParentHandsTheChoiceBack()
{
    QFETCH(QString, url);
    RecordingOpener opener;
    UpdateableWidget parent;
    // Declared after its parent on purpose: locals are destroyed in reverse order, so the window
    // is gone before the parent would try to delete it as a child.
    UpdateAvailableWindow w(u"Tessaline"_s, u"1.10"_s, QString(), u"1.9"_s, url, &parent);
    // Shown without exec(), so the test keeps control and can click the button directly.
    w.show();
    QTest::mouseClick(w.btnDownload, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(w.ShouldQuit());
    QCOMPARE(w.URLToShow(), url);
    // The parent opens the page, not the dialog.
    QVERIFY(opener.opened.isEmpty());
}

void TestUpdateWindows::downloadUnderAnotherParentOpensThePageAndStays()
{
    Dialogs::ScopedRecordingDialogs dialogs;
    RecordingOpener opener;
    // A plain QWidget does not implement IUpdateable, so there is nobody to hand the choice to and
    // the window opens the page itself.
    QWidget parent;
    UpdateAvailableWindow w(u"Tessaline"_s, u"1.10"_s, QString(), u"1.9"_s, kUrl, &parent);
    w.show();
    QTest::mouseClick(w.btnDownload, Qt::LeftButton);
    // The second click shows that the button still works after the first: both add the address to
    // the list.
    QTest::mouseClick(w.btnDownload, Qt::LeftButton);
    QVERIFY(w.isVisible());
    QCOMPARE(opener.opened, QList<QUrl>({QUrl(kUrl), QUrl(kUrl)}));
    QVERIFY(!w.ShouldQuit());
    QVERIFY(dialogs->shown.isEmpty());

    // An address that is not a web page is never handed to the desktop; the user is told.
    UpdateAvailableWindow bad(u"Tessaline"_s, u"1.10"_s, QString(), u"1.9"_s, u"file:///etc/passwd"_s, &parent);
    bad.show();
    QTest::mouseClick(bad.btnDownload, Qt::LeftButton);
    // Still the two addresses from the earlier window, so this one never reached the opener; the
    // single message is the first of the test.
    QCOMPARE(opener.opened.size(), 2);
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY(bad.isVisible());

    // Leaving by this button after two downloads still must not ask for the program to quit.
    QTest::mouseClick(w.btnSkip, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.ShouldQuit());
}

void TestUpdateWindows::otherWaysOutLeaveShouldQuitFalse_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Not right now") << u"skip"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("close box") << u"close"_s;
}

void TestUpdateWindows::otherWaysOutLeaveShouldQuitFalse()
{
    QFETCH(QString, way);
    UpdateableWidget parent;
    UpdateAvailableWindow w(u"Tessaline"_s, u"1.10"_s, QString(), u"1.9"_s, kUrl, &parent);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // All three ways have to end alike: window hidden, no wish to quit and no address for the
    // parent to pick up. The last branch stands for the "close" row.
    if (way == u"skip"_s)
        QTest::mouseClick(w.btnSkip, Qt::LeftButton);
    else if (way == u"escape"_s)
        QTest::keyClick(&w, Qt::Key_Escape);
    else
        w.close();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.ShouldQuit());
    QVERIFY(w.URLToShow().isEmpty());
}

// The silent flag is what sets an automatic check apart from a manual one here: the outcome is the
// same, but the user must not be disturbed.
void TestUpdateWindows::mainWindowNegativeOutcomes_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("silent");
    QTest::newRow("no update, manual") << u"NoUpdateAvailable"_s << false;
    QTest::newRow("no update, automatic") << u"NoUpdateAvailable"_s << true;
    QTest::newRow("error, manual") << u"UpdateError"_s << false;
    QTest::newRow("error, automatic") << u"UpdateError"_s << true;
}

void TestUpdateWindows::mainWindowNegativeOutcomes()
{
    QFETCH(QString, outcome);
    QFETCH(bool, silent);
    WindowTest::Fixture f;
    TessalineWindow& w = f.open();
    // Needed for the UpdateError() rows; NoUpdateAvailable() gets just the flag and brings its own
    // text.
    Dialogs::MessageBox box;
    box.title = u"Error"_s;
    box.message = u"Unable to connect to update server.  Check your Internet connection and try again."_s;
    box.icon = Dialogs::Icon::Caution;

    if (outcome == u"NoUpdateAvailable"_s)
        w.NoUpdateAvailable(silent);
    else
        w.UpdateError(box, silent);

    // The outcome is logged under its own name in silent rows too, while the dialog count goes
    // from 1 to 0.
    QVERIFY(logHas(outcome));
    QCOMPARE(f.dialogs().shown.size(), silent ? 0 : 1);
    if (!silent && outcome == u"NoUpdateAvailable"_s)
        QCOMPARE(f.dialogs().shown.first().message.message, TessalineWindow::kRunningLatestVersion());
    if (!silent && outcome == u"UpdateError"_s) {
        QCOMPARE(f.dialogs().shown.first().message.title, box.title);
        QCOMPARE(f.dialogs().shown.first().message.message, box.message);
        // Application-modal: not attached to the main window.
        QCOMPARE(f.dialogs().shown.first().parent, nullptr);
    }
}

// Quitting takes both the download button and a page that really opened. In the first row
// pageOpens plays no part, since skipping opens nothing.
void TestUpdateWindows::mainWindowUpdateAvailable_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("pageOpens");
    QTest::addColumn<bool>("quits");

    QTest::newRow("Not right now") << u"btnSkip"_s << true << false;
    QTest::newRow("download page opens") << u"btnDownload"_s << true << true;
    QTest::newRow("download page does not open") << u"btnDownload"_s << false << false;
}

void TestUpdateWindows::mainWindowUpdateAvailable()
{
    QFETCH(QString, button);
    QFETCH(bool, pageOpens);
    QFETCH(bool, quits);
    WindowTest::Fixture f;
    RecordingOpener opener;
    // Decides how the desktop answers; the handler reads it when the address arrives, not when it
    // was installed.
    opener.accept = pageOpens;
    TessalineWindow& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Kept in a local because answerUpdateWindow() stores the bare pointer until its timer fires
    // inside UpdateAvailable().
    const QByteArray name = button.toLatin1();

    // The answer has to be queued first: the next call does not return until the update window is
    // closed.
    answerUpdateWindow(name.constData());
    w.UpdateAvailable(u"Tessaline"_s, u"1.10"_s, u"11/30/2026"_s, u"1.9"_s, kUrl);

    QVERIFY(logHas(u"UpdateAvailable"_s));
    // Counts attempts, so the row whose page does not open also expects 1.
    QCOMPARE(opener.opened.size(), button == u"btnDownload"_s ? 1 : 0);
    // Quitting goes through File > Quit, which closes the window (its close event saves its state).
    QCOMPARE(w.isVisible(), !quits);
    // With the page not opened the program stays up, and its message carries the address in the
    // explanation.
    if (button == u"btnDownload"_s && !pageOpens) {
        QCOMPARE(f.dialogs().shown.size(), 1);
        QCOMPARE(f.dialogs().shown.first().message.explanation, kUrl);
    }
    // The close event stored the window's place.
    XMLPreferences tsl(u"TSL"_s, false, false, false);
    // A width that was never stored reads as the fallback -1, so the comparison is false just
    // where the window was not closed.
    QCOMPARE(tsl.GetInteger(u"WindowWidth"_s, -1) > 0, quits);
}

void TestUpdateWindows::menuItemAndFirstActivationCheck()
{
    WindowTest::Fixture f;
    pointHostsAt(*mBench.https);
    // A 0.x build: the once-a-day rule does not hold the automatic check back after the manual one.
    UpdateThread::SetRunningVersionForTesting(u"0.9"_s);
    // The service names 0.9, the same version as the running one, so both checks end in "no
    // update" and differ in whether the user hears of it.
    mBench.https->setReply(u"/UpdateCheck/CheckForUpdate.ashx"_s,
                           ScriptedReply::page(200, "<updatePackage><currentVersion>0.9</currentVersion>"
                                                    "</updatePackage>"));
    TessalineWindow& w = f.open();

    QAction* item = MenuBar1::shared()->item(u"CheckForUpdateMenuItem"_s);
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    item->trigger();
    // Waits for both the end of the thread and the message, since neither one alone shows that the
    // outcome has reached the window.
    QVERIFY(waitUntil([&] { return !UpdateThread::IsRunning() && !f.dialogs().shown.isEmpty(); }, kPatienceMs));
    // The manual request has to stand alone here, before the window is activated, so that the next
    // one can be put down to the activation.
    QCOMPARE(mBench.https->requests().size(), 1);
    QCOMPARE(mBench.https->requests().first().formValue(u"RequestType"_s), u"ManualUpdateCheck"_s);
    QCOMPARE(f.dialogs().shown.first().message.message, TessalineWindow::kRunningLatestVersion());

    // The first activation starts the automatic check; later ones start none.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The bench counts from the start of the test: the manual request plus the automatic one make
    // 2.
    QVERIFY(mBench.https->waitForRequests(2, kPatienceMs));
    QVERIFY(waitUntil([] { return !UpdateThread::IsRunning(); }, kPatienceMs));
    QCOMPARE(mBench.https->requests().at(1).formValue(u"RequestType"_s), u"AutoUpdateCheck"_s);
    // Still the one message of the manual check, as the automatic one reports "no update"
    // silently.
    QCOMPARE(f.dialogs().shown.size(), 1);

    // A second window must take the activation away, otherwise activating w again would change
    // nothing and prove nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A request that should not come cannot be waited for, so a stray check gets 300 ms to show
    // itself before the count is compared.
    QTest::qWait(300);
    QCOMPARE(mBench.https->requests().size(), 2);
}

QTEST_MAIN(TestUpdateWindows)
#include "tst_updatewindows.moc"
