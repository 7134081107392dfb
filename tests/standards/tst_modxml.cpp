// XML text helpers and the buffering reader.
#include "standards/ModXML.h"

#include "platform/RuntimeException.h"
#include "tests/support/HostileXml.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace ModXML;

namespace {

// Records what the reader hands to a subclass: "<name", "text", "name>=buffer", "end".
class RecordingReader : public KorvathXMLReader {
public:
    // Kept in the order of the calls. The tests rely on positions: in a one-element document entry
    // 1 is the element's end with its text, and after a complete parse the last entry is "end".
    QStringList events;

protected:
    void StartElement(QStringView name, const QXmlStreamAttributes&) override
    {
        events << QStringLiteral("<") + name.toString();
    }
    // Records the buffer as it stands at the end tag. It is not emptied there, so an outer
    // element's entry can still hold the text of the element closed just before it.
    void EndElement(QStringView name) override
    {
        events << name.toString() + QStringLiteral(">=") + CharacterBuffer();
    }
    // Marks a parse that went through to the end of the document; the tests of refused documents
    // check that it is missing.
    void EndDocument() override { events << QStringLiteral("end"); }
};

// Takes the entry before "end", which is the root's end tag. For <root><t>x</t></root> the events
// are <root, <t, t>=x, root>=x, end: entry 3 of 5 is read, and it holds the text of <t> because
// the root adds none after it.
QString readElementText(const QString& xml)
{
    RecordingReader reader;
    reader.Parse(xml);
    const QString last = reader.events.value(reader.events.size() - 2);
    // Cuts at the first '=', which is the one the recorder wrote, so a text that itself contains
    // '=' comes back whole.
    return last.mid(last.indexOf(u'=') + 1);
}

// What an independent reader (xmllint) gives for the XPath expression's string value; null when it fails.
QString readByXmllint(const QString& xml, const QString& xpath)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--nonet"), QStringLiteral("--xpath"), xpath, QStringLiteral("-")});
    if (!lint.waitForStarted(10000))
        return QString();
    lint.write(xml.toUtf8());
    // Gives xmllint its end of input; without it the tool would go on waiting for more and run
    // into the time limit below.
    lint.closeWriteChannel();
    if (!lint.waitForFinished(30000) || lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
        return QString();
    // xmllint ends the value with a line feed, which the callers add to what they expect. An empty
    // value therefore comes back as "\n" and cannot be mistaken for the empty result of a failed
    // run.
    return QString::fromUtf8(lint.readAllStandardOutput());
}

} // namespace

// The rows of escape_data serve two tests, so a new row is checked both for the exact text written
// and for what three readings give back: the recorder, a reader of attributes and xmllint.
class TestModXml : public QObject {
    Q_OBJECT

private slots:
    void escape_data();
    void escape();
    void escapedTextReadsBack_data() { escape_data(); }
    void escapedTextReadsBack();
    void elementWithAttributes();
    void elementWithKeyAndValue_data();
    void elementWithKeyAndValue();
    void attributeWithDefault_data();
    void attributeWithDefault();
    void characterBuffer_data();
    void characterBuffer();
    void bytesAreDecodedOnce();
    void malformedDocumentRaises_data();
    void malformedDocumentRaises();
    void externalEntitiesAreNotFetched();
    void textIsCountedAgainstTheCap_data();
    void textIsCountedAgainstTheCap();
    void pieceSourceStopsAtTheFault_data();
    void pieceSourceStopsAtTheFault();
};

void TestModXml::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // escape() asks isNull() here, so a row that expects an empty attribute form different from
    // "escaped" would need an empty string that is not null.
    QTest::addColumn<QString>("escapedInAttribute"); // null: as "escaped"
    // What an XML reader gives back, in element text and attribute values alike.
    QTest::addColumn<QString>("readBack");

    // Both kinds of quote are escaped in element text as well as in attributes, although XML needs
    // that only inside a value delimited by the same quote.
    QTest::newRow("markup") << QStringLiteral("ab<c&d''") << QStringLiteral("ab&lt;c&amp;d&apos;&apos;") << QString()
                            << QStringLiteral("ab<c&d''");
    QTest::newRow("quotes and greater-than")
        << QStringLiteral("say \"x\" > y") << QStringLiteral("say &quot;x&quot; &gt; y") << QString()
        << QStringLiteral("say \"x\" > y");
    // The array holds a NUL, so its length is passed: 14 units less the terminator make 13.
    // Without a length the text would end at the NUL and the last characters would go untested.
    // U+007F, U+0084 and U+009F are dropped although XML 1.0 allows them; U+0085, from the same
    // range, is kept in the next row.
    const char16_t controls[] = u"a\u0001b\u000Bc\u007Fd\u009Fe\u0000f\u0084g";
    QTest::newRow("controls left out") << QString::fromUtf16(controls, std::size(controls) - 1)
                                       << QStringLiteral("abcdefg") << QString() << QStringLiteral("abcdefg");
    // A reader turns CR and CR LF into LF in element text, and tab, CR and LF into blanks in attribute values:
    // written as character references, they come back as they were.
    QTest::newRow("white space and NEL kept")
        << QString::fromUtf16(u"\t\n\r\u0085\u00A0x") << QString::fromUtf16(u"\t\n&#13;\u0085\u00A0x")
        << QString::fromUtf16(u"&#9;&#10;&#13;\u0085\u00A0x") << QString::fromUtf16(u"\t\n\r\u0085\u00A0x");
    // In element text only the CR becomes a reference. That is enough to part the pair: a reader
    // finds no raw CR LF to fold into one LF.
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r") << QStringLiteral("a&#13;\nb&#13;")
                           << QStringLiteral("a&#13;&#10;b&#13;") << QStringLiteral("a\r\nb\r");
    // U+FFFD is the last character XML allows before the two it forbids, so it checks the edge of
    // the range.
    QTest::newRow("non-characters left out")
        << QString::fromUtf16(u"a\uFFFEb\uFFFFc\uFFFDd") << QString::fromUtf16(u"abc\uFFFDd") << QString()
        << QString::fromUtf16(u"abc\uFFFDd");
    QTest::newRow("surrogate pair kept") << QString::fromUtf16(u"x\U0001F600y") << QString::fromUtf16(u"x\U0001F600y")
                                         << QString() << QString::fromUtf16(u"x\U0001F600y");
    // The three cases differ: a high surrogate followed by a letter, a low one with no high before
    // it, and a high one as the last unit, where there is no next unit to look at. The array has
    // no terminator, hence the explicit length of 6.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, u'c', 0xDBFF};
    QTest::newRow("unpaired surrogates left out")
        << QString::fromUtf16(lone, 6) << QStringLiteral("abc") << QString() << QStringLiteral("abc");
    QTest::newRow("plain") << QString::fromUtf16(u"Größe € 5") << QString::fromUtf16(u"Größe € 5") << QString()
                           << QString::fromUtf16(u"Größe € 5");
    QTest::newRow("empty") << QString() << QString() << QString() << QString();
}

// Sends one text through each way of escaping it, into a piece list, a returned string, an
// attribute and a UTF-8 stream, and expects them to agree.
void TestModXml::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(QString, escapedInAttribute);
    PieceList pieces;
    // A piece already in the list shows that escaping appends and leaves earlier pieces alone.
    pieces.append(QLatin1StringView("["));
    EscapeStringForXml(pieces, text);
    QCOMPARE(pieces.join(), QStringLiteral("[") + escaped);
    QCOMPARE(EscapeStringForXml(text), escaped);

    PieceList tag;
    CreateElementWithAttributes(tag, u"r", {{QStringLiteral("a"), text}}, true);
    QCOMPARE(tag.join(),
             QStringLiteral("<r a=\"%1\"/>").arg(escapedInAttribute.isNull() ? escaped : escapedInAttribute));

    // Streamed as UTF-8, from UTF-16 and from UTF-8 (which cannot carry a lone surrogate): the same bytes, and
    // the length counted is that of what a reader gets back.
    QFETCH(QString, readBack);
    QByteArray streamed;
    // The sink only appends, so the result does not depend on how the stream divides its output.
    // The byte array is captured by reference and has to outlive the stream.
    Utf8Stream out([&streamed](QByteArrayView utf8) { streamed.append(utf8); });
    // The count is in UTF-8 bytes of the text read back, not of what is written: "a\r\nb\r" counts
    // 5, though its escaped form "a&#13;\nb&#13;" takes 13.
    QCOMPARE(out.AppendEscaped(QStringView(text)), readBack.toUtf8().size());
    out.Finish();
    QCOMPARE(streamed, escaped.toUtf8());
    QCOMPARE(ReadBackLength(text), readBack.toUtf8().size());
    // The same stream is used again after Finish(), so the bytes of the first round must go or
    // they would stand in front of the second.
    streamed.clear();
    const QByteArray utf8 = text.toUtf8();
    out.AppendEscaped(QUtf8StringView(utf8), XmlPlace::AttributeValue);
    out.Finish();
    // The expected value is made from the bytes decoded back, not from the original text: an
    // unpaired surrogate does not survive toUtf8(), so for that row the two can differ.
    QCOMPARE(streamed, EscapeStringForXml(QString::fromUtf8(utf8), XmlPlace::AttributeValue).toUtf8());
}

// Writes the text into one document twice, as an attribute value and as element text, because a
// reader treats white space differently in the two places. Both must come back as the same string.
void TestModXml::escapedTextReadsBack()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    PieceList pieces;
    CreateElementWithAttributes(pieces, u"root", {{QStringLiteral("a"), text}}, false);
    pieces.append(QLatin1StringView("<t>"));
    EscapeStringForXml(pieces, text);
    pieces.append(QLatin1StringView("</t></root>"));

    QCOMPARE(readElementText(pieces.join()), readBack);

    struct AttributeReader : KorvathXMLReader {
        QString value;
        void StartElement(QStringView name, const QXmlStreamAttributes& attributes) override
        {
            // Without this check the start of <t>, which has no attributes, would overwrite the
            // value found on the root with the empty default.
            if (name == u"root")
                value = GetValueFromAttributeList(attributes, u"a", QString());
        }
    } attributeReader;
    attributeReader.Parse(pieces.join());
    QCOMPARE(attributeReader.value, readBack);

    // Another program's reader sees the same.
    QCOMPARE(readByXmllint(pieces.join(), QStringLiteral("string(/root/@a)")), readBack + u'\n');
    QCOMPARE(readByXmllint(pieces.join(), QStringLiteral("string(/root/t)")), readBack + u'\n');
}

void TestModXml::elementWithAttributes()
{
    // The calls add to one list and none of them writes an end tag: with false as the last
    // argument the element stays open, and closing it is up to the caller.
    PieceList pieces;
    CreateElementWithAttributes(pieces, u"levels", {}, false);
    CreateElementWithAttributes(pieces, u"level", {{QStringLiteral("number"), QStringLiteral("1")},
                                                   {QStringLiteral("numberFormat"), QStringLiteral("Numeric")}},
                                true);
    CreateElementWithAttributes(pieces, u"set", {{QStringLiteral("name"), QStringLiteral("O'Neill \"A\"")}}, false);
    QCOMPARE(pieces.join(), QStringLiteral("<levels><level number=\"1\" numberFormat=\"Numeric\"/>"
                                           "<set name=\"O&apos;Neill &quot;A&quot;\">"));
}

void TestModXml::elementWithKeyAndValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QStringLiteral("<prefix/>");
    QTest::newRow("digit") << QStringLiteral("1") << QStringLiteral("<prefix>1</prefix>");
    QTest::newRow("escaped") << QStringLiteral("a<b") << QStringLiteral("<prefix>a&lt;b</prefix>");
    // The short form <prefix/> depends on the value as given, not on what is left after escaping:
    // this value is not empty, but its two characters are dropped, so a pair of tags with nothing
    // between them results.
    QTest::newRow("only left-out characters") << QString::fromUtf16(u"\u0001\u007F")
                                              << QStringLiteral("<prefix></prefix>");
}

void TestModXml::elementWithKeyAndValue()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    PieceList pieces;
    CreateElementWithKeyAndValue(pieces, u"prefix", value);
    QCOMPARE(pieces.join(), expected);
}

void TestModXml::attributeWithDefault_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("expected");
    QTest::newRow("present") << QStringLiteral("<a setId=\"S1\"/>") << QStringLiteral("S1");
    QTest::newRow("missing") << QStringLiteral("<a other=\"S1\"/>") << QStringLiteral("default");
    // An empty value counts as missing, so a caller cannot tell setId="" from no setId at all.
    QTest::newRow("empty") << QStringLiteral("<a setId=\"\"/>") << QStringLiteral("default");
    QTest::newRow("other letter case") << QStringLiteral("<a SETID=\"S2\"/>") << QStringLiteral("S2");
    // The exact name stands second here, so a single search that ignored case would stop at S2.
    // The exact match has to be looked for among all the attributes first.
    QTest::newRow("exact name wins") << QStringLiteral("<a SETID=\"S2\" setId=\"S3\"/>") << QStringLiteral("S3");
}

void TestModXml::attributeWithDefault()
{
    QFETCH(QString, element);
    QFETCH(QString, expected);
    QXmlStreamReader reader(element);
    // Steps over the tokens before the root element. The atEnd() test ends the loop if the text
    // holds no element or is faulty; the attributes read below belong to the token the loop
    // stopped on.
    while (reader.readNext() != QXmlStreamReader::StartElement && !reader.atEnd()) {
    }
    QCOMPARE(GetValueFromAttributeList(reader.attributes(), u"setId", QStringLiteral("default")), expected);
}

void TestModXml::characterBuffer_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("events");
    // A parser may deliver the text around a reference in several parts, so the buffer has to join
    // them.
    QTest::newRow("entity between words")
        << QStringLiteral("<t>Tom &amp; Jerry &lt;3</t>")
        << QStringList{QStringLiteral("<t"), QStringLiteral("t>=Tom & Jerry <3"), QStringLiteral("end")};
    QTest::newRow("character references")
        << QStringLiteral("<t>&#x41;&#66;C</t>")
        << QStringList{QStringLiteral("<t"), QStringLiteral("t>=ABC"), QStringLiteral("end")};
    // A start tag empties the buffer and an end tag does not: x is gathered and dropped at <b>, y
    // is reported at </b> and stays, and z is added to it, which gives "yz" for the outer element.
    // Code that reads the text of an element with children must allow for this.
    QTest::newRow("nested element: text before it is lost")
        << QStringLiteral("<a>x<b>y</b>z</a>")
        << QStringList{QStringLiteral("<a"), QStringLiteral("<b"), QStringLiteral("b>=y"), QStringLiteral("a>=yz"),
                       QStringLiteral("end")};
    QTest::newRow("empty elements")
        << QStringLiteral("<a>text<b/><c></c></a>")
        << QStringList{QStringLiteral("<a"), QStringLiteral("<b"), QStringLiteral("b>="), QStringLiteral("<c"),
                       QStringLiteral("c>="), QStringLiteral("a>="), QStringLiteral("end")};
    // Neither a comment nor a processing instruction empties the buffer, so the text on both sides
    // of them is joined. Markup characters inside CDATA come through as plain text.
    QTest::newRow("CDATA and comment")
        << QStringLiteral("<a><![CDATA[<x>&]]><!-- no --><?pi no?>y</a>")
        << QStringList{QStringLiteral("<a"), QStringLiteral("a>=<x>&y"), QStringLiteral("end")};
    // The prefix k is not declared. With namespace processing on, QXmlStreamReader would report
    // that as an error; the reader has to take such names and hand them on with their prefix.
    QTest::newRow("prefixed names without a namespace")
        << QStringLiteral("<k:a>v</k:a>")
        << QStringList{QStringLiteral("<k:a"), QStringLiteral("k:a>=v"), QStringLiteral("end")};
}

void TestModXml::characterBuffer()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, events);
    RecordingReader reader;
    reader.Parse(xml);
    QCOMPARE(reader.events, events);
}

void TestModXml::bytesAreDecodedOnce()
{
    // A multibyte character is whole however the bytes were gathered.
    const QString text = QString::fromUtf16(u"<t>\u20AC\U0001F600\u00E4</t>");
    // The three characters take 3, 4 and 2 bytes in UTF-8, so decoding them byte by byte, or
    // twice, would change the text.
    RecordingReader reader;
    reader.Parse(text.toUtf8());
    QCOMPARE(reader.events.value(1), QString::fromUtf16(u"t>=\u20AC\U0001F600\u00E4"));
}

void TestModXml::malformedDocumentRaises_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("eventsBeforeFault");
    QTest::addColumn<bool>("ownDocumentType"); // refused for it, before the parser reads any of it
    QTest::newRow("empty") << QString() << QStringList{} << false;
    // Elements before the fault have already been handed to the subclass when the exception comes:
    // b is complete, c was only opened. What a subclass has gathered counts as a whole document
    // only once EndDocument() is called.
    QTest::newRow("truncated") << QStringLiteral("<a><b>x</b><c>y")
                               << QStringList{QStringLiteral("<a"), QStringLiteral("<b"), QStringLiteral("b>=x"),
                                              QStringLiteral("<c")}
                               << false;
    QTest::newRow("mismatched tags") << QStringLiteral("<a><b></a>")
                                     << QStringList{QStringLiteral("<a"), QStringLiteral("<b")} << false;
    QTest::newRow("undeclared entity") << QStringLiteral("<a>&nope;</a>") << QStringList{QStringLiteral("<a")} << false;
    QTest::newRow("not XML") << QStringLiteral("\x1f\x8b binary") << QStringList{} << false;
    // A document type that declares entities or attribute defaults is refused before the root element: any with an
    // internal subset is.
    QString laughs = QStringLiteral("<!DOCTYPE t [<!ENTITY e0 \"laughlaughlaughlaugh\">");
    // Each entity names the one before it ten times. e0 has 20 characters, so e11 would expand to
    // 20 times 10 to the 11th, two million million characters, from a document of a few hundred.
    for (int i = 1; i < 12; ++i) {
        laughs += QStringLiteral("<!ENTITY e%1 \"").arg(i);
        for (int j = 0; j < 10; ++j)
            laughs += QStringLiteral("&e%1;").arg(i - 1);
        laughs += QStringLiteral("\">");
    }
    QTest::newRow("nested entities") << laughs + QStringLiteral("]><t>&e11;</t>") << QStringList{} << true;
    // Within the parser's own per-entity limit, yet 800 MB of text: a 4,000-character entity used 200,000 times.
    QTest::newRow("one entity used many times") << QStringLiteral("<!DOCTYPE t [<!ENTITY a \"%1\">]><t>%2</t>")
                                                       .arg(QString(4000, u'a'), QStringLiteral("&a;").repeated(200000))
                                                << QStringList{} << true;
    QTest::newRow("declared, never used")
        << QStringLiteral("<!DOCTYPE t [<!ENTITY a \"x\">]><t>x</t>") << QStringList{} << true;
    QTest::newRow("parameter entity") << QStringLiteral("<!DOCTYPE t [<!ENTITY % p \"x\">]><t>x</t>") << QStringList{}
                                      << true;
    // No entity is involved: the default alone would give each of 1,000 <s/> elements a value of
    // 4,000 characters, four million in all from about 8,000 written.
    QTest::newRow("attribute default") << QStringLiteral("<!DOCTYPE t [<!ATTLIST s big CDATA \"%1\">]><t>%2</t>")
                                              .arg(QString(4000, u'b'), QStringLiteral("<s/>").repeated(1000))
                                       << QStringList{} << true;
}

void TestModXml::malformedDocumentRaises()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, eventsBeforeFault);
    QFETCH(bool, ownDocumentType);
    // The text and the byte form take different roads through the reader; both must stop at the fault.
    for (const bool asBytes : {false, true}) {
        // A new reader for each form, as the events of the first would otherwise still be in the
        // list when the second is compared.
        RecordingReader reader;
        try {
            if (asBytes)
                reader.Parse(xml.toUtf8());
            else
                reader.Parse(xml);
            QFAIL("no exception");
        } catch (const XmlReaderException& e) {
            // The exception's class tells who refused the document: the parser's own errors name a
            // line, while a document type with an internal subset gets a fixed message. An
            // exception of another class is not caught here and fails the test.
            QVERIFY(!ownDocumentType);
            QVERIFY2(e.Message().contains(QStringLiteral("line")), qPrintable(e.Message()));
        } catch (const UnsupportedFormatException& e) {
            QVERIFY(ownDocumentType);
            QCOMPARE(e.Message(), KorvathXMLReader::kOwnDocumentType());
        }
        // Stands after the handlers because both lead here: whichever exception came, the same
        // events must have been handed out before it.
        QCOMPARE(reader.events, eventsBeforeFault);
    }
}

void TestModXml::externalEntitiesAreNotFetched()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    // Writes out what the file still buffers, so a reader that followed the file entity would
    // really find the word.
    secret.close();
    QTcpServer server;
    // Listens on a free port picked by the system, so the port can be asked for only after this.
    // The server answers nothing; it is there to notice a connection.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString http = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());

    // Declared external entities: the document is refused before anything is looked up.
    const QString declared = QStringLiteral("<!DOCTYPE t SYSTEM \"%1t.dtd\" [<!ENTITY file SYSTEM \"file://%2\">"
                                            "<!ENTITY web SYSTEM \"%1e\"><!ENTITY % p SYSTEM \"%1p\"> %p;]>"
                                            "<t>a&file;b&web;c</t>")
                                 .arg(http, secret.fileName());
    RecordingReader refused;
    QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, refused.Parse(declared));
    QVERIFY(refused.events.isEmpty());
    // An external DTD alone: its entities are never fetched, their references are skipped.
    RecordingReader reader;
    // With an external DTD named, an unknown entity may be declared there, so it is no fault as it
    // is in a document without one. The two references give nothing and the letters around them
    // join to "abc".
    reader.Parse(QStringLiteral("<!DOCTYPE t SYSTEM \"%1t.dtd\"><t>a&file;b&web;c</t>").arg(http));
    QCOMPARE(reader.events.value(1), QStringLiteral("t>=abc"));
    // Covers both parses above, as the server was listening before either and a connection made
    // meanwhile waits in its queue. The test spends these 200 ms whenever it passes.
    QVERIFY(!server.waitForNewConnection(200));
}

void TestModXml::textIsCountedAgainstTheCap_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("accepted");
    // The cap set in the test is 100 and is itself allowed: 100 characters pass and 101 do not.
    QTest::newRow("character data at the cap") << QStringLiteral("<a>%1</a>").arg(QString(100, u'x')) << true;
    QTest::newRow("character data past the cap") << QStringLiteral("<a>%1</a>").arg(QString(101, u'x')) << false;
    // 60 characters in the attribute and 41 in the element are each under the cap, but together
    // they make 101.
    QTest::newRow("attribute values count too")
        << QStringLiteral("<a v=\"%1\">%2</a>").arg(QString(60, u'v'), QString(41, u'x')) << false;
    // Text as the reader sees it: 40 references give 40 characters, not 200.
    QTest::newRow("references count as what they stand for")
        << QStringLiteral("<a>%1%2</a>").arg(QStringLiteral("&amp;").repeated(40), QString(60, u'x')) << true;
}

void TestModXml::textIsCountedAgainstTheCap()
{
    QFETCH(QString, xml);
    QFETCH(bool, accepted);
    RecordingReader reader;
    reader.SetMaxTextSize(100);
    if (accepted) {
        reader.Parse(xml.toUtf8());
        QCOMPARE(reader.events.last(), QStringLiteral("end"));
    } else {
        QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, reader.Parse(xml.toUtf8()));
        // A subclass that does its closing work in EndDocument() does not get to it when the text
        // is over the cap.
        QVERIFY(!reader.events.contains(QStringLiteral("end")));
    }
}

void TestModXml::pieceSourceStopsAtTheFault_data()
{
    QTest::addColumn<QByteArray>("head"); // the document up to and with its fault
    QTest::addColumn<QString>("exceptionClass");
    QTest::addColumn<QByteArray>("rest"); // what follows the fault; empty: many small elements and the root's end
    QString attributes;
    // The names a0 to a16 all differ and the values are empty, so neither a repeated name nor a
    // long value is the reason for the refusal, only the number of attributes.
    for (int i = 0; i < 17; ++i)
        attributes += QStringLiteral(" a%1=\"\"").arg(i);
    // 1001 is one more than the value size the test sets. The attribute and comment rows use the
    // same length, so a comment is held to the limit although its text is not handed to the
    // subclass.
    QTest::newRow("element text") << "<r><a>" + QByteArray(1001, 'x') + "</a>"
                                  << QStringLiteral("UnsupportedFormatException") << QByteArray();
    QTest::newRow("attribute value") << "<r><a v=\"" + QByteArray(1001, 'v') + "\"/>"
                                     << QStringLiteral("UnsupportedFormatException") << QByteArray();
    QTest::newRow("comment") << "<r><!--" + QByteArray(1001, 'c') + "-->"
                             << QStringLiteral("UnsupportedFormatException") << QByteArray();
    QTest::newRow("too many attributes") << "<r><a" + attributes.toUtf8() + "/>" << QStringLiteral("XmlReaderException")
                                         << QByteArray();
    QTest::newRow("the source fails") << QByteArrayLiteral("<r><a>fine</a>") << QStringLiteral("IOException")
                                      << QByteArray();
    // Refused at the declaration: the parser would decode the rest as UTF-7.
    QTest::newRow("declared UTF-7") << HostileXml::declaration("UTF-7") + "<r>"
                                    << QStringLiteral("UnsupportedFormatException") << QByteArray();
    // Refused at the subset's '[', before the parser reads any of it.
    QTest::newRow("internal subset") << QByteArrayLiteral("<!DOCTYPE r [")
                                     << QStringLiteral("UnsupportedFormatException")
                                     << "<!ELEMENT r ANY>]><r>" + QByteArrayLiteral("<f>x</f>").repeated(20000)
                                            + "</r>";
    // With the root this makes 33 open elements.
    QTest::newRow("nested past the bound") << "<r>" + QByteArrayLiteral("<a>").repeated(32)
                                           << QStringLiteral("UnsupportedFormatException") << QByteArray();
}

// Hands the document over in small pieces and checks two things: which exception ends the parse,
// and how much had been asked for by then.
void TestModXml::pieceSourceStopsAtTheFault()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, exceptionClass);
    QFETCH(QByteArray, rest);
    // A long, well-formed rest after the fault: none of it may be asked for once the fault is seen.
    const QByteArray document = head + (rest.isEmpty() ? QByteArrayLiteral("<f>x</f>").repeated(20000) + "</r>" : rest);
    const bool sourceFails = exceptionClass == QLatin1StringView("IOException");
    qsizetype handed = 0;
    const KorvathXMLReader::PieceSource source = [&] {
        // Tested before a piece is cut, so the first one still goes out whole: the head of that
        // row has 14 bytes, the first call gives 64 and the second call throws.
        if (sourceFails && handed >= head.size())
            throw IOException(QStringLiteral("read failed"), 5);
        // mid() gives a shorter piece at the end of the document and an empty one after it.
        const QByteArray piece = document.mid(handed, 64);
        handed += piece.size();
        return piece;
    };
    RecordingReader reader;
    reader.SetMaxValueSize(1000);
    try {
        reader.Parse(source);
        QFAIL("no exception");
    } catch (const RuntimeException& e) {
        // The handler takes the base class and compares the name, which also shows that the
        // source's own IOException comes through as it is and is not turned into an XML error.
        QCOMPARE(e.className(), exceptionClass);
    }
    QVERIFY(!reader.events.contains(QStringLiteral("end")));
    // The reader may have taken up to 16 KB past the fault, since it reads ahead. One that
    // gathered the whole source before parsing would exceed this tenfold.
    QVERIFY2(handed < head.size() + 16384, qPrintable(QString::number(handed)));
}

// A QCoreApplication is enough here: the process and the server are waited for with blocking
// calls, and nothing needs a display.
QTEST_GUILESS_MAIN(TestModXml)
#include "tst_modxml.moc"
