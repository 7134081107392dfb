/*
 * One table of XML documents goes through the guard whole, byte by byte and through its device,
 * and these routes must end in the same message. Where tags alone decide, the decoded text must
 * give that message too, and Qt's own reader serves as an independent attribute count. A separate
 * case lets Qt's reader pull from the guard device, where a refusal has to act as the end of
 * input.
 */
#include "xmldict/XmlTagGuard.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace XMLDictionary;

namespace {

QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

// Rows need a real QByteArray to match the column type. The copy stops at the first null byte, so
// UTF-16 and UTF-32 documents have to come from encoded().
QByteArray utf8(const char* text) { return QByteArray(text); }

// The most attributes Qt's reader finds on one start tag, read until its end or first error.
qsizetype mostAttributesQtReads(const QByteArray& bytes)
{
    // Qt reports xmlns declarations apart from attributes(), so a row that used them would get a
    // lower count here than its tag has name=value pairs.
    QXmlStreamReader reader(bytes);
    qsizetype most = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            most = std::max(most, reader.attributes().size());
    return most;
}

} // namespace

// The pre-scanner that refuses a start tag with too many attributes before Qt's reader parses it.
class TestXmlTagGuard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with documents() by name and runs that slot once for each row added here.
    void documents_data();
    void documents();
    void deviceEndsAtRefusal();
};

void TestXmlTagGuard::documents_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("refusal"); // a part of the reason, or empty when the document passes

    // The column is that of the equals sign that takes the count past the limit. In <a x="1" y='2'
    // z="3"/> those signs stand at columns 5, 11 and 17, so a limit of 2 is exceeded at 17.
    const auto overTwo = [](int column) {
        return QStringLiteral("a start tag has more than 2 attributes (line 1, column %1)").arg(column);
    };
    const QString plist = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>a=b</key>\n\t<string>x = \"y\" &lt;z a=\"1\" b=\"2\"&gt;</string>\n"
        "</dict>\n</plist>\n");
    // A limit of 1 passes although the XML declaration holds version and encoding: only start tags
    // count, and plist has one attribute.
    QTest::newRow("property list as written") << plist.toUtf8() << 1 << QString();
    QTest::newRow("property list, limit 0")
        << plist.toUtf8() << 0 << QStringLiteral("more than 0 attributes (line 3, column 15)");
    QTest::newRow("at the limit") << utf8("<a x=\"1\" y='2'/>") << 2 << QString();
    QTest::newRow("over the limit") << utf8("<a x=\"1\" y='2' z=\"3\"/>") << 2 << overTwo(17);
    QTest::newRow("spaces around =") << utf8("<a x = \"1\"\n y\t=\t'2' z\n=\"3\"/>") << 2
                                     << QStringLiteral("more than 2 attributes (line 3, column 1)");
    // Seven equals signs appear here, but only the two outside quotes and inside the tag introduce
    // attributes.
    QTest::newRow("= > and quotes inside values") << utf8("<a x=\"a='b'=c>\" y='\"=\"=>'>t=u</a>") << 2 << QString();
    QTest::newRow("over the limit after quoted >") << utf8("<r><a x=\"a>b\" y='>' z=\"3\"/></r>") << 2 << overTwo(22);
    // Two tags with one attribute each pass a limit of 1, so the count must restart at each start
    // tag.
    QTest::newRow("end tags and text between")
        << utf8("<r a=\"1\"><b c=\"2\">x=y</b></r><!-- --><?pi ?>") << 1 << QString();
    QTest::newRow("tag in a comment") << utf8("<r><!-- <a x='1' y='2' z='3'> -x- --></r>") << 2 << QString();
    QTest::newRow("after a comment with dashes")
        << utf8("<r><!-- c-d --><a x='1' y='2' z='3'/></r>") << 2 << overTwo(32);
    QTest::newRow("tag in CDATA") << utf8("<r><![CDATA[<a x='1' y='2' z='3'> ]] ]>]]></r>") << 2 << QString();
    QTest::newRow("after CDATA ending ]]]>") << utf8("<r><![CDATA[x]]]><a x='1' y='2' z='3'/></r>") << 2 << overTwo(34);
    QTest::newRow("tag in an instruction") << utf8("<?pi <a x='1' y='2' z='3'> ? > ?"
                                                   "?><r/>")
                                           << 2 << QString();
    QTest::newRow("after an instruction with a lone quote")
        << utf8("<r><?pi don't?><a x='1' y='2' z='3'/></r>") << 2 << overTwo(32);
    QTest::newRow("doctype subset with > and quotes")
        << utf8("<!DOCTYPE r [<!ELEMENT r ANY><!-- it's > --><?pi ' ?>"
                "<!NOTATION n SYSTEM \"a>b]'\">]>\n<r><a x='1' y='2' z='3'/></r>")
        << 2 << QStringLiteral("more than 2 attributes (line 2, column 20)");
    QTest::newRow("doctype external id with >")
        << utf8("<!DOCTYPE r SYSTEM \"x>y\"><r a='1' b='2'/>") << 2 << QString();
    // The mark takes no column, and é and € take one each despite their two and three bytes, which
    // puts the third equals sign at 22.
    QTest::newRow("UTF-8 byte-order mark and text")
        << QByteArray("\xEF\xBB\xBF<r>\xC3\xA9\xE2\x82\xAC<a x='1' y='2' z='3'/></r>") << 2 << overTwo(22);
    // This mismatch is accepted: both encodings use the same bytes for ASCII markup, so tags stay
    // visible to the scanner.
    QTest::newRow("UTF-8 declared Latin-1")
        << utf8("<?xml version='1.0' encoding='ISO-8859-1'?><r a='1' b='2'/>") << 2 << QString();

    const QString wide =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<r>\u00e9\U0001F600<a x='1' y='2'%2/></r>");
    // The emoji counts as one column, though UTF-16 stores it as two units; counting units would
    // give 23.
    const QString overWide = QStringLiteral("a start tag has more than 2 attributes (line 2, column 22)");
    const struct {
        const char* name;
        QStringConverter::Encoding encoding;
        bool mark;
        const char* declared;
    } layouts[] = {
        {"UTF-16LE", QStringConverter::Utf16LE, false, "UTF-16"},
        {"UTF-16LE marked", QStringConverter::Utf16LE, true, "UTF-16"},
        {"UTF-16BE marked", QStringConverter::Utf16BE, true, "UTF-16"},
        {"UTF-16BE declared so", QStringConverter::Utf16BE, false, "UTF-16BE"},
        {"UTF-32LE", QStringConverter::Utf32LE, false, "UTF-32"},
        {"UTF-32BE marked", QStringConverter::Utf32BE, true, "utf_32"},
    };
    for (const auto& l : layouts) {
        const QString decl = QString::fromLatin1(l.declared);
        // The second argument fills %2 inside the tag: empty leaves two attributes, while z='3'
        // makes the third.
        QTest::addRow("%s within", l.name) << encoded(wide.arg(decl, QString()), l.encoding, l.mark) << 2 << QString();
        QTest::addRow("%s over", l.name) << encoded(wide.arg(decl, QStringLiteral(" z='3'")), l.encoding, l.mark) << 2
                                         << overWide;
    }
    // Qt's reader decodes the document again in the declared encoding: the scanner would no longer see its tags.
    const QString mismatch = QStringLiteral("the encoding declaration does not match the document's bytes (line 1");
    QTest::newRow("UTF-8 bytes declared UTF-16")
        << utf8("<?xml version='1.0' encoding='UTF-16'?><r/>") << 2 << mismatch;
    QTest::newRow("UTF-16LE bytes declared UTF-16BE")
        << encoded(wide.arg(QStringLiteral("UTF-16BE"), QString()), QStringConverter::Utf16LE, false) << 2 << mismatch;
    // The 2000 spaces must still lead to the mismatch message, so a run of white space may not use
    // up the 512-character allowance that the 600 zeros below exceed.
    QTest::newRow("UTF-8 bytes declared UTF-16 past a long run of spaces")
        << QByteArray("<?xml version='1.0'" + QByteArray(2000, ' ') + "encoding='UTF-16'?><r/>") << 2 << mismatch;
    QTest::newRow("declaration too long to check")
        << QByteArray("<?xml version='1." + QByteArray(600, '0') + "' encoding='UTF-16'?><r/>") << 2
        << QStringLiteral("the XML declaration is longer than 512 characters (line 1");
    QTest::newRow("UTF-16LE bytes declared UTF-8")
        << encoded(wide.arg(QStringLiteral("UTF-8"), QString()), QStringConverter::Utf16LE, false) << 2 << mismatch;
}

void TestXmlTagGuard::documents()
{
    QFETCH(QByteArray, document);
    QFETCH(int, limit);
    QFETCH(QString, refusal);

    const QString whole = XmlTagGuard::check(document, limit);
    if (refusal.isEmpty())
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
    else
        QVERIFY2(whole.startsWith(refusal) || whole.contains(refusal), qPrintable(whole));

    // The same answer whatever the pieces: one byte at a time, and through the device in small reads.
    XmlTagGuard bytewise(limit);
    // Feeding goes on after a refusal, so later bytes must leave the message unchanged. No closing
    // call follows either: the verdict has to stand once the last byte is in.
    for (qsizetype i = 0; i < document.size(); ++i)
        bytewise.feed(QByteArrayView(document).sliced(i, 1));
    QCOMPARE(bytewise.errorString(), whole);

    QBuffer source(&document);
    source.open(QIODevice::ReadOnly);
    XmlTagGuardDevice device(&source, limit);
    // Without Unbuffered, QIODevice would read ahead in large blocks and the guard would not see
    // the small requests. Three-byte reads also split UTF-16 and UTF-32 units across calls.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray passed;
    char piece[3];
    for (qint64 n; (n = device.read(piece, sizeof piece)) > 0;)
        passed.append(piece, n);
    QCOMPARE(device.guard().errorString(), whole);
    if (whole.isEmpty())
        QCOMPARE(passed, document);

    // Refused for its declaration: the bytes only. Otherwise decided by its tags alone.
    const bool byTags = refusal.isEmpty() || refusal.contains(u"attributes");

    // As text, as QXmlStreamReader(const QString&) reads it (the declaration no longer names the bytes).
    if (byTags) {
        // Unmarked UTF-8 yields no detected encoding and keeps this conversion. A byte-order mark
        // or a wide '<' selects a decoder instead, which drops the mark so that columns still
        // agree.
        QString text = QString::fromUtf8(document);
        if (const auto detected = QStringConverter::encodingForData(document, u'<'))
            text = QStringDecoder(*detected)(document);
        QCOMPARE(XmlTagGuard::check(QStringView(text), limit), whole);
    }

    // What Qt's reader itself finds: the scanner passes no tag over the limit and refuses none within it.
    if (byTags) {
        const qsizetype most = mostAttributesQtReads(document);
        QCOMPARE(most > limit, !whole.isEmpty());
    }
}

void TestXmlTagGuard::deviceEndsAtRefusal()
{
    // 100,000 attributes: the device hands on no byte past the refused tag's first few, and Qt's reader stops.
    QByteArray document = "<r";
    // The tag is never closed and the document exceeds a million bytes, so reading it all would be
    // plain from the source position.
    for (int i = 0; i < 100000; ++i)
        document += " a" + QByteArray::number(i) + "='1'";
    QBuffer source(&document);
    source.open(QIODevice::ReadOnly);
    XmlTagGuardDevice device(&source, XmlTagGuard::kMaxAttributesPerTag);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&device);
    // After a premature end, QXmlStreamReader asks its device whether it is at the end, so this
    // loop also relies on the guard device saying so once it has refused.
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY(reader.hasError());
    // The unclosed tag would give a reader error even without the guard, so only this check ties
    // the stop to a refusal.
    QVERIFY2(device.guard().refused(), qPrintable(reader.errorString()));
    // The position includes blocks read ahead by the buffered device, hence a bound well above the
    // bytes needed to reach the limit.
    QVERIFY(source.pos() < 64 * 1024);
}

// The class is declared in a source file, so its moc output must be included below for the
// meta-object code to be built.
QTEST_GUILESS_MAIN(TestXmlTagGuard)
#include "tst_xmltagguard.moc"
