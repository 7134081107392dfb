#include "xmldict/XmlGuard.h"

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

QByteArray utf8(const char* text) { return QByteArray(text); }

XmlGuard::Limits attributeLimit(int most)
{
    XmlGuard::Limits limits;
    limits.maxAttributesPerTag = most;
    return limits;
}

// What Qt's reader finds, read until its end or first error: the most attributes on one start tag, the deepest
// nesting, and whether it read the document whole.
struct QtReading {
    qsizetype mostAttributes = 0;
    int deepest = 0;
    bool whole = false;
};

QtReading readWithQt(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    QtReading reading;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            reading.mostAttributes = std::max(reading.mostAttributes, reader.attributes().size());
            reading.deepest = std::max(reading.deepest, ++depth);
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    reading.whole = !reader.hasError();
    return reading;
}

// The document in pieces of the given size; handed, when given, counts the bytes handed out.
XmlGuardDevice::PieceSource piecesOf(const QByteArray& document, qsizetype size, qsizetype* handed = nullptr)
{
    return [document, size, handed, at = qsizetype(0)]() mutable {
        const QByteArray piece = document.mid(at, size);
        at += piece.size();
        if (handed)
            *handed = at;
        return piece;
    };
}

// The guard's answer on the whole document, checked to be the same however the document is cut: one byte at a
// time, and through the device in reads of three bytes from pieces of one to seven.
QString checkedInPieces(const QByteArray& document, const XmlGuard::Limits& limits)
{
    const QString whole = XmlGuard::check(document, limits);
    XmlGuard bytewise(limits);
    for (qsizetype i = 0; i < document.size(); ++i)
        bytewise.feed(QByteArrayView(document).sliced(i, 1));
    if (bytewise.errorString() != whole)
        return QStringLiteral("byte by byte: ") + bytewise.errorString() + QStringLiteral(" instead of ") + whole;

    qsizetype at = 0, step = 1;
    XmlGuardDevice device(
        [&] {
            const QByteArray piece = document.mid(at, step);
            at += piece.size();
            step = step % 7 + 1;
            return piece;
        },
        limits);
    QByteArray passed;
    char piece[3];
    for (qint64 n; (n = device.read(piece, sizeof piece)) > 0;)
        passed.append(piece, n);
    if (device.guard().errorString() != whole)
        return QStringLiteral("through the device: ") + device.guard().errorString() + QStringLiteral(" instead of ")
               + whole;
    if (whole.isEmpty() && passed != document)
        return QStringLiteral("the device changed the document");
    return whole;
}

} // namespace

// The guard in front of every reader of outside XML: it reads a document as Qt's reader will and refuses what no
// document of ours needs before Qt's reader parses it.
class TestXmlGuard : public QObject {
    Q_OBJECT
private slots:
    void documents_data();
    void documents();
    void encodings_data();
    void encodings();
    void shapes_data();
    void shapes();
    void countKeepsUp_data();
    void countKeepsUp();
    void deviceEndsAtRefusal();
    void deviceFillsEachRead();
    void deviceStopsWhenCancelled();
};

void TestXmlGuard::documents_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("refusal"); // a part of the reason, or empty when the document passes

    const auto overTwo = [](int column) {
        return QStringLiteral("a start tag has more than 2 attributes (line 1, column %1)").arg(column);
    };
    const QString plist = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>a=b</key>\n\t<string>x = \"y\" &lt;z a=\"1\" b=\"2\"&gt;</string>\n"
        "</dict>\n</plist>\n");
    QTest::newRow("property list as written") << plist.toUtf8() << 1 << QString();
    QTest::newRow("property list, limit 0")
        << plist.toUtf8() << 0 << QStringLiteral("more than 0 attributes (line 3, column 15)");
    QTest::newRow("at the limit") << utf8("<a x=\"1\" y='2'/>") << 2 << QString();
    QTest::newRow("over the limit") << utf8("<a x=\"1\" y='2' z=\"3\"/>") << 2 << overTwo(17);
    QTest::newRow("spaces around =") << utf8("<a x = \"1\"\n y\t=\t'2' z\n=\"3\"/>") << 2
                                     << QStringLiteral("more than 2 attributes (line 3, column 1)");
    QTest::newRow("= > and quotes inside values") << utf8("<a x=\"a='b'=c>\" y='\"=\"=>'>t=u</a>") << 2 << QString();
    QTest::newRow("over the limit after quoted >") << utf8("<r><a x=\"a>b\" y='>' z=\"3\"/></r>") << 2 << overTwo(22);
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
    // An internal subset is refused at its start, whatever follows.
    QTest::newRow("doctype subset with > and quotes")
        << utf8("<!DOCTYPE r [<!ELEMENT r ANY><!-- it's > --><?pi ' ?>"
                "<!NOTATION n SYSTEM \"a>b]'\">]>\n<r><a x='1' y='2' z='3'/></r>")
        << 2 << QStringLiteral("the document type has an internal subset (line 1, column 13)");
    QTest::newRow("doctype external id with >")
        << utf8("<!DOCTYPE r SYSTEM \"x>y\"><r a='1' b='2'/>") << 2 << QString();
    QTest::newRow("UTF-8 byte-order mark and text")
        << QByteArray("\xEF\xBB\xBF<r>\xC3\xA9\xE2\x82\xAC<a x='1' y='2' z='3'/></r>") << 2 << overTwo(22);
    QTest::newRow("UTF-8 declared Latin-1")
        << utf8("<?xml version='1.0' encoding='ISO-8859-1'?><r a='1' b='2'/>") << 2
        << QStringLiteral("the document declares the encoding \"ISO-8859-1\", which is not read (line 1");

    const QString wide =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<r>\u00e9\U0001F600<a x='1' y='2'%2/></r>");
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
    // Its white space counted too: a declaration the reader would not meet whole in its first read is not checked.
    QTest::newRow("UTF-8 bytes declared UTF-16 past a long run of spaces")
        << QByteArray("<?xml version='1.0'" + QByteArray(2000, ' ') + "encoding='UTF-16'?><r/>") << 2
        << QStringLiteral("the XML declaration is longer than 512 characters (line 1");
    QTest::newRow("declaration too long to check")
        << QByteArray("<?xml version='1." + QByteArray(600, '0') + "' encoding='UTF-16'?><r/>") << 2
        << QStringLiteral("the XML declaration is longer than 512 characters (line 1");
    QTest::newRow("UTF-16LE bytes declared UTF-8")
        << encoded(wide.arg(QStringLiteral("UTF-8"), QString()), QStringConverter::Utf16LE, false) << 2 << mismatch;
}

void TestXmlGuard::documents()
{
    QFETCH(QByteArray, document);
    QFETCH(int, limit);
    QFETCH(QString, refusal);

    const QString whole = checkedInPieces(document, attributeLimit(limit));
    if (refusal.isEmpty())
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
    else
        QVERIFY2(whole.startsWith(refusal) || whole.contains(refusal), qPrintable(whole));

    // Refused for its declaration or its document type: the bytes only. Otherwise decided by its tags alone.
    const bool byTags = refusal.isEmpty() || refusal.contains(u"attributes");

    // As text, as QXmlStreamReader(const QString&) reads it (the declaration no longer names the bytes).
    if (byTags) {
        QString text = QString::fromUtf8(document);
        if (const auto detected = QStringConverter::encodingForData(document, u'<'))
            text = QStringDecoder(*detected)(document);
        QCOMPARE(XmlGuard::check(QStringView(text), attributeLimit(limit)), whole);
    }

    // What Qt's reader itself finds: the guard passes no tag over the limit and refuses none within it.
    if (byTags)
        QCOMPARE(readWithQt(document).mostAttributes > limit, !whole.isEmpty());
}

void TestXmlGuard::encodings_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("refusal"); // a part of the reason, or empty when the document passes
    QTest::addColumn<bool>("qtReads");    // Qt's reader reads the document whole

    const auto notRead = [](const char* name) {
        return QStringLiteral("the document declares the encoding \"%1\", which is not read")
            .arg(QLatin1StringView(name));
    };
    const QString mismatch = QStringLiteral("the encoding declaration does not match the document's bytes");
    const QByteArray body = "<r a='1' b='2'><c d='3'/>\xC3\xA9</r>";
    const auto declared = [&](const char* encoding) {
        return QByteArray("<?xml version='1.0' encoding='") + encoding + "'?>" + body;
    };
    QTest::newRow("no declaration") << body << QString() << true;
    QTest::newRow("UTF-8") << declared("UTF-8") << QString() << true;
    QTest::newRow("UTF-8 in odd case with underscores") << declared("u_T-f8") << QString() << true;
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF" + declared("utf-8")) << QString() << true;
    QTest::newRow("UTF-8 padded with a blank") << declared(" UTF-8") << notRead(" UTF-8") << false;
    QTest::newRow("UTF-8 spelt with a point") << declared("utf.8") << notRead("utf.8") << true;
    QTest::newRow("US-ASCII") << QByteArray("<?xml version='1.0' encoding='US-ASCII'?><r a='1'/>") << QString() << true;
    QTest::newRow("US-ASCII holding a byte beyond it")
        << declared("US-ASCII") << QStringLiteral("a byte beyond ASCII in a document declared US-ASCII") << true;
    QTest::newRow("US-ASCII after a UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding='US-ASCII'?><r/>") << mismatch << false;
    // Markup a reader of ASCII bytes would not see: "+ADw-" is '<' in UTF-7, and "<>" one character in
    // ISO-2022-JP's two-byte mode.
    QTest::newRow("UTF-7") << QByteArray("<?xml version='1.0' encoding='UTF-7'?><r>+ADw-a b+AD0-'1'/+AD4-</r>")
                           << notRead("UTF-7") << true;
    QTest::newRow("ISO-2022-JP") << QByteArray("<?xml version='1.0' encoding='ISO-2022-JP'?><r>\x1b$B<><>\x1b(B</r>")
                                 << notRead("ISO-2022-JP") << true;
    QTest::newRow("EBCDIC by name") << declared("IBM037") << notRead("IBM037") << false;
    QTest::newRow("Latin-1") << declared("latin1") << notRead("latin1") << true;
    // "<?xml version='1.0'?><r/>" in EBCDIC: no ASCII markup for either reader.
    QTest::newRow("EBCDIC bytes") << QByteArray("\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7D"
                                                "\xF1\x4B\xF0\x7D\x6F\x6E\x4C\x99\x61\x6E")
                                  << QString() << false;
    // The reader acts on every encoding the declaration names, and on the character references in it.
    QTest::newRow("a second encoding") << QByteArray("<?xml version='1.0' encoding='UTF-8' encoding='UTF-7'?><r/>")
                                       << notRead("UTF-7") << true;
    QTest::newRow("a character reference in the name") << declared("UTF&#45;7") << notRead("UTF&#45;7") << true;
    QTest::newRow("the name in capitals")
        << QByteArray("<?xml version='1.0' ENCODING='UTF-7'?><r/>") << notRead("UTF-7") << false;
    QTest::newRow("an encoding inside the version")
        << QByteArray("<?xml version='1.0 encoding=\"UTF-7\"'?><r/>") << QString() << false;
    QTest::newRow("no quotes") << QByteArray("<?xml version='1.0' encoding=UTF-7?><r/>")
                               << QStringLiteral("the XML declaration cannot be read") << false;
    QTest::newRow("'?>' inside a value") << QByteArray("<?xml version='1.0' x='?>' encoding='UTF-7'?><r/>")
                                         << QStringLiteral("the XML declaration cannot be read") << false;
    // Not a declaration: the reader refuses one that is not first, and decodes nothing again for it.
    QTest::newRow("after white space") << QByteArray(" <?xml version='1.0' encoding='UTF-7'?><r/>") << QString()
                                       << false;
    QTest::newRow("in capitals") << QByteArray("<?XML version='1.0' encoding='UTF-7'?><r/>") << QString() << false;
    QTest::newRow("another instruction first") << QByteArray("<?xml-stylesheet href='a'?><r/>") << QString() << true;

    const QString wide = QStringLiteral("<?xml version='1.0' encoding='%1'?><r a='1'><b/>\u00e9\U0001F600</r>");
    QTest::newRow("UTF-16LE marked, declared UTF-16LE")
        << encoded(wide.arg(QStringLiteral("UTF-16LE")), QStringConverter::Utf16LE, true) << QString() << true;
    QTest::newRow("UTF-16BE marked, declared UTF-16")
        << encoded(wide.arg(QStringLiteral("UTF-16")), QStringConverter::Utf16BE, true) << QString() << true;
    QTest::newRow("UTF-16BE unmarked, declared UTF-16")
        << encoded(wide.arg(QStringLiteral("UTF-16")), QStringConverter::Utf16BE, false) << mismatch << false;
    QTest::newRow("UTF-32BE marked, declared UTF-32")
        << encoded(wide.arg(QStringLiteral("UTF-32")), QStringConverter::Utf32BE, true) << QString() << true;
    QTest::newRow("UTF-16LE marked, declared UTF-8")
        << encoded(wide.arg(QStringLiteral("UTF-8")), QStringConverter::Utf16LE, true) << mismatch << false;
    QTest::newRow("UTF-16LE marked, declared UTF-7")
        << encoded(wide.arg(QStringLiteral("UTF-7")), QStringConverter::Utf16LE, true) << notRead("UTF-7") << false;
}

// Only documents whose markup the guard sees as the reader will are read; for those, the guard and Qt's reader find
// the same tags, attributes and nesting.
void TestXmlGuard::encodings()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, refusal);
    QFETCH(bool, qtReads);

    const QString whole = checkedInPieces(document, XmlGuard::Limits());
    if (refusal.isEmpty())
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
    else
        QVERIFY2(whole.startsWith(refusal), qPrintable(whole));
    const QtReading qt = readWithQt(document);
    QCOMPARE(qt.whole, qtReads);
    if (!whole.isEmpty() || !qtReads)
        return;
    for (int most = 0; most <= 2; ++most) {
        const bool refused = !XmlGuard::check(document, attributeLimit(most)).isEmpty();
        QVERIFY2(refused == (qt.mostAttributes > most), qPrintable(QString::number(most)));
    }
    for (int depth = 0; depth <= 2; ++depth) {
        XmlGuard::Limits limits;
        limits.maxDepth = depth;
        const bool refused = !XmlGuard::check(document, limits).isEmpty();
        QVERIFY2(refused == (qt.deepest > depth), qPrintable(QString::number(depth)));
    }
}

void TestXmlGuard::shapes_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("depth");
    QTest::addColumn<qint64>("tagValues");
    QTest::addColumn<QString>("refusal"); // a part of the reason, or empty when the document passes

    const QString subset = QStringLiteral("the document type has an internal subset");
    const QByteArray plist = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist><dict/></plist>";
    QTest::newRow("a property list's document type") << plist << 4 << qint64(10) << QString();
    QTest::newRow("'[' in a quoted identifier")
        << utf8("<!DOCTYPE r SYSTEM \"a[b]\"><r/>") << 4 << qint64(10) << QString();
    QTest::newRow("an internal subset") << utf8("<!DOCTYPE r [<!ELEMENT r ANY>]><r/>") << 4 << qint64(10)
                                        << subset + QStringLiteral(" (line 1, column 13)");
    QTest::newRow("an internal subset after a quoted '>'")
        << utf8("<!DOCTYPE r SYSTEM \"x>y\" [ ]><r/>") << 4 << qint64(10) << subset;
    QTest::newRow("an empty internal subset") << utf8("<!DOCTYPE r []><r/>") << 4 << qint64(10) << subset;

    const QString deeper = QStringLiteral("elements are nested more than 3 deep");
    QTest::newRow("nested at the bound") << utf8("<a><b><c>x</c></b></a>") << 3 << qint64(10) << QString();
    QTest::newRow("nested past the bound")
        << utf8("<a><b><c><d>x</d></c></b></a>") << 3 << qint64(10) << deeper + QStringLiteral(" (line 1, column 11)");
    QTest::newRow("empty elements do not nest")
        << utf8("<a><b><c/><c/><c /><c x='/'/></b></a>") << 3 << qint64(10) << QString();
    QTest::newRow("siblings do not nest")
        << utf8("<a><b><c></c><c>x</c></b><b><c/></b></a>") << 3 << qint64(10) << QString();
    QTest::newRow("an unclosed nest past the bound") << utf8("<a><b><c><d><d><d>") << 3 << qint64(10) << deeper;

    const QString crowded = QStringLiteral("the attribute values of a start tag take more than 10 bytes");
    QTest::newRow("tag values at the bound") << utf8("<a x='12345' y=\"67890\"/>") << 4 << qint64(10) << QString();
    QTest::newRow("tag values past the bound")
        << utf8("<a x='12345' y=\"678901\"/>") << 4 << qint64(10) << crowded + QStringLiteral(" (line 1, column 22)");
    // Counted as read: a reference as the character it stands for, in UTF-8.
    QTest::newRow("references at the bound")
        << utf8("<a x='&#x1F600;&lt;' y='&amp;&#233;&#10;&quot;'/>") << 4 << qint64(10) << QString();
    QTest::newRow("references past the bound")
        << utf8("<a x='&#x1F600;&#x1F600;' y='&#233;&#233;'/>") << 4 << qint64(10) << crowded;
    QTest::newRow("values of different tags apart")
        << utf8("<a x='1234567'><b y='1234567'/><b y='1234567'/></a>") << 4 << qint64(10) << QString();
}

void TestXmlGuard::shapes()
{
    QFETCH(QByteArray, document);
    QFETCH(int, depth);
    QFETCH(qint64, tagValues);
    QFETCH(QString, refusal);
    XmlGuard::Limits limits;
    limits.maxDepth = depth;
    limits.maxTagValueBytes = tagValues;
    const QString whole = checkedInPieces(document, limits);
    if (refusal.isEmpty())
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
    else
        QVERIFY2(whole.startsWith(refusal), qPrintable(whole));
    QCOMPARE(XmlGuard::check(QStringView(QString::fromUtf8(document)), limits), whole);
    // Within its bounds, Qt's reader nests no deeper.
    if (whole.isEmpty())
        QVERIFY(readWithQt(document).deepest <= depth);
}

// A text the reader is building counts as it is handed over, in every state the guard can be in: however the
// document is cut, the guard refuses a text no later than a few bytes after the reader's text passes the bound.
// Each row repeats a unit after a head that puts the guard in one state; `grows` is what each unit adds to the
// text the reader holds, in UTF-8 bytes (for markup, the markup itself).
void TestXmlGuard::countKeepsUp_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("grows");
    QTest::addColumn<int>("layout"); // a QStringConverter::Encoding, or -1 for text

    const QString bmp = QString(12, QChar(0x0800));                   // three bytes each
    const QString astral = QStringLiteral("\U00010000").repeated(12); // four bytes each
    const struct {
        const char* name;
        QString head;
        QString unit;
        int grows;
    } shapes[] = {
        {"text", QStringLiteral("<r>"), QStringLiteral("x"), 1},
        {"text, references", QStringLiteral("<r>"), QStringLiteral("&amp;"), 1},
        {"text, astral references", QStringLiteral("<r>"), QStringLiteral("&#x10000;"), 4},
        {"text, CR LF", QStringLiteral("<r>"), QStringLiteral("\r\n"), 1},
        {"text, CR then a reference", QStringLiteral("<r>"), QStringLiteral("\r&#10;\n"), 3},
        {"text, '&' and a long name", QStringLiteral("<r>"), u'&' + bmp, 1 + 3 * 12},
        {"text, '&' and a long astral name", QStringLiteral("<r>"), u'&' + astral, 1 + 4 * 12},
        {"attribute value", QStringLiteral("<r a=\""), QStringLiteral("x"), 1},
        {"attribute value, references", QStringLiteral("<r a='"), QStringLiteral("&#x10000;"), 4},
        {"attribute value, '&' and a long name", QStringLiteral("<r a='"), u'&' + bmp, 1 + 3 * 12},
        {"CDATA of ']'", QStringLiteral("<r><![CDATA["), QStringLiteral("]"), 1},
        {"CDATA of ']x'", QStringLiteral("<r><![CDATA["), QStringLiteral("]x"), 2},
        {"CDATA of ']]x'", QStringLiteral("<r><![CDATA["), QStringLiteral("]]x"), 3},
        {"CDATA of ']>'", QStringLiteral("<r><![CDATA["), QStringLiteral("]>"), 2},
        {"CDATA of CR ']' LF", QStringLiteral("<r><![CDATA["), QStringLiteral("\r]\n"), 3},
        {"CDATA of CR LF", QStringLiteral("<r><![CDATA["), QStringLiteral("\r\n"), 1},
        {"CDATA of three-byte characters", QStringLiteral("<r><![CDATA["), bmp, 3 * 12},
        {"comment of '-'", QStringLiteral("<r><!--"), QStringLiteral("-"), 1},
        {"comment of '-x'", QStringLiteral("<r><!--"), QStringLiteral("-x"), 2},
        {"processing instruction of '?'", QStringLiteral("<r><?pi "), QStringLiteral("?"), 1},
        {"processing instruction of '?x'", QStringLiteral("<r><?pi "), QStringLiteral("?x"), 2},
        {"document type", QStringLiteral("<!DOCTYPE r SYSTEM \""), QStringLiteral("x"), 1},
        {"start tag", QStringLiteral("<r "), QStringLiteral("b"), 1},
        {"end tag", QStringLiteral("<r></"), QStringLiteral("r"), 1},
    };
    const struct {
        const char* name;
        int layout;
    } layouts[] = {
        {"UTF-8", QStringConverter::Utf8},
        {"UTF-16LE", QStringConverter::Utf16LE},
        {"UTF-32BE", QStringConverter::Utf32BE},
        {"text", -1},
    };
    for (const auto& shape : shapes) {
        for (const auto& layout : layouts)
            QTest::addRow("%s, %s", shape.name, layout.name)
                << shape.head << shape.unit << shape.grows << layout.layout;
    }
}

void TestXmlGuard::countKeepsUp()
{
    QFETCH(QString, head);
    QFETCH(QString, unit);
    QFETCH(int, grows);
    QFETCH(int, layout);

    constexpr qint64 kBound = 1000;
    constexpr qint64 kSlack = XmlGuard::kMaxUncountedBytes;
    XmlGuard::Limits limits;
    limits.maxTextBytes = kBound;
    XmlGuard guard(limits);
    // One byte (or one UTF-16 unit) at a time; after each, what the guard holds uncounted stays within the slack.
    qint64 mostUncounted = 0;
    const auto feed = [&](const QString& text) {
        const auto fed = [&](bool passed) {
            if (passed)
                mostUncounted = std::max(mostUncounted, guard.uncounted());
        };
        if (layout < 0) {
            for (const QChar c : text)
                fed(guard.feed(QStringView(&c, 1)));
            return;
        }
        const QByteArray bytes = encoded(text, QStringConverter::Encoding(layout), false);
        for (const char b : bytes)
            fed(guard.feed(QByteArrayView(&b, 1)));
    };
    feed(head);
    QVERIFY2(!guard.refused(), qPrintable(guard.errorString()));
    const int units = int((kBound + kSlack) / grows) + 2;
    for (int n = 1; n <= units; ++n) {
        feed(unit);
        QVERIFY2(mostUncounted <= kSlack, qPrintable(QStringLiteral("%1 bytes uncounted").arg(mostUncounted)));
        // The reader holds n units' worth; past the bound by more than the slack, the guard has refused.
        if (qint64(n) * grows > kBound + kSlack) {
            QVERIFY2(guard.refused(),
                     qPrintable(
                         QStringLiteral("%1 units (%2 bytes) handed over, not refused").arg(n).arg(qint64(n) * grows)));
            return;
        }
    }
    QFAIL("the document never passed the bound");
}

void TestXmlGuard::deviceEndsAtRefusal()
{
    // 100,000 attributes: the device hands on no byte past the refused tag's first few, and Qt's reader stops.
    QByteArray document = "<r";
    for (int i = 0; i < 100000; ++i)
        document += " a" + QByteArray::number(i) + "='1'";
    qsizetype handed = 0;
    XmlGuardDevice device(piecesOf(document, 4096, &handed), XmlGuard::Limits());
    QXmlStreamReader reader(&device);
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY(reader.hasError());
    QVERIFY2(device.stopped() && device.guard().refusal() == XmlGuard::Refusal::Attributes,
             qPrintable(reader.errorString()));
    QVERIFY(handed < 64 * 1024);
}

// Qt's reader decodes its latest read again from its first byte once the declaration has named the encoding. The
// device fills every read, so the declaration is always in the reader's first read and decoded as the guard read
// it, however small the source's pieces.
void TestXmlGuard::deviceFillsEachRead()
{
    const QByteArray document =
        encoded(QStringLiteral("<?xml version='1.0'%1 encoding='UTF-16'?><r a='1'>x</r>").arg(QString(200, u' ')),
                QStringConverter::Utf16BE, true);
    XmlGuardDevice device(piecesOf(document, 3), XmlGuard::Limits());
    QXmlStreamReader reader(&device);
    QStringList seen;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            seen << reader.name().toString() + QString::number(reader.attributes().size());
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(seen, QStringList{QStringLiteral("r1")});
}

void TestXmlGuard::deviceStopsWhenCancelled()
{
    std::atomic<bool> cancel{false};
    qsizetype handed = 0;
    XmlGuardDevice device(
        [&] {
            handed += 8;
            return QByteArrayLiteral("<a>x</a>");
        },
        XmlGuard::Limits(), &cancel);
    char buffer[64];
    QCOMPARE(device.read(buffer, sizeof buffer), qint64(64));
    cancel = true;
    QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
    QVERIFY(device.cancelled() && device.stopped() && !device.guard().refused());
    QCOMPARE(handed, qsizetype(64));
}

QTEST_GUILESS_MAIN(TestXmlGuard)
#include "tst_xmlguard.moc"
