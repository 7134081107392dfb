// The contact-support dialog against the fake e-mail service over TLS: the address rule, the attachment chooser,
// what reaches the service, and the ways a request ends.
#include "base/MachineSettings.h"
#include "net/ModBase64.h"
#include "net/ModSupportRequest.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "prefs/XMLPreferences.h"
#include "shell/Strings.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/Watchdog.h"
#include "ui/support/ContactSupportWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace TestSupport;

namespace {
const QString kPath = QStringLiteral("/EmailService/Emailer.ashx");
// 64 MiB, or 67108864 bytes. The oversized-reply case demands that less than half of it leaves the
// server.
const qint64 kLargeReply = qint64(64) << 20;

// The controls that must be disabled while a request runs and enabled again after it fails. Cancel
// is among them, so a running request can't be cancelled from the dialog. A control added to the
// dialog is checked only if it is listed here too.
QList<QWidget*> inputs(ContactSupportWindow& w)
{
    return {w.tfEmailAddress, w.pupContent, w.taAdditionalInfo, w.tfAttachmentName, w.btnAttach,
            w.cbSendCopy,     w.btnOk,      w.btnCancel,        w.btnProxyTest};
}
} // namespace

// Each case opens a real dialog, works its controls and then looks at two records: the dialogs
// shown, kept by mDialogs, and the requests that reached the fake service, kept by mBench. The
// server is started once for the whole run, while init() and cleanup() renew the state around
// every data row. The _data() slots supply the rows for the slot of the same name.
class TestContactSupport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void addressRuleEnablesOk_data();
    void addressRuleEnablesOk();
    void startLocation_data();
    void startLocation();
    void attachmentChooser();
    void successIsSentWhateverTheStatus_data();
    void successIsSentWhateverTheStatus();
    void failureKeepsTheDialog_data();
    void failureKeepsTheDialog();
    void progressKeepsTheRequestAlive();
    void tricklingServerEndsInTheTimeOut();
    void unreadableAttachmentSendsNothing_data();
    void unreadableAttachmentSendsNothing();
    void invalidAddressIsNotSent();
    void specialFileIsNoAttachment_data();
    void specialFileIsNoAttachment();

private:
    QString writeFile(const QString& name, qsizetype size);
    // Sends and waits (bounded) for the request to end.
    bool sendAndWait(ContactSupportWindow& window, int ms = kPatienceMs)
    {
        window.btnOk->click();
        // This is also true when the click started no request at all, so a caller has to check the
        // messages or the recorded requests as well.
        return waitUntil([&] { return !window.IsRunning(); }, ms);
    }

    NetTestBench mBench;
    // Held by pointer because Qt Test keeps one object for the whole run, while these must be made
    // anew for each data row.
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
    std::unique_ptr<QTemporaryDir> mFiles;
};

void TestContactSupport::initTestCase()
{
    // A failure here makes Qt Test skip all the cases, so none of them runs without its server.
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    ProxyPrefsFixture::useOwnKeyring();
}

void TestContactSupport::cleanupTestCase() { mBench.stop(); }

void TestContactSupport::init()
{
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    mFiles = std::make_unique<QTemporaryDir>();
    // Cases read requests().first() or expect an empty list, so they depend on this reset. The
    // default reply is set after it, and a case that needs another one replaces it before sending.
    mBench.reset();
    mBench.https->setReply(kPath, ScriptedReply::page(200, "Success"));
    pointHostsAt(*mBench.https, mBench.http.get());
}

void TestContactSupport::cleanup()
{
    // Taken down in the reverse order of init(). mFiles is left alone, as the next init() replaces
    // it and thereby removes the old folder.
    mDialogs.reset();
    mFixture.reset();
    MachineSettings::clearOverrides();
}

QString TestContactSupport::writeFile(const QString& name, qsizetype size)
{
    const QString path = mFiles->filePath(name);
    QByteArray bytes(size, Qt::Uninitialized);
    // Because 131 is odd, the pattern runs through all 256 byte values before it repeats: 7, 138,
    // 13 and so on. An attachment therefore holds zero bytes, line ends and high bytes, which a
    // text conversion on the way would damage.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 256);
    QFile file(path);
    // qFatal() ends the program, because QVERIFY can't be used in a function that returns a value.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        qFatal("cannot write the test file");
    return path;
}

void TestContactSupport::addressRuleEnablesOk_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("valid") << QStringLiteral("a+b@x.org") << true;
    // Blanks and a tab around the address are accepted, but a blank inside it is not.
    QTest::newRow("blanks around") << QStringLiteral("  A@X.ORG \t") << true;
    QTest::newRow("blank inside") << QStringLiteral("a @x.org") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestContactSupport::addressRuleEnablesOk()
{
    QFETCH(QString, address);
    QFETCH(bool, enabled);
    {
        // First use: no stored address, copy ticked, first request type.
        ContactSupportWindow window;
        QVERIFY(window.tfEmailAddress->text().isEmpty());
        QVERIFY(!window.btnOk->isEnabled());
        QVERIFY(window.cbSendCopy->isChecked());
        QCOMPARE(window.pupContent->currentText(), ContactSupportWindow::kSupportRequest());
        window.tfEmailAddress->setText(address);
        QCOMPARE(window.btnOk->isEnabled(), enabled);
    }
    // A stored address is checked as soon as the dialog opens.
    {
        // The inner scope ends the first use of the preferences before the next window reads them.
        XMLPreferences prefs(QStringLiteral("ErrorReportingPrefs"), false, true, false);
        prefs.SetString(QStringLiteral("EmailAddress"), address);
        prefs.Save();
    }
    ContactSupportWindow window;
    QCOMPARE(window.btnOk->isEnabled(), enabled);
}

void TestContactSupport::startLocation_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("row");
    QTest::newRow("none") << QString() << 0;
    // The tag is matched without regard to case. Unknown tags, and tags whose entry isn't offered,
    // fall back to row 0.
    QTest::newRow("reportbug in any case") << QStringLiteral("ReportBug") << 1;
    QTest::newRow("calibration without that scanner") << QStringLiteral("calibration") << 0;
    QTest::newRow("unknown") << QStringLiteral("nothing") << 0;
}

void TestContactSupport::startLocation()
{
    QFETCH(QString, tag);
    QFETCH(int, row);
    ContactSupportWindow window(tag);
    // The chooser has two entries here, which is why the calibration tag finds nothing to select.
    QCOMPARE(window.pupContent->count(), 2);
    QCOMPARE(window.pupContent->currentIndex(), row);
}

void TestContactSupport::attachmentChooser()
{
    ContactSupportWindow window;
    // The two files lie on either side of the limit: exactly the maximum is accepted and one byte
    // more is refused.
    const QString exact = writeFile(QStringLiteral("exact.bin"), ModSupportRequest::kMaxAttachmentSize);
    const QString over = writeFile(QStringLiteral("over.bin"), ModSupportRequest::kMaxAttachmentSize + 1);
    (*mDialogs)->setNextFile(exact);
    window.btnAttach->click();
    QCOMPARE(window.tfAttachmentName->text(), QStringLiteral("exact.bin"));
    QVERIFY(window.tfAttachmentName->isReadOnly());

    // Too large: the message, the chooser again; cancelling it keeps the earlier file.
    (*mDialogs)->shown.clear();
    (*mDialogs)->setNextFile(over);
    window.btnAttach->click();
    // The three records are the chooser, the refusal message and the chooser once more. Only one
    // file was queued, so the second chooser ends without a choice.
    QCOMPARE((*mDialogs)->shown.size(), 3);
    QCOMPARE((*mDialogs)->shown[1].message.message, ContactSupportWindow::kPleaseSelectSmallerFile());
    QCOMPARE((*mDialogs)->shown[2].kind, Dialogs::Shown::File);
    // Attachment() holds the full path, whereas the text field shows only the file name.
    QCOMPARE(window.Attachment(), exact);
}

void TestContactSupport::successIsSentWhateverTheStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The rows vary the status and the letter case together: the word alone decides, so even a 500
    // or a 407 counts as sent when the body says success.
    QTest::newRow("200 Success") << 200 << QByteArray("Success");
    QTest::newRow("500 success") << 500 << QByteArray("success");
    QTest::newRow("407 Success") << 407 << QByteArray("SUCCESS");
}

void TestContactSupport::successIsSentWhateverTheStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    mBench.https->setReply(kPath, ScriptedReply::page(status, body));
    // The blank, the ampersand and the percent sign in the name would come out changed if the form
    // encoding were wrong. The size is the largest one allowed, so the biggest permitted upload is
    // covered too.
    const QString attached = writeFile(QStringLiteral("notes & 100%.txt"), ModSupportRequest::kMaxAttachmentSize);
    {
        ContactSupportWindow window(QStringLiteral("reportbug"));
        window.show();
        window.tfEmailAddress->setText(QStringLiteral("  a+b@x.org "));
        window.taAdditionalInfo->setPlainText(QStringLiteral("  50% & more = less\nnext  "));
        window.cbSendCopy->setChecked(false);
        (*mDialogs)->setNextFile(attached);
        window.btnAttach->click();
        window.btnOk->click();
        // The click returns while the request is still under way. The checks down to the refused
        // close rely on this, as no events are run between them.
        QVERIFY(window.IsRunning());
        for (QWidget* control : inputs(window))
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        window.close(); // refused while sending
        QVERIFY(window.isVisible());
        // Waits for the dialog to hide and not for IsRunning(), because the result and the last
        // message are read right afterwards.
        QVERIFY(waitUntil([&] { return !window.isVisible(); }, kPatienceMs));
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE((*mDialogs)->shown.last().message.message, ContactSupportWindow::kMessageSent());
    }
    const RecordedRequest request = mBench.https->requests().first();
    QCOMPARE(request.formValue(QStringLiteral("from")), QStringLiteral("a+b@x.org"));
    QCOMPARE(request.formValue(QStringLiteral("subject")), QStringLiteral("Tessaline Bug Report"));
    QCOMPARE(request.formValue(QStringLiteral("sendCopy")), QStringLiteral("False"));
    const QString sent = request.formValue(QStringLiteral("body"));
    // The outer blanks of the text are gone while its inner line feed stays: "  50% & more =
    // less\nnext  " arrives as "50% & more = less\nnext".
    QVERIFY(sent.startsWith(QStringLiteral("Support request from: a+b@x.org\r\n\r\n\r\n\r\n50% & more = less\nnext\r\n\r\n")));
    QVERIFY(sent.endsWith(QStringLiteral("\r\n")));
    // Every line end is CR LF but the one inside the user's own text.
    QString bare = sent;
    // With the CR LF pairs removed, the one line feed left is the one between "less" and "next". A
    // header line ended by a bare line feed would raise the count to 2.
    bare.remove(QStringLiteral("\r\n"));
    QCOMPARE(bare.count(QLatin1Char('\n')), 1);
    QCOMPARE(request.formValue(QStringLiteral("attachmentName")), QStringLiteral("notes & 100%.txt"));
    QFile file(attached);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A text that can't be decoded becomes an empty array, which can't equal the file's contents,
    // so the comparison fails as it should.
    QCOMPARE(ModBase64::DecodeStrict(request.formValue(QStringLiteral("attachmentContents")).toLatin1())
                 .value_or(QByteArray()),
             file.readAll());

    // The next opening shows what was stored.
    ContactSupportWindow next;
    // The address was stored without the blanks typed around it.
    QCOMPARE(next.tfEmailAddress->text(), QStringLiteral("a+b@x.org"));
    QVERIFY(!next.cbSendCopy->isChecked());
    QVERIFY(next.btnOk->isEnabled());
}

void TestContactSupport::failureKeepsTheDialog_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("500 Failure") << QStringLiteral("500") << ContactSupportWindow::kMessageFailed();
    // The reply must be the word and nothing else: with a line end after it, the same word counts
    // as a failure.
    QTest::newRow("Success with a line end") << QStringLiteral("success+crlf") << ContactSupportWindow::kMessageFailed();
    QTest::newRow("407 refusal") << QStringLiteral("407") << Strings::Errors::kProxyAuthenticationError();
    QTest::newRow("connection refused") << QStringLiteral("refused") << ContactSupportWindow::kMessageFailed();
    QTest::newRow("silent server") << QStringLiteral("silent") << ContactSupportWindow::kTimeoutError();
    QTest::newRow("reply past its limit") << QStringLiteral("large") << ContactSupportWindow::kMessageFailed();
}

void TestContactSupport::failureKeepsTheDialog()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    // Declared outside the branch that uses it so that it lives until the request has ended.
    const ClosedPort closed;
    if (situation == QLatin1String("500"))
        mBench.https->setReply(kPath, ScriptedReply::page(500, "Failure"));
    else if (situation == QLatin1String("success+crlf"))
        mBench.https->setReply(kPath, ScriptedReply::page(200, "Success\r\n"));
    else if (situation == QLatin1String("407"))
        mBench.https->setReply(kPath, ScriptedReply::page(407, "<html>denied</html>"));
    else if (situation == QLatin1String("silent"))
        mBench.https->setReply(kPath, ScriptedReply::silence());
    else if (situation == QLatin1String("large"))
        mBench.https->setReply(kPath, ScriptedReply::large("Success", kLargeReply));
    else if (situation == QLatin1String("refused")) {
        QVERIFY(closed.port() != 0);
        // Has to come before the request is sent. cleanup() clears the override again, so the next
        // row reaches the fake service.
        MachineSettings::setOverride(QStringLiteral("WebServicesHost"), closed.hostAndPort());
    }

    ContactSupportWindow window;
    window.show();
    // Only the case that waits for the silence timer shortens it; every other case ends on its own outcome,
    // however long a busy machine takes to get there.
    if (situation == QLatin1String("silent"))
        window.TimeoutTimer->setInterval(700);
    window.tfEmailAddress->setText(QStringLiteral("someone@example.org"));
    window.taAdditionalInfo->setPlainText(QStringLiteral("kept"));
    QVERIFY(sendAndWait(window));
    // The silent row waits 1000 ms, longer than its 700 ms timer, so a timer left running would
    // fire again and add a second message.
    QTest::qWait(situation == QLatin1String("silent") ? 1000 : 200); // a second message would come now
    QCOMPARE((*mDialogs)->shown.size(), 1);
    QCOMPARE((*mDialogs)->shown[0].message.message, message);
    QVERIFY(window.isVisible());
    for (QWidget* control : inputs(window))
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QCOMPARE(window.taAdditionalInfo->toPlainText(), QStringLiteral("kept"));
    // The dialog and its socket must both be idle, or the user could not try again.
    QVERIFY(!window.emailSocket->IsBusy());
    // A reply larger than any answer of the service is cut off as it arrives, not read whole.
    QVERIFY(mBench.https->generatedBytesSent() < kLargeReply / 2);
    // A null override cursor means that no busy cursor was left behind.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Nothing was stored.
    ContactSupportWindow next;
    QVERIFY(next.tfEmailAddress->text().isEmpty());
}

void TestContactSupport::progressKeepsTheRequestAlive()
{
    // The reply trickles in for longer than the silence timer, a byte every 350 ms against a timer shortened to
    // 2 s: each piece restarts it. The timer is shortened only as far as the reply's seven bytes allow, so that a
    // busy machine that delays a piece still has several times the gap to deliver it.
    mBench.https->setReply(kPath, ScriptedReply::slow("Success", 350, 1));
    ContactSupportWindow window;
    window.show();
    window.TimeoutTimer->setInterval(2000);
    window.tfEmailAddress->setText(QStringLiteral("someone@example.org"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sendAndWait(window));
    // Proves that the timer was restarted: had the whole reply arrived within one interval, the
    // case would pass without testing anything.
    QVERIFY2(clock.elapsed() > window.TimeoutTimer->interval(), "the reply came within one silence");
    QCOMPARE((*mDialogs)->shown.size(), 1);
    QCOMPARE((*mDialogs)->shown[0].message.message, ContactSupportWindow::kMessageSent());
}

void TestContactSupport::tricklingServerEndsInTheTimeOut()
{
    // One byte of an endless reply every 150 ms keeps restarting the 60 s silence timer; the request's total
    // limit still ends it, with the time-out message. Only the total limit, which this case waits for, is
    // shortened: the silence timer keeps its length, so it cannot be what ended the request.
    mBench.https->setReply(kPath, ScriptedReply::slow(QByteArray(1000, 'S'), 150, 1));
    ContactSupportWindow window;
    window.show();
    // A limit exists, long enough for a large attachment on a slow line; shortened here.
    QVERIFY(window.emailSocket->TotalTimeout() >= 5 * 60 * 1000);
    window.emailSocket->SetTotalTimeout(2500);
    // At 60 s or more, this timer can't fire within the 30 s wait, which leaves the total limit as
    // the cause of the time-out.
    QVERIFY(window.TimeoutTimer->interval() >= 60000);
    window.tfEmailAddress->setText(QStringLiteral("someone@example.org"));
    QVERIFY(sendAndWait(window));
    QTest::qWait(500); // a second message would come now
    QCOMPARE((*mDialogs)->shown.size(), 1);
    QCOMPARE((*mDialogs)->shown[0].message.message, ContactSupportWindow::kTimeoutError());
    for (QWidget* control : inputs(window))
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!window.emailSocket->IsBusy());
    // Cancel works again once the request is over.
    window.btnCancel->click();
    QVERIFY(!window.isVisible());
}

void TestContactSupport::unreadableAttachmentSendsNothing_data()
{
    QTest::addColumn<bool>("grows");
    QTest::addColumn<QString>("message");
    QTest::newRow("deleted after it was chosen") << false << ContactSupportWindow::kAttachmentError();
    QTest::newRow("grown past the limit") << true << ContactSupportWindow::kPleaseSelectSmallerFile();
}

void TestContactSupport::unreadableAttachmentSendsNothing()
{
    QFETCH(bool, grows);
    QFETCH(QString, message);
    // The file is small and valid when chosen, so it passes the chooser's checks; what follows
    // tests the second check, made on sending.
    const QString path = writeFile(QStringLiteral("log.txt"), 1000);
    ContactSupportWindow window;
    window.show();
    window.tfEmailAddress->setText(QStringLiteral("someone@example.org"));
    (*mDialogs)->setNextFile(path);
    window.btnAttach->click();
    // Writing under the same name replaces the file, so the path held by the window now leads to
    // one that is a byte too large.
    if (grows)
        writeFile(QStringLiteral("log.txt"), ModSupportRequest::kMaxAttachmentSize + 1);
    else
        QVERIFY(QFile::remove(path));
    window.btnOk->click();
    // No events are run after the click, so the refusal must come from the click itself, before a
    // request starts.
    QVERIFY(!window.IsRunning());
    QCOMPARE((*mDialogs)->shown.last().message.message, message);
    // The refused file is dropped from the dialog, which is what lets the next OK go through
    // without it.
    QVERIFY(window.tfAttachmentName->text().isEmpty());
    // Gives a request sent by mistake time to arrive; an empty list straight after the click would
    // prove little.
    QTest::qWait(200);
    QVERIFY(mBench.https->requests().isEmpty());

    // The next OK sends without the file.
    QVERIFY(sendAndWait(window));
    QCOMPARE(mBench.https->requests().size(), 1);
    QVERIFY(!mBench.https->requests().first().formValue(QStringLiteral("attachmentName")).size());
    QCOMPARE(mBench.https->requests().first().formFields().size(), 5);
}

void TestContactSupport::invalidAddressIsNotSent()
{
    ContactSupportWindow window;
    window.tfEmailAddress->setText(QStringLiteral("someone@example"));
    QVERIFY(!window.btnOk->isEnabled());
    // Called directly because a disabled button ignores clicks. The sending code has to check the
    // address itself and not rely on the button.
    window.SendMessage();
    QVERIFY(!window.IsRunning());
    QTest::qWait(200);
    QVERIFY(mBench.https->requests().isEmpty());
}

void TestContactSupport::specialFileIsNoAttachment_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atSend"); // false: chosen as it is; true: a regular file replaced after it was chosen
    QTest::newRow("named pipe chosen") << QStringLiteral("fifo") << false;
    QTest::newRow("endless device chosen") << QStringLiteral("/dev/zero") << false;
    QTest::newRow("named pipe in the chosen file's place") << QStringLiteral("fifo") << true;
}

void TestContactSupport::specialFileIsNoAttachment()
{
    QFETCH(QString, kind);
    QFETCH(bool, atSend);
    const QString pipe = mFiles->filePath(QStringLiteral("pipe"));
    // Any kind other than "fifo" is itself the path, as with /dev/zero.
    const QString path = kind == QLatin1String("fifo") ? pipe : kind;
    if (atSend)
        writeFile(QStringLiteral("pipe"), 100);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // An open of a pipe without a writer would hold the window for good.
    const Watchdog bound(2 * kPatienceMs / 1000, "a special file as the attachment");
    ContactSupportWindow window;
    window.show();
    window.tfEmailAddress->setText(QStringLiteral("someone@example.org"));
    (*mDialogs)->setNextFile(path);
    window.btnAttach->click();
    if (!atSend) {
        // Refused at once, and the chooser comes back (cancelled here).
        QCOMPARE((*mDialogs)->shown.size(), 3);
        QCOMPARE((*mDialogs)->shown[1].message.message, ContactSupportWindow::kAttachmentError());
        QCOMPARE((*mDialogs)->shown[2].kind, Dialogs::Shown::File);
        QVERIFY(window.Attachment().isEmpty());
        QVERIFY(window.tfAttachmentName->text().isEmpty());
        return;
    }
    QCOMPARE(window.Attachment(), pipe);
    // mkfifo() fails when the name is taken, so the regular file has to go first. The window still
    // holds the same path, which now leads to a pipe.
    QVERIFY(QFile::remove(pipe));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    window.btnOk->click();
    // The type of the file is checked again on sending, and the refusal comes before any request
    // starts.
    QVERIFY(!window.IsRunning());
    QCOMPARE((*mDialogs)->shown.last().message.message, ContactSupportWindow::kAttachmentError());
    QVERIFY(window.Attachment().isEmpty());
    QTest::qWait(200);
    QVERIFY(mBench.https->requests().isEmpty());
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestContactSupport)
#include "tst_contactsupport.moc"
