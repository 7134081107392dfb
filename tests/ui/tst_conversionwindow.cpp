// The master standards list conversion dialog against the fake conversion service over TLS (and a real squid for a
// refused proxy), importing into a private standards store.
#include "net/ModBase64.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "shell/StoreAction.h"
#include "shell/Strings.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_Xml.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/SquidProxy.h"
#include "tests/support/StandardsFixture.h"
#include "tests/support/Watchdog.h"
#include "ui/support/ProgressWheel.h"
#include "ui/update/MasterStandardsConversionWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QtTest>

#include <sys/stat.h>

using namespace TestSupport;

namespace {
// Path under which the tests script the fake HTTPS server's answer. It has to match the path the
// window posts to, or the scripted reply would not be the one served.
const QString kPath = QStringLiteral("/SK3Converter/StandardsConverter.ashx");
// Comparisons with this ID are exact, so the window and the store must hand it back in this
// upper-case spelling. With 36 characters it is well above the 10-character minimum that the short
// Set ID row below runs into.
const QString kSetId = QStringLiteral("6A0C2F6E-3D1B-4B8A-9C55-0E4F1A2B3C4D");
// Squid is started with this pair. The refused-proxy row sends the same user with another
// password, so the password alone causes the 407.
const QString kUser = QStringLiteral("proxyuser");
const QString kPassword = QStringLiteral("proxy pass");

// The set the service sends back; padding lengthens its one standard's content.
QByteArray setDocument(qsizetype padding = 0)
{
    // The ID goes into both the set's attribute and the standard's setId element, so the two
    // agree. Other tests edit this text by exact match (the name attribute, "Read &amp; write",
    // the opening tag of X1, the closing standards tag), so a change of wording here has to be
    // carried over to them.
    return QStringLiteral(
               "<customStandards name=\"Converted\" setId=\"%1\" lastUpdated=\"2020-05-06 07:08:09\" "
               "allowCustomNumbering=\"False\"><levels><level number=\"1\" numberFormat=\"Numeric\"></level>"
               "</levels><standards><standard id=\"X1\"><setId>%1</setId><parentId/><groupId>X1</groupId>"
               "<level>1</level><headingId>1</headingId><title>1.</title><content>Read &amp; write%2</content>"
               "<lastUpdated>2020-05-06 07:08:10</lastUpdated><prefix/><number>1.</number></standard>"
               "</standards></customStandards>")
        .arg(kSetId, QString(padding, u'.'))
        .toUtf8();
}

// The IDs of the sets stored, as the main window would list them.
QStringList storedSetIds()
{
    // Read afresh from the database on each call. Comparing two results as lists therefore shows
    // an added or removed set, and a changed order as well.
    QStringList ids;
    for (const auto& set : ModStandardsDb::Listing::ListedSets(*ModStandardsDb::GetStandardsDatabase()))
        ids << set.setId;
    return ids;
}

// The payload goes in exactly as given, neither encoded nor escaped. Callers with a proper set
// encode it with ModBase64::EncodeLines first, while the failure rows use this to pass text that
// is not valid Base64.
QByteArray reply(const QByteArray& status, const QByteArray& payload)
{
    return "<?xml version=\"1.0\"?><conversionResult><status>" + status + "</status><set>" + payload
           + "</set></conversionResult>";
}
} // namespace

// Each test scripts a reply on the fake server, picks a file through chooseFile, clicks OK and
// waits on the window's state. It then checks three things: the window, the standards store and
// the recorded dialogs. The file chooser is recorded too, so entry 0 of the shown list is the
// chooser and messages start at entry 1. The server and the proxy run for the whole program, while
// the store, preferences, dialogs and files are made anew for every test and every data row.
class TestConversionWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void choosingAFile();
    void successImportsTheSet();
    void failureGivesOneMessageAndNoSet_data();
    void failureGivesOneMessageAndNoSet();
    void cancelEndsTheRequest();
    void newConversionDoesNotWaitForAnOldReply();
    void fileThatCannotBeSent_data();
    void fileThatCannotBeSent();
    void storedSetIsReplacedOnlyWhenTheUserAgrees_data();
    void storedSetIsReplacedOnlyWhenTheUserAgrees();
    void replyWhileTheFileIsHeldElsewhere();
    void setTheWindowCouldNotShowAsItCame_data();
    void setTheWindowCouldNotShowAsItCame();

private:
    // A .bin of the given size in the test's folder, chosen through the dialog's file button.
    QByteArray chooseFile(MasterStandardsConversionWindow& window, qsizetype size);
    // True only says that no conversion is running any more, whatever its outcome; false means the
    // time ran out. It polls the window's own flag, so it also returns when a file was refused
    // before any request was made.
    bool waitUntilIdle(MasterStandardsConversionWindow& window, int ms)
    {
        return waitUntil([&] { return !window.IsConverting(); }, ms);
    }

    NetTestBench mBench;
    SquidProxy mSquid;
    // Held by pointer so that init() can build new ones for each row and cleanup() can choose the
    // order in which they go.
    std::unique_ptr<ScopedStandardsStore> mStore;
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
    std::unique_ptr<QTemporaryDir> mFiles;
};

// A failed check here stops Qt Test from running any of the test functions, so a missing squid
// shows up as one clear error instead of a failure in each test.
void TestConversionWindow::initTestCase()
{
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    QVERIFY2(mSquid.start(kUser, kPassword), qPrintable(mSquid.errorText()));
    ProxyPrefsFixture::useOwnKeyring();
}

void TestConversionWindow::cleanupTestCase()
{
    mSquid.stop();
    mBench.stop();
}

// The private store is set up before the database is opened in the last line, so that the tests do
// not work on the user's own standards. If that last check fails, Qt Test skips the test function
// for this row.
void TestConversionWindow::init()
{
    mStore = std::make_unique<ScopedStandardsStore>();
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    mFiles = std::make_unique<QTemporaryDir>();
    // Tests look at the request list from its start, with first() or isEmpty(), so requests from
    // the row before must not be left in it.
    mBench.reset();
    pointHostsAt(*mBench.https, mBench.http.get());
    QVERIFY(ModStandardsDb::GetStandardsDatabase());
}

// Qt Test calls this after a failed test as well, so no test has to tidy up on its early returns.
// The test's window is a local variable and is gone by now; the helpers then go in the reverse
// order of their creation. The temporary folder stays until the next init() replaces it.
void TestConversionWindow::cleanup()
{
    mDialogs.reset();
    mFixture.reset();
    mStore.reset();
    MachineSettings::clearOverrides();
}

QByteArray TestConversionWindow::chooseFile(MasterStandardsConversionWindow& window, qsizetype size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. Values run
    // from 0 to 255, which puts zero bytes and line ends into the file and shows up any handling
    // of it as text.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    const QString path = mFiles->filePath(QStringLiteral("master list.bin"));
    QFile file(path);
    // QVERIFY cannot be used here: it leaves the function with a plain return, and this one
    // returns a value.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        qFatal("cannot write the test file");
    // Closing writes out what QFile still buffers, so the window sees the full size when it checks
    // the file.
    file.close();
    (*mDialogs)->setNextFile(path);
    // The click runs the window's handler before it returns, and the recorded chooser answers with
    // the path set just above. The choice is therefore complete when this function returns.
    window.btnSelectFile->click();
    return bytes;
}

// No reply is scripted, because OK is only checked for being enabled and is not clicked.
void TestConversionWindow::choosingAFile()
{
    MasterStandardsConversionWindow window;
    QVERIFY(window.tfFileName->text().isEmpty());
    QVERIFY(!window.btnOk->isEnabled());
    chooseFile(window, 10);
    QCOMPARE(window.tfFileName->text(), QStringLiteral("master list.bin"));
    QVERIFY(window.btnOk->isEnabled());
    // The chooser is recorded like any other dialog, so its title and filter can be read from the
    // last entry.
    QCOMPARE((*mDialogs)->shown.last().file.title, MasterStandardsConversionWindow::kSelectSk3File());
    QVERIFY((*mDialogs)->shown.last().file.nameFilters.first().contains(QStringLiteral("*.bin")));
    // Cancelling the chooser keeps the earlier choice.
    window.btnSelectFile->click();
    QCOMPARE(window.tfFileName->text(), QStringLiteral("master list.bin"));
    QVERIFY(window.btnOk->isEnabled());
}

void TestConversionWindow::successImportsTheSet()
{
    // A set larger than the replies of the other services: its reply is well past a socket's usual limit.
    const QByteArray set = setDocument(2 * HTTPSocket::kDefaultMaxReplyBytes);
    // The odd mix of capitals checks that the status is compared without regard to case. Base64
    // makes the set a third longer again, so the reply is more than two and a half times the
    // default limit.
    mBench.https->setReply(kPath, ScriptedReply::page(200, reply("sUcCeSs", ModBase64::EncodeLines(set))));
    MasterStandardsConversionWindow window;
    window.show();
    // One byte over 1 MiB. The size is not a multiple of 3 (1048577 = 3 * 349525 + 2), so the
    // Base64 text has to end with padding, which the strict decoding below also checks.
    const QByteArray file = chooseFile(window, 1048576 + 1);
    window.btnOk->click();
    // Checked straight after the click, without running the event loop: the buttons must already
    // be locked then, or a second click could start another conversion.
    QVERIFY(window.IsConverting());
    QVERIFY(!window.btnOk->isEnabled());
    QVERIFY(!window.btnSelectFile->isEnabled());
    QVERIFY(window.pwConversion->isVisible());
    // Waits for the window to close and not just for the conversion to end, since closing is the
    // last step of a success.
    QVERIFY(waitUntil([&] { return !window.isVisible(); }, kPatienceMs));

    QVERIFY(window.Converted());
    QCOMPARE(window.NewSetId(), kSetId);
    // The three dots are the start of the padding, so this finds the long set that was sent, with
    // its ampersand still escaped in the export.
    QVERIFY(ModStandardsDb::ExportCustomSet(kSetId).contains(QStringLiteral("Read &amp; write...")));
    QCOMPARE((*mDialogs)->shown.size(), 1); // the chooser, and no message
    const RecordedRequest request = mBench.https->requests().first();
    QCOMPARE(request.formFields().size(), 1);
    // If decoding fails, an empty array is compared with the file, so the test fails here instead
    // of reading a value that is not there. Base64 may contain a plus sign, which a form body
    // would turn into a space if it were not escaped; the comparison covers that too.
    QCOMPARE(ModBase64::DecodeStrict(request.formValue(QStringLiteral("file")).toLatin1()).value_or(QByteArray()),
             file);
}

// The last column says whether the file stays chosen afterwards. It does only when the import was
// rolled back; in the other rows the file name is cleared and OK is disabled.
void TestConversionWindow::failureGivesOneMessageAndNoSet_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fileKept");
    QTest::newRow("bad Base64") << QStringLiteral("bad base64") << MasterStandardsConversionWindow::kGeneralError()
                                << false;
    // "Success" with no set, or with one that is not a whole set document, is no usable answer either.
    QTest::newRow("success without a set")
        << QStringLiteral("empty set") << MasterStandardsConversionWindow::kGeneralError() << false;
    // A single Base64 character carries 6 bits, less than one byte, so it cannot be decoded to
    // anything.
    QTest::newRow("set cut short") << QStringLiteral("set cut short")
                                   << MasterStandardsConversionWindow::kGeneralError() << false;
    // Here the Base64 is valid and the XML is not: the first 200 bytes end before the levels
    // element is closed, so no standard has been reached yet.
    QTest::newRow("damaged set document")
        << QStringLiteral("damaged set") << MasterStandardsConversionWindow::kGeneralError() << false;
    QTest::newRow("refused by the service") << QStringLiteral("failure")
                                            << QStringLiteral("Failure: this file is not a master list.") << false;
    QTest::newRow("407 on CONNECT") << QStringLiteral("proxy refuses")
                                    << Strings::Errors::kProxyAuthenticationError() << false;
    QTest::newRow("silent server") << QStringLiteral("silent") << MasterStandardsConversionWindow::kNetworkError()
                                   << false;
    QTest::newRow("reply past its limit")
        << QStringLiteral("large") << MasterStandardsConversionWindow::kNetworkError() << false;
    QTest::newRow("import rolled back") << QStringLiteral("store refuses")
                                        << MasterStandardsConversionWindow::kConversionFailedBadData() << true;
}

void TestConversionWindow::failureGivesOneMessageAndNoSet()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(bool, fileKept);
    // The good reply is the default. The rows about the proxy and the store keep it, so their
    // failure can come only from the proxy or from the database.
    const QByteArray good = reply("Success", ModBase64::EncodeLines(setDocument()));
    ScriptedReply scripted = ScriptedReply::page(200, good);
    if (situation == QLatin1String("bad base64"))
        scripted = ScriptedReply::page(200, reply("Success", "PGN1c3RvbVN0YW5kYXJkcy8+*"));
    else if (situation == QLatin1String("empty set"))
        scripted = ScriptedReply::page(200, reply("Success", "\r\n"));
    else if (situation == QLatin1String("set cut short"))
        scripted = ScriptedReply::page(200, reply("Success", "s"));
    else if (situation == QLatin1String("damaged set"))
        scripted = ScriptedReply::page(200, reply("Success", ModBase64::EncodeLines(setDocument().left(200))));
    else if (situation == QLatin1String("failure"))
        scripted = ScriptedReply::page(200, reply("Failure", "Failure: this file is not a master list."));
    else if (situation == QLatin1String("silent"))
        scripted = ScriptedReply::silence();
    else if (situation == QLatin1String("large")) // announced, so refused before any of it is read
        scripted =
            ScriptedReply::large(reply("Success", "").left(60), MasterStandardsConversionWindow::kMaxReplyBytes + 1);
    else if (situation == QLatin1String("proxy refuses"))
        mFixture->setProxy(QStringLiteral("127.0.0.1"), mSquid.port(), kUser, QStringLiteral("wrong"));
    else if (situation == QLatin1String("store refuses")) {
        auto db = ModStandardsDb::GetStandardsDatabase();
        // In SQLite a TEMP trigger belongs to the connection that made it, so it affects the
        // import only because that uses this same database object. ABORT undoes the failing
        // statement but leaves the transaction open, so the import has to roll back what it stored
        // before.
        QVERIFY(db->Execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Standards "
                                           "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
        // Ends the transaction of the set-up, so that the import does not start inside it.
        QVERIFY(db->Commit());
    }
    mBench.https->setReply(kPath, scripted);

    MasterStandardsConversionWindow window;
    // Only the case that waits for the transfer time-out shortens it: every other case must end on its own
    // outcome however long a busy machine takes to get there (a 407 through squid takes two round trips).
    if (situation == QLatin1String("silent"))
        window.sktConvert->SetTransferTimeout(500);
    window.show();
    chooseFile(window, 100);
    window.btnOk->click();
    QVERIFY(waitUntilIdle(window, kPatienceMs));
    QTest::qWait(200); // a second message would come now

    // An exact count, so both a missing message and a repeated one fail.
    QCOMPARE((*mDialogs)->shown.size(), 2); // the chooser and one message
    QCOMPARE((*mDialogs)->shown.last().message.message, message);
    // An empty export means that no set with this ID is stored, not even a part of one.
    QVERIFY(ModStandardsDb::ExportCustomSet(kSetId).isEmpty());
    QVERIFY(!window.Converted());
    QVERIFY(window.NewSetId().isEmpty());
    QCOMPARE(window.tfFileName->text().isEmpty(), !fileKept);
    QCOMPARE(window.btnOk->isEnabled(), fileKept);
    QVERIFY(window.btnCancel->isEnabled());
    QVERIFY(window.pwConversion->isHidden());
    // The dialog can be closed now.
    window.btnCancel->click();
    QVERIFY(!window.isVisible());
}

// Cancel has two meanings, depending on the state: during a conversion it stops the request and
// leaves the window open, and with nothing running it closes the window. The test clicks it once
// in each state.
void TestConversionWindow::cancelEndsTheRequest()
{
    mBench.https->setReply(kPath, ScriptedReply::silence());
    MasterStandardsConversionWindow window;
    window.show();
    chooseFile(window, 100);
    window.btnOk->click();
    // Without this wait, Cancel could come before the request had reached the server, and the test
    // would not cover a request in progress.
    QVERIFY(mBench.https->waitForRequests(1, kPatienceMs));
    QVERIFY(window.btnCancel->isEnabled());
    window.btnCancel->click();
    QVERIFY(window.isVisible());
    // Checked without running the event loop, so the cancel must take effect within the click, and
    // the socket must be free for the next conversion.
    QVERIFY(!window.IsConverting());
    QVERIFY(!window.sktConvert->IsBusy());
    QCOMPARE(window.tfFileName->text(), QStringLiteral("master list.bin"));
    QVERIFY(window.btnOk->isEnabled());
    mBench.reset(); // the dropped connection raises nothing either
    QTest::qWait(300);
    QCOMPARE((*mDialogs)->shown.size(), 1);
    window.btnCancel->click();
    QVERIFY(!window.isVisible());
    QVERIFY(!window.Converted());
}

// The user gives up on a reply that is still being read and converts again: the window never waits for the old
// reading, which is left behind and never used.
void TestConversionWindow::newConversionDoesNotWaitForAnOldReply()
{
    // The hook blocks while this test goes on, so it runs on another thread and the values they
    // share are atomic. They are declared before the window and so outlive it.
    QSemaphore release;
    std::atomic<int> readings{0};
    std::atomic<bool> firstHeld{false};
    // The first reading is held for longer than the test waits for the second conversion (however slow the
    // machine), and let go on every way out of the test.
    MasterStandardsConversionWindow::SetParseHookForTesting([&] {
        // fetch_add returns the count before adding: the first reading gets 0 and is held below,
        // the second gets 1 and passes straight through.
        if (readings.fetch_add(1) > 0)
            return;
        firstHeld = true;
        // Three times the patience outlasts the wait for the second conversion, which is at most
        // one. If the hold ran out after all, the flag cleared below would show it.
        release.tryAcquire(1, 3 * kPatienceMs);
        firstHeld = false;
    });
    const auto restore = qScopeGuard([] { MasterStandardsConversionWindow::SetParseHookForTesting({}); });
    mBench.https->setReply(kPath, ScriptedReply::page(200, reply("Success", ModBase64::EncodeLines(setDocument()))));
    MasterStandardsConversionWindow window;
    // Declared after the window and so run before the window is destroyed: on an early return the
    // held reading is let go first.
    const auto letGo = qScopeGuard([&] { release.release(); });
    window.show();
    chooseFile(window, 100);
    window.btnOk->click();
    QVERIFY(waitUntil([&] { return firstHeld.load(); }, kPatienceMs));
    window.btnCancel->click();
    QVERIFY(!window.IsConverting());
    window.btnOk->click();
    QVERIFY(waitUntil([&] { return !window.isVisible(); }, kPatienceMs));
    // Read before the release, because the hook clears the flag as soon as it is let go.
    const bool stillHeld = firstHeld;
    release.release();
    QVERIFY2(stillHeld, "the window waited for the reply it had left behind");
    QVERIFY(window.Converted());
    QCOMPARE(window.NewSetId(), kSetId);
    // Both replies got as far as being read, so the first was really left behind in the middle of
    // its reading and not stopped earlier.
    QCOMPARE(readings.load(), 2);
    QCOMPARE((*mDialogs)->shown.size(), 1); // the chooser, and no message from the first reply
}

// For each row the file must be refused with this one message and nothing may be sent.
void TestConversionWindow::fileThatCannotBeSent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("named pipe") << QStringLiteral("fifo") << Strings::Errors::kFileError();
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << Strings::Errors::kFileError();
    QTest::newRow("folder") << QStringLiteral("folder") << Strings::Errors::kFileError();
    QTest::newRow("one byte past the size limit")
        << QStringLiteral("large") << MasterStandardsConversionWindow::kFileTooLarge();
    // The file grows from 1000 to 1100 bytes, far below the size limit, so the message is the one
    // for a file error and not the one for a large file.
    QTest::newRow("grown after its size was checked") << QStringLiteral("grows") << Strings::Errors::kFileError();
}

void TestConversionWindow::fileThatCannotBeSent()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The device row gives its path directly as the kind; the other kinds are replaced below by a
    // path in the test's folder.
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = mFiles->filePath(QStringLiteral("list.bin"));
        // Mode 0600 lets the owner read and write the pipe, so the refusal does not come from
        // missing permissions.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        path = mFiles->filePath(QStringLiteral("folder.bin"));
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("large")) {
        path = mFiles->filePath(QStringLiteral("large.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(MasterStandardsConversionWindow::kMaxFileBytes + 1)); // sparse: no time, no disk
    } else if (kind == QLatin1String("grows")) {
        path = mFiles->filePath(QStringLiteral("grows.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(1000, 'b')), qint64(1000));
    }
    // Between the size check and the read, another program appends to the file.
    MasterStandardsConversionWindow::SetBeforeReadForTesting([path, kind] {
        // The hook is set for every row but appends only in the growing one. Path and kind are
        // captured by value, so it does not depend on the variables of this function.
        QFile file(path);
        if (kind == QLatin1String("grows") && file.open(QIODevice::Append))
            file.write(QByteArray(100, 'g'));
    });
    const auto noHook = qScopeGuard([] { MasterStandardsConversionWindow::SetBeforeReadForTesting({}); });
    // A pipe without a writer would hold the window in open() for good; a device would be read without end.
    const Watchdog bound(2 * kPatienceMs / 1000, "a file that cannot be sent");
    MasterStandardsConversionWindow window;
    window.show();
    (*mDialogs)->setNextFile(path);
    window.btnSelectFile->click();
    window.btnOk->click();
    QVERIFY(waitUntilIdle(window, kPatienceMs));
    QCOMPARE((*mDialogs)->shown.size(), 2); // the chooser and one message
    QCOMPARE((*mDialogs)->shown.last().message.message, message);
    QVERIFY(!window.IsConverting());
    QVERIFY(window.btnCancel->isEnabled());
    QVERIFY(window.pwConversion->isHidden());
    QTest::qWait(200);
    // The refusal has to come before the request: even a file that ends in the right message must
    // not have reached the server.
    QVERIFY(mBench.https->requests().isEmpty());
}

void TestConversionWindow::storedSetIsReplacedOnlyWhenTheUserAgrees_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("OK replaces the stored set") << true;
    QTest::newRow("Cancel keeps it") << false;
}

void TestConversionWindow::storedSetIsReplacedOnlyWhenTheUserAgrees()
{
    QFETCH(bool, agree);
    // The set from an earlier conversion, renamed and edited by the user since.
    QByteArray earlier = setDocument();
    // Only the name and the text change. The set ID stays the same, which is what makes the
    // converted set collide with this one.
    earlier.replace("name=\"Converted\"", "name=\"My edited set\"").replace("Read &amp; write", "Edited text");
    QString storedId;
    QVERIFY(ModStandardsDb::LoadStandardsFromXmlString(earlier, storedId));
    QCOMPARE(storedId, kSetId);
    // Taken after the earlier set is stored, so an unchanged list later means it was replaced or
    // kept, and not joined by a copy.
    const QStringList setsBefore = storedSetIds();

    mBench.https->setReply(kPath, ScriptedReply::page(200, reply("Success", ModBase64::EncodeLines(setDocument()))));
    MasterStandardsConversionWindow window;
    window.show();
    chooseFile(window, 100);
    (*mDialogs)->setNextAnswer(agree ? Dialogs::Choice::Action : Dialogs::Choice::Cancel);
    window.btnOk->click();
    QVERIFY(waitUntilIdle(window, kPatienceMs));

    // The import's own question, about the set that is stored.
    QCOMPARE((*mDialogs)->shown.size(), 2);
    const Dialogs::MessageBox question = (*mDialogs)->shown[1].message;
    QCOMPARE(question.title, QStringLiteral("Confirm Overwrite"));
    // The question must name the stored set, "My edited set", and not the incoming "Converted",
    // since the stored one is what the user would lose. The carriage returns and double spaces are
    // part of the exact comparison.
    QCOMPARE(question.message, QStringLiteral("Standards set \"My edited set\" already exists and will be overwritten "
                                              "with the file you are attempting to load.\r\rDo you wish to continue?  "
                                              "This action cannot be undone."));
    QCOMPARE(question.actionCaption, Strings::Common::kOk());
    QCOMPARE(question.cancelCaption, Strings::Common::kCancel());
    // Pressing Enter without reading must not overwrite the set, so Cancel is the default.
    QCOMPARE(question.defaultChoice, Dialogs::Choice::Cancel);

    QCOMPARE(storedSetIds(), setsBefore); // nothing added either way
    const QString stored = ModStandardsDb::ExportCustomSet(kSetId);
    QCOMPARE(window.Converted(), agree);
    if (agree) {
        QVERIFY(!window.isVisible());
        QCOMPARE(window.NewSetId(), kSetId);
        QVERIFY(stored.contains(QStringLiteral("Read &amp; write")));
    } else {
        QVERIFY(window.isVisible());
        QVERIFY(window.NewSetId().isEmpty());
        QVERIFY(stored.contains(QStringLiteral("Edited text")));
        QVERIFY(stored.contains(QStringLiteral("My edited set")));
        // Nothing more to say; the file stays chosen for another try.
        QCOMPARE(window.tfFileName->text(), QStringLiteral("master list.bin"));
        QVERIFY(window.btnOk->isEnabled());
    }
}

// A reply that arrives while another program holds the standards database stores nothing and says so, once;
// the file stays chosen, and the same conversion works once the database is free.
void TestConversionWindow::replyWhileTheFileIsHeldElsewhere()
{
    mBench.https->setReply(kPath, ScriptedReply::page(200, reply("Success", ModBase64::EncodeLines(setDocument()))));
    MasterStandardsConversionWindow window;
    window.show();
    chooseFile(window, 100);
    // A snapshot of the rows taken before the lock, to compare with after the refused import.
    const QStringList storedBefore = TestSupport::StoredRows(*ModStandardsDb::GetStandardsDatabase());
    // Made only after the window is open and the file chosen, so the lock meets the import and not
    // the set-up.
    auto other = std::make_unique<TestSupport::OtherProgramHoldingTheFile>(mStore->databaseFile());
    window.btnOk->click();
    QVERIFY(waitUntilIdle(window, kPatienceMs));
    // The lock has to be gone before the second conversion further down, which is expected to
    // succeed.
    other->commit();
    other.reset();

    QCOMPARE((*mDialogs)->shown.size(), 2);
    QCOMPARE((*mDialogs)->shown[1].message.message, StoreAction::kDatabaseInUse());
    QVERIFY(!window.Converted());
    QVERIFY(window.isVisible());
    QCOMPARE(TestSupport::StoredRows(*ModStandardsDb::GetStandardsDatabase()), storedBefore);
    // A transaction left open by the failed import would carry over into the second try.
    QVERIFY(!ModStandardsDb::GetStandardsDatabase()->InTransaction());
    QVERIFY(window.btnOk->isEnabled());

    // The scripted reply is still in place and the file still chosen, so one click repeats the
    // whole conversion.
    window.btnOk->click();
    QVERIFY(waitUntil([&] { return !window.isVisible(); }, kPatienceMs));
    QVERIFY(window.Converted());
    // Still the chooser and the first message: the second try adds none.
    QCOMPARE((*mDialogs)->shown.size(), 2);
    QVERIFY(ModStandardsDb::HasSetForId(kSetId));
}

void TestConversionWindow::setTheWindowCouldNotShowAsItCame_data()
{
    QTest::addColumn<QByteArray>("from"); // a piece of the service's set document, changed
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("setId");      // the set the document names
    QTest::addColumn<QStringList>("stored"); // its standards afterwards: "parent|position|title"; empty: refused
    QTest::addColumn<QStringList>("told");   // message and explanation; empty: nothing said
    const QByteArray standard = "<standard id=\"X1\">";
    // A second standard with its parent left open: the rows fill in either X1, which is in the
    // set, or OTHER-1, which the test puts into another set.
    const QByteArray second = "<standard id=\"X2\"><parentId>%1</parentId><headingId>1</headingId><title>1.a.</title>"
                              "<content>Spell</content></standard>";

    // The replacement changes the ID everywhere it occurs in the document, so attribute and
    // element still agree and only the length is wrong: "SHORT1" has 6 characters where 10 are
    // needed.
    QTest::newRow("short Set ID") << kSetId.toUtf8() << QByteArray("SHORT1") << QStringLiteral("SHORT1")
                                  << QStringList()
                                  << QStringList{
                                         QStringLiteral("The converted standards set has the set ID \"SHORT1\", "
                                                        "which is not one this program keeps (its sets have "
                                                        "IDs of at least 10 characters; shorter ones belong to "
                                                        "other programs), so nothing of it was stored."),
                                         QString()};
    // The standard arrives with position 1 under its foreign parent. At the top level X1 already
    // has position 1, so it is expected at 2, with an empty parent.
    QTest::newRow("parent in another set")
        << QByteArray("</standards>") << QByteArray(second).replace("%1", "OTHER-1") + "</standards>" << kSetId
        << QStringList{QStringLiteral("|1|1."), QStringLiteral("|2|1.a.")}
        << QStringList{QStringLiteral("Some standards of the converted set were placed at the top level of the set."),
                       QStringLiteral("Their parent is not one of the set's standards (it is a standard of another "
                                      "set, it is missing, or it is one of their own descendants), so they were stored "
                                      "as top-level standards, after the set's other top-level standards:\n\n"
                                      "1.a. - Spell")};
    // Positions count separately under each parent, so the child keeps position 1 although X1 has
    // position 1 as well.
    QTest::newRow("child of the set's own standard")
        << QByteArray("</standards>") << QByteArray(second).replace("%1", "X1") + "</standards>" << kSetId
        << QStringList{QStringLiteral("|1|1."), QStringLiteral("X1|1|1.a.")} << QStringList();
    QTest::newRow("standard without an ID")
        << standard << QByteArray("<standard>") << kSetId << QStringList{QStringLiteral("|1|1.")} << QStringList();
}

// The converted set goes through the same import as a set file, with its rules: a Set ID the window does not list
// is refused, a standard whose parent is not one of the set's is placed at the top level and named, a standard
// without an ID gets one. Another set's standard, named as a parent, stays where it is.
void TestConversionWindow::setTheWindowCouldNotShowAsItCame()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, setId);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, told);
    QString otherId;
    QVERIFY(ModStandardsDb::CreateSetWithName(QStringLiteral("Other"), otherId, true));
    QVERIFY(ModStandardsDb::AddRoot(otherId, QString(), QStringLiteral("1."), QStringLiteral("Other's")) != QString());
    auto& db = *ModStandardsDb::GetStandardsDatabase();
    // Gives the other set's only standard a known ID, so that a row's document can name it as a
    // parent. The Abbreviation column holds the ID of the set a standard belongs to.
    QVERIFY(db.Execute(QStringLiteral("UPDATE Standards SET ID='OTHER-1', Group_ID='OTHER-1' WHERE Abbreviation=?"),
                       {otherId}));
    QVERIFY(db.Commit());
    const QString otherBefore = ModStandardsDb::ExportCustomSet(otherId);
    QByteArray document = setDocument();
    // If the piece were no longer in the document, the replacement would change nothing and the
    // row would test an ordinary set.
    QVERIFY(document.contains(from));
    document.replace(from, to);

    mBench.https->setReply(kPath, ScriptedReply::page(200, reply("Success", ModBase64::EncodeLines(document))));
    MasterStandardsConversionWindow window;
    window.show();
    chooseFile(window, 100);
    window.btnOk->click();
    // Being idle is not enough here: the wait also needs an outcome, either a converted set or a
    // dialog beyond the chooser.
    QVERIFY(waitUntil([&] { return !window.IsConverting() && (window.Converted() || (*mDialogs)->shown.size() > 1); },
                      kPatienceMs));
    QTest::qWait(100); // a second message would come now

    QStringList said;
    // Starts at 1 to skip the chooser. Each message adds two entries, its text and its
    // explanation, in the order of the "told" column; an empty explanation still counts as an
    // entry.
    for (qsizetype i = 1; i < (*mDialogs)->shown.size(); ++i)
        said << (*mDialogs)->shown[i].message.message << (*mDialogs)->shown[i].message.explanation;
    QCOMPARE(said, told);
    QCOMPARE(window.Converted(), !stored.isEmpty());
    QCOMPARE(window.NewSetId(), stored.isEmpty() ? QString() : setId);
    // Read straight from the table, in the order of the rows, to compare with the "stored" column.
    // A top-level standard has an empty parent and so gives a line such as "|1|1.".
    auto rows = db.Select(QStringLiteral("SELECT Parent_ID, HeadingID, Title FROM Standards WHERE Abbreviation=? "
                                         "ORDER BY rowid"),
                          {setId});
    QStringList storedRows;
    for (; rows && !rows->AtEnd(); rows->MoveNext())
        storedRows << QStringList{rows->IdxField(0).StringValue(), rows->IdxField(1).StringValue(),
                                  rows->IdxField(2).StringValue()}
                          .join(QLatin1Char('|'));
    QCOMPARE(storedRows, stored);
    QCOMPARE(ModStandardsDb::HasSetForId(setId), !stored.isEmpty());
    // Every standard has an ID the window can act on.
    QCOMPARE(ModStandardsDb::SelectValue(QStringLiteral("SELECT COUNT(*) AS n FROM Standards WHERE LENGTH(ID) < 2"), {},
                                         QStringLiteral("n"))
                 .Int64Value(),
             0);
    // The whole export of the other set is compared, so a standard that was hung under OTHER-1 or
    // moved it would show up here.
    QCOMPARE(ModStandardsDb::ExportCustomSet(otherId), otherBefore);
    QVERIFY(!db.InTransaction());
    if (stored.isEmpty()) {
        // Refused: the dialog stays, the file chosen, for another try.
        QVERIFY(window.isVisible());
        QVERIFY(window.btnOk->isEnabled());
    }
}

// Creates the QApplication that the widgets need before the tests run. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestConversionWindow)
#include "tst_conversionwindow.moc"
