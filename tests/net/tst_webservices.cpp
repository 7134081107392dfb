// What the conversion and support requests put on the wire and how their replies are read: the strict Base64, the
// conversion reply's rules, the address rule, the support message body, and the forms as the fake vendor service
// receives them over TLS.
#include "base/ModDebugLog.h"
#include "net/ModBase64.h"
#include "net/ModStandardsConversion.h"
#include "net/ModSupportRequest.h"
#include "net/ProxyAwareSockets.h"
#include "platform/AppInfo.h"
#include "platform/SystemInfo.h"
#include "shell/Scanner.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/net/SocketEvents.h"
#include "tests/support/HostileXml.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/Watchdog.h"

#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

using namespace TestSupport;
using Kind = ModStandardsConversion::Reply::Kind;

namespace {
// The generator has a fixed seed, so each run gets the same bytes and a failure can be repeated.
// Two calls with the same size return equal arrays, and a shorter result is the beginning of a
// longer one.
QByteArray randomBytes(qsizetype size)
{
    // The array starts with indeterminate contents, so the loop below has to write every byte
    // before the array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(16);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The three arguments go into the reply unescaped, so a caller can pass markup as well as text and
// must write an ampersand as an entity. What is passed as between lands after the closing status
// tag and before the set, the place where a reply has to have nothing.
QByteArray replyWith(const QByteArray& status, const QByteArray& between, const QByteArray& payload)
{
    return "<?xml version=\"1.0\"?><conversionResult><status>" + status + "</status>" + between + "<set>" + payload
           + "</set></conversionResult>";
}
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name without that ending, so the two must be renamed together.
// init() and cleanup() run around each row, not just once for each test.
class TestWebServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void base64LinesAndStrictDecoding_data();
    void base64LinesAndStrictDecoding();
    void conversionReply_data();
    void conversionReply();
    void conversionReplyReadingCanBeCancelled();
    void addressRule_data();
    void addressRule();
    void routingByTag_data();
    void routingByTag();
    void timeOffsets_data();
    void timeOffsets();
    void messageBody_data();
    void messageBody();
    void conversionFileReachesServerByteForByte_data();
    void conversionFileReachesServerByteForByte();
    void supportFormReachesServerIntact();
    void attachmentGrownPastTheLimitIsRefused();
    void attachmentMustBeARegularFile_data();
    void attachmentMustBeARegularFile();

private:
    // Started once for the whole run and reset before each row, so replies and requests belong to
    // one row only.
    NetTestBench mBench;
    std::unique_ptr<ProxyPrefsFixture> mFixture;
};

// When this check fails, Qt Test runs none of the test functions, so they may rely on a started
// bench.
void TestWebServices::initTestCase() { QVERIFY2(mBench.start(), qPrintable(mBench.errorText())); }
void TestWebServices::cleanupTestCase() { mBench.stop(); }

void TestWebServices::init()
{
    // cleanup() has already emptied the pointer, so two fixtures do not overlap. Without that,
    // this assignment would construct the new fixture before destroying the old one.
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mBench.reset();
    ModDebugLog::ResetForTesting();
}

void TestWebServices::cleanup() { mFixture.reset(); }

// The decoded column is compared only in rows marked valid; the refused rows leave it empty as a
// filler.
void TestWebServices::base64LinesAndStrictDecoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("plain") << QByteArray("SGVsbG8=") << true << QByteArray("Hello");
    // White space may stand anywhere, even between the data and its padding: with it removed the
    // text is SGVsbG8=, the same as in the plain row.
    QTest::newRow("line breaks and blanks") << QByteArray("SGVs\r\nbG8 =\n") << true << QByteArray("Hello");
    QTest::newRow("two padding characters") << QByteArray("QQ==") << true << QByteArray("A");
    // Empty input is a success with no bytes, which differs from a refusal: the optional holds an
    // empty array.
    QTest::newRow("empty") << QByteArray() << true << QByteArray();
    QTest::newRow("character outside the alphabet") << QByteArray("SGVs*bG8=") << false << QByteArray();
    // The letters are all in the alphabet and only the angle brackets are not, so a decoder that
    // skips unknown characters would return bytes here instead of refusing.
    QTest::newRow("HTML page") << QByteArray("<html>oops</html>") << false << QByteArray();
    // Without the first padding character the rest would spell Hello, so this row fails if
    // misplaced padding is skipped.
    QTest::newRow("padding in the middle") << QByteArray("SG=VsbG8=") << false << QByteArray();
    // Every length that is not a whole number of quads, with or without padding.
    QTest::newRow("one character") << QByteArray("s") << false << QByteArray();
    // QUJD decodes to ABC, and the fifth character brings only 6 bits, too few for a byte. The
    // whole text is refused instead of ABC being returned.
    QTest::newRow("a character past a quad") << QByteArray("QUJDQ") << false << QByteArray();
    // Two characters carry 12 bits, enough for the byte A, yet without the two padding characters
    // they are refused. The next row does the same for QUI, which holds the bytes AB.
    QTest::newRow("two characters unpadded") << QByteArray("QQ") << false << QByteArray();
    QTest::newRow("three characters unpadded") << QByteArray("QUI") << false << QByteArray();
    // The line break does not count towards the length: six characters remain, one quad and a
    // half.
    QTest::newRow("quad and a half, broken by a line") << QByteArray("SGVs\r\nbG") << false << QByteArray();
    QTest::newRow("padding short of the quad") << QByteArray("QQ=") << false << QByteArray();
}

void TestWebServices::base64LinesAndStrictDecoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, decoded);
    const std::optional<QByteArray> result = ModBase64::DecodeStrict(text);
    QCOMPARE(result.has_value(), valid);
    // The comparison above returns from the test when it fails, so a valid row has a value to
    // dereference here.
    if (valid)
        QCOMPARE(*result, decoded);

    // Encoding: lines of 76 characters, and what goes out comes back.
    const QByteArray bytes = randomBytes(1000);
    // A line of 76 characters holds 57 bytes, so 1000 bytes give 17 full lines with 969 bytes and
    // a last line of 44 characters for the other 31.
    const QByteArray lines = ModBase64::EncodeLines(bytes);
    const QStringList split = QString::fromLatin1(lines).split(QStringLiteral("\r\n"));
    // The last line is left out because it may be shorter; it has its own check below.
    for (qsizetype i = 0; i + 1 < split.size(); ++i)
        QCOMPARE(split[i].size(), 76);
    // A line break after the last line would leave an empty final element here, so this also
    // checks that breaks stand only between lines.
    QVERIFY(!split.last().isEmpty() && split.last().size() <= 76);
    // A refusal becomes an empty array, which cannot equal the 1000 bytes, so it fails the
    // comparison instead of dereferencing an empty optional.
    QCOMPARE(ModBase64::DecodeStrict(lines).value_or(QByteArray()), bytes);
}

// Each row names the kind, the decoded set and the message. Only a success carries a set and only
// a refusal carries a message; in the other rows both stay empty.
void TestWebServices::conversionReply_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");

    const QByteArray set = QByteArrayLiteral("<customStandards id=\"x\"/>");
    const QByteArray encoded = ModBase64::EncodeLines(set);
    QTest::newRow("success") << replyWith("Success", "", encoded) << int(Kind::Success) << set << QString();
    QTest::newRow("success in any case") << replyWith("sUCCESS", "", encoded) << int(Kind::Success) << set
                                         << QString();
    // A success without a set is no usable answer.
    QTest::newRow("success with an empty set")
        << replyWith("Success", "", " ") << int(Kind::Unusable) << QByteArray() << QString();
    // A single character is no whole quad, so the strict decoding refuses it and the reply counts
    // as unusable despite its status.
    QTest::newRow("success with a set cut short")
        << replyWith("Success", "", "s") << int(Kind::Unusable) << QByteArray() << QString();
    // The first quad is good and decodes to the bytes of set, but the characters after it spoil
    // the whole payload; no partial result is handed on.
    QTest::newRow("bad Base64 is unusable") << replyWith("Success", "", "c2V0*!!") << int(Kind::Unusable)
                                            << QByteArray() << QString();
    // The payload of a refusal is plain text and is not decoded as Base64. Entities are resolved,
    // while the blanks and the line break around the text stay.
    QTest::newRow("refusal keeps its text")
        << replyWith("Failure", "", "  Unknown &amp; unsupported file.\n") << int(Kind::Refused) << QByteArray()
        << QStringLiteral("  Unknown & unsupported file.\n");
    // The set must follow the status directly, so a reply indented for reading is not accepted
    // even though it is well-formed XML.
    QTest::newRow("white space after status") << replyWith("Success", "\n  ", encoded) << int(Kind::Unusable)
                                              << QByteArray() << QString();
    QTest::newRow("nothing after status")
        << QByteArray("<conversionResult><status>Success</status></conversionResult>") << int(Kind::Unusable)
        << QByteArray() << QString();
    // A status that is present but empty is unusable, whereas a status that is absent gives
    // NoStatus, as the next row shows.
    QTest::newRow("empty status") << replyWith("", "", encoded) << int(Kind::Unusable) << QByteArray() << QString();
    QTest::newRow("no status") << QByteArray("<conversionResult><set>x</set></conversionResult>") << int(Kind::NoStatus)
                               << QByteArray() << QString();
    // The status and the set are both good here, the set being the one byte x, but they count only
    // below the conversionResult root.
    QTest::newRow("another root") << QByteArray("<other><status>Success</status><set>eA==</set></other>")
                                  << int(Kind::NoStatus) << QByteArray() << QString();
    // The br element is never closed, so this is not well-formed XML. It is expected to be
    // unusable, not NoStatus as for the well-formed document with another root above.
    QTest::newRow("a proxy's HTML page") << QByteArray("<html><body>Access denied<br></body></html>")
                                         << int(Kind::Unusable) << QByteArray() << QString();
    QTest::newRow("empty reply") << QByteArray() << int(Kind::Unusable) << QByteArray() << QString();
    QByteArray crowded = replyWith("Success", "", encoded);
    QByteArray attributes;
    // The numbers keep the attribute names distinct. A repeated name would make the XML
    // ill-formed, and the row would then no longer test the sheer count.
    for (int i = 0; i < 32768; ++i)
        attributes += " a" + QByteArray::number(i) + "=''";
    // The offset 7 is the length of the search text, so the attributes go in right after the
    // element name and before its closing bracket.
    crowded.insert(crowded.indexOf("<status") + 7, attributes);
    QTest::newRow("32,768 attributes on status") << crowded << int(Kind::Unusable) << QByteArray() << QString();
    // Markup hidden from a reader of ASCII bytes, a document type of its own and nesting no reply needs: no answer.
    const QByteArray success = replyWith("Success", "", encoded);
    // The XML declaration is cut off because it may stand only at the very start, and the rows
    // below put something of their own before the root element.
    const QByteArray body = success.mid(success.indexOf("<conversionResult"));
    QByteArray hidden = body;
    hidden.insert(hidden.indexOf("<status") + 7, HostileXml::attributes(100));
    QTest::newRow("UTF-7, 100 attributes hidden from a byte reader")
        << HostileXml::utf7(hidden) << int(Kind::Unusable) << QByteArray() << QString();
    QTest::newRow("document type with an internal subset")
        << "<!DOCTYPE conversionResult [<!ELEMENT conversionResult ANY>]>" + body << int(Kind::Unusable) << QByteArray()
        << QString();
    // The text before the nested elements must not be returned as the message: the reply as a
    // whole gives no answer.
    QTest::newRow("refusal nested 20 deep after its text")
        << replyWith("Failure", "", "Refused" + HostileXml::nested("a", 20)) << int(Kind::Unusable) << QByteArray()
        << QString();
}

// All three fields are compared for each kind, so an unusable reply that still carried a set or a
// message would fail.
void TestWebServices::conversionReply()
{
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    const ModStandardsConversion::Reply reply = ModStandardsConversion::ParseReply(content);
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.setDocument, document);
    QCOMPARE(reply.message, message);
}

// A reading cancelled from another thread ends without an answer, however large the reply; one not cancelled
// reads the same reply through.
void TestWebServices::conversionReplyReadingCanBeCancelled()
{
    // The name is 8 << 20, or 8,388,608, characters long, and Base64 makes the payload a third
    // larger again.
    const QByteArray set = "<customStandards name=\"" + QByteArray(8 << 20, 'n') + "\"/>";
    const QByteArray reply = replyWith("Success", "", ModBase64::EncodeLines(set));
    std::atomic<bool> cancel{false};
    // With the flag clear the large reply is read in full, which shows that the unusable result
    // below comes from the flag and not from the size.
    QCOMPARE(ModStandardsConversion::ParseReply(reply, &cancel).setDocument, set);
    // The flag is set before the second reading starts, so the result does not depend on timing.
    cancel = true;
    QCOMPARE(int(ModStandardsConversion::ParseReply(reply, &cancel).kind), int(Kind::Unusable));
}

void TestWebServices::addressRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QStringLiteral("someone@example.org") << true;
    QTest::newRow("plus and percent before @") << QStringLiteral("a+b%c@x.org") << true;
    QTest::newRow("letter case") << QStringLiteral("A.B@EXAMPLE.Info") << true;
    QTest::newRow("blank inside") << QStringLiteral("a b@x.org") << false;
    QTest::newRow("one-letter ending") << QStringLiteral("a@x.o") << false;
    // Together with the row above this marks the limits of the ending: three letters in org and
    // four in Info pass, one and five do not.
    QTest::newRow("five-letter ending") << QStringLiteral("a@x.museu") << false;
    QTest::newRow("digit in ending") << QStringLiteral("a@x.or9") << false;
    QTest::newRow("underscore after @") << QStringLiteral("a@x_y.org") << false;
    QTest::newRow("no @") << QStringLiteral("ax.org") << false;
    // In many regular expression dialects a dollar sign also matches before a final line break, so
    // a rule anchored that way would let this address through.
    QTest::newRow("line break at the end") << QStringLiteral("a@x.org\n") << false;
    QTest::newRow("empty") << QString() << false;
    // Letters are ASCII letters only, though the rule ignores their case: neither the Kelvin sign (K) nor the
    // long s (s) counts.
    QTest::newRow("Kelvin sign in the ending") << QStringLiteral("a@x.or\u212A") << false;
    QTest::newRow("Kelvin sign before @") << QStringLiteral("\u212Aim@x.org") << false;
    QTest::newRow("long s in the domain") << QStringLiteral("a@\u017Fchool.org") << false;
    QTest::newRow("long s in the ending") << QStringLiteral("a@x.u\u017F") << false;
    QTest::newRow("other letters outside ASCII") << QStringLiteral("j\u00F6rg@x.org") << false;
}

void TestWebServices::addressRule()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(ModSupportRequest::IsEmailValid(address), valid);
}

void TestWebServices::routingByTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("subject");
    QTest::newRow("debuglog") << QStringLiteral("debuglog") << QStringLiteral("developers")
                              << QStringLiteral("Tessaline Support Request");
    QTest::newRow("reportbug any case") << QStringLiteral("ReportBug") << QStringLiteral("developers")
                                        << QStringLiteral("Tessaline Bug Report");
    QTest::newRow("calibration") << QStringLiteral("calibration") << QStringLiteral("techsupport")
                                 << QStringLiteral("Scanner Calibration Levels");
    // A tag that is not known is no error: it gets the same recipient and subject as debuglog.
    QTest::newRow("unknown") << QStringLiteral("other") << QStringLiteral("developers")
                             << QStringLiteral("Tessaline Support Request");
}

void TestWebServices::routingByTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, recipient);
    QFETCH(QString, subject);
    QCOMPARE(ModSupportRequest::RoutingFor(tag).recipient, recipient);
    QCOMPARE(ModSupportRequest::RoutingFor(tag).subject, subject);
}

// Input is in microseconds and output in seconds with five decimals. Below one second the zero
// before the point is dropped, so 500000 gives .50000.
void TestWebServices::timeOffsets_data()
{
    QTest::addColumn<double>("microseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("half a second") << 500000.0 << QStringLiteral(".50000");
    QTest::newRow("two seconds") << 2000000.0 << QStringLiteral("2.00000");
    // This is 123.4567891 seconds, and the fifth decimal is rounded up from 8 to 9 instead of
    // being cut off.
    QTest::newRow("rounded") << 123456789.1 << QStringLiteral("123.45679");
    QTest::newRow("start") << 0.0 << QStringLiteral(".00000");
}

void TestWebServices::timeOffsets()
{
    QFETCH(double, microseconds);
    QFETCH(QString, text);
    QCOMPARE(ModSupportRequest::FormatTimeOffset(microseconds), text);
}

void TestWebServices::messageBody_data()
{
    QTest::addColumn<QString>("information");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<QString>("middle"); // what stands between the sender line and the system line
    // Information made of white space alone counts as none, which leaves a single empty line
    // before the system line.
    QTest::newRow("no information, empty log") << QStringLiteral(" \n\t ") << false << QStringLiteral("\r\n");
    QTest::newRow("information trimmed, lines kept")
        << QStringLiteral("  first\nsecond  ") << true << QStringLiteral("\r\n\r\n\r\nfirst\nsecond\r\n\r\n");
}

void TestWebServices::messageBody()
{
    QFETCH(QString, information);
    QFETCH(bool, withLog);
    QFETCH(QString, middle);
    QList<DebugLogItem> log;
    // The second text contains a tab of its own, which must come through unchanged beside the tab
    // that separates time and text.
    if (withLog)
        log = {DebugLogItem(500000.0, QStringLiteral("opened")), DebugLogItem(2000000.0, QStringLiteral("a\tb"))};
    // A default-constructed scanner yields the n/a line expected below.
    const Scanner scanner;
    const QString body = ModSupportRequest::ComposeBody(QStringLiteral("  a+b@x.org "), information, &scanner, log);
    // The system and version texts come from the same functions the application offers, so the
    // expectation holds on any machine. The sender appears without the blanks that were passed
    // around the address.
    QString expected = QStringLiteral("Support request from: a+b@x.org\r\n") + middle
                       + QStringLiteral("Operating system: ") + SystemInfo::osPlatformText()
                       + QStringLiteral("\r\nApplication: Tessaline ") + AppInfo::longVersion()
                       + QStringLiteral("\r\nscanner information n/a\r\nDebug log: \r\n");
    // Each entry is the formatted time, a tab, the text and a line break. The heading before them
    // stays even when the log is empty.
    if (withLog)
        expected += QStringLiteral(".50000\topened\r\n2.00000\ta\tb\r\n");
    QCOMPARE(body, expected);
}

void TestWebServices::conversionFileReachesServerByteForByte_data()
{
    QTest::addColumn<qint64>("size");
    // 57 bytes fill one line of 76 characters, so a piece of 933,888 bytes is exactly 16,384
    // lines. It ends without padding, which is what lets separately encoded pieces be joined.
    const qint64 piece = 57 * 16384; // the body is built from pieces of this many bytes of the file
    QTest::newRow("empty file") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one full line") << qint64(57);
    QTest::newRow("one piece") << piece;
    // The second piece holds a single byte, so the line break between the pieces and the padding
    // at the end both have to be right.
    QTest::newRow("one piece and a byte") << piece + 1;
    QTest::newRow("two pieces and a line and a byte") << 2 * piece + 58;
}

void TestWebServices::conversionFileReachesServerByteForByte()
{
    QFETCH(qint64, size);
    const QString path = ModStandardsConversion::ConversionURL();
    QVERIFY(path.endsWith(QStringLiteral("/SK3Converter/StandardsConverter.ashx")));
    mBench.https->setReply(QStringLiteral("/SK3Converter/StandardsConverter.ashx"), ScriptedReply::page(200, "x"));

    QByteArray file = randomBytes(size);
    // The buffer reads from this array without copying it, so the array must outlive the buffer
    // and stay unchanged.
    QBuffer device(&file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const std::optional<QByteArray> body = ModStandardsConversion::BuildFormBody(device, size);
    QVERIFY(body);
    // The pieces join into the text of the whole file encoded at once.
    QCOMPARE(*body, "file=" + QUrl::toPercentEncoding(QString::fromLatin1(ModBase64::EncodeLines(file))));

    ProxyAwareHTTPSecureSocket socket;
    SocketEvents events(&socket);
    // The body has to be set before Post() starts the request.
    socket.SetFormBody(*body);
    socket.Post(path);
    QVERIFY(events.waitFor(1, kPatienceMs));
    QVERIFY(events.events[0].page);

    const RecordedRequest request = mBench.https->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.formFields().size(), 1);
    QCOMPARE(request.formFields().first().first, QStringLiteral("file"));
    const QString value = request.formValue(QStringLiteral("file"));
    // Only a file longer than 57 bytes produces a line break, so shorter ones have no first line
    // to measure.
    if (size > 57)
        QCOMPARE(value.section(QStringLiteral("\r\n"), 0, 0).size(), 76);
    QCOMPARE(ModBase64::DecodeStrict(value.toLatin1()).value_or(QByteArray()), file);
}

void TestWebServices::supportFormReachesServerIntact()
{
    mBench.https->setReply(QStringLiteral("/EmailService/Emailer.ashx"), ScriptedReply::page(200, "Success"));
    ModSupportRequest::Request request;
    request.address = QStringLiteral("a+b@x.org");
    request.tag = QStringLiteral("reportbug");
    request.sendCopy = false;
    // The information contains percent, ampersand, equals and a line break, each of which has a
    // meaning or needs encoding in a form. No scanner and an empty log are valid arguments here.
    request.body = ModSupportRequest::ComposeBody(request.address, QStringLiteral("50% & more = less\nnext"),
                                                  nullptr, {});
    // 4099 bytes are 1366 groups of three and one byte over, so the encoded attachment spans
    // several lines and ends in two padding characters.
    const QByteArray attached = randomBytes(4099);

    // The order matters: the request is shared by both rounds, and the attachment set in the
    // second one is not taken off again.
    for (const bool withAttachment : {false, true}) {
        // Clearing the bench makes first() below return this round's request. The reply scripted
        // before the loop is still needed afterwards.
        mBench.reset();
        if (withAttachment)
            request.attachment = ModSupportRequest::Attachment{QStringLiteral("log & notes.txt"), attached};
        ProxyAwareHTTPSecureSocket socket;
        SocketEvents events(&socket);
        socket.SetFormData(ModSupportRequest::BuildForm(request));
        socket.Post(ModSupportRequest::EmailServiceURL());
        QVERIFY(events.waitFor(1, kPatienceMs));
        QVERIFY(ModSupportRequest::IsSuccessReply(events.events[0].content));

        const RecordedRequest received = mBench.https->requests().first();
        QCOMPARE(received.path, QStringLiteral("/EmailService/Emailer.ashx"));
        QStringList keys;
        for (const auto& field : received.formFields())
            keys << field.first;
        QStringList expectedKeys{QStringLiteral("from"), QStringLiteral("recipient"), QStringLiteral("subject"),
                                 QStringLiteral("sendCopy"), QStringLiteral("body")};
        if (withAttachment)
            expectedKeys << QStringLiteral("attachmentContents") << QStringLiteral("attachmentName");
        // Names and order are compared as one list, so without an attachment its two fields must
        // be absent, not merely empty.
        QCOMPARE(keys, expectedKeys);
        QCOMPARE(received.formValue(QStringLiteral("from")), QStringLiteral("a+b@x.org"));
        QCOMPARE(received.formValue(QStringLiteral("recipient")), QStringLiteral("developers"));
        QCOMPARE(received.formValue(QStringLiteral("subject")), QStringLiteral("Tessaline Bug Report"));
        QCOMPARE(received.formValue(QStringLiteral("sendCopy")), QStringLiteral("False"));
        QCOMPARE(received.formValue(QStringLiteral("body")), request.body);
        // The comparison above uses the composed body as its own reference; this line checks
        // against the literal text, so damage done while composing is noticed as well.
        QVERIFY(received.formValue(QStringLiteral("body")).contains(QStringLiteral("50% & more = less\nnext\r\n")));
        if (withAttachment) {
            QCOMPARE(received.formValue(QStringLiteral("attachmentName")), QStringLiteral("log & notes.txt"));
            QCOMPARE(ModBase64::DecodeStrict(received.formValue(QStringLiteral("attachmentContents")).toLatin1())
                         .value_or(QByteArray()),
                     attached);
        }
    }

    // Only the whole body "Success", in any case, means sent.
    QVERIFY(ModSupportRequest::IsSuccessReply("sUccess"));
    // The reply is not trimmed, so a page that merely ends in a line break is not taken for a sent
    // message.
    QVERIFY(!ModSupportRequest::IsSuccessReply("Success\r\n"));
    QVERIFY(!ModSupportRequest::IsSuccessReply(" Success"));
}

void TestWebServices::attachmentGrownPastTheLimitIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grows.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is exactly as large as allowed, the greatest size that must still be accepted.
    file.write(randomBytes(ModSupportRequest::kMaxAttachmentSize));
    // QFile buffers what is written, and ReadAttachment() opens the file by its path, so without
    // the flush it could see a shorter file.
    file.flush();
    ModSupportRequest::Attachment attachment;
    QCOMPARE(ModSupportRequest::ReadAttachment(path, attachment), ModSupportRequest::AttachmentProblem::None);
    QCOMPARE(attachment.contents.size(), ModSupportRequest::kMaxAttachmentSize);
    QCOMPARE(attachment.name, QStringLiteral("grows.bin"));

    // One byte more crosses the limit; closing the file writes it out before the next reading.
    file.write("x");
    file.close();
    QCOMPARE(ModSupportRequest::ReadAttachment(path, attachment), ModSupportRequest::AttachmentProblem::TooLarge);
    // A file that has gone is reported as unreadable, which is kept apart from one that is too
    // large.
    QVERIFY(QFile::remove(path));
    QCOMPARE(ModSupportRequest::ReadAttachment(path, attachment), ModSupportRequest::AttachmentProblem::Unreadable);
}

void TestWebServices::attachmentMustBeARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestWebServices::attachmentMustBeARegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // The device row gives its path directly as the kind; the other two rows replace it with
    // something made in the temporary folder.
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        path = dir.path();
    }
    // A pipe without a writer would block the open for good; a device would be read without end.
    const TestSupport::Watchdog bound(20, "reading a special file as the attachment");
    ModSupportRequest::Attachment attachment;
    QCOMPARE(ModSupportRequest::ReadAttachment(path, attachment), ModSupportRequest::AttachmentProblem::Unreadable);
    QVERIFY(attachment.contents.isEmpty());
}

// This main creates a QCoreApplication, which gives the sockets an event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWebServices)
#include "tst_webservices.moc"
