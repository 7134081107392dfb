// Set files whose texts are longer than the store can hold in one value, against a real encrypted store: each is
// refused with a message that says so in plain words, and nothing of it is stored. The limit is lowered for the
// test so the files stay small; the lengths are counted as the store counts them, in UTF-8.
#include "tests/support/HostileXml.h"
#include "tests/support/StandardsFixture.h"

#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

#include <optional>

using namespace ModStandardsDb;
using ModXML::KorvathXMLReader;
using TestSupport::ScopedStandardsStore;

namespace {

constexpr qint64 kLimit = 1000;
// What one row holds: the attribute values of one tag, or a standard's ID and texts, together.
constexpr qint64 kTagLimit = 2048;

const QString kSetId = QStringLiteral("0A0A0A0A-1111-2222-3333-444444444444");

// A whole set document with one standard; the parts a case makes long are given as XML, unescaped.
QString document(const QString& setName, const QString& standardId, const QString& contentXml)
{
    return QStringLiteral("<customStandards name=\"%1\" setId=\"%2\" lastUpdated=\"2024-01-01 00:00:00\" "
                          "allowCustomNumbering=\"False\"><levels><level number=\"1\" numberFormat=\"Numeric\">"
                          "Strand</level></levels><standards><standard id=\"%3\"><setId>%2</setId><parentId/>"
                          "<groupId/><level>1</level><headingId>1</headingId><title>1.</title>"
                          "<content>%4</content><lastUpdated/><prefix/><number>1.</number></standard>"
                          "</standards></customStandards>")
        .arg(setName, kSetId, standardId, contentXml);
}

const QString kLong = QStringLiteral("UnsupportedFormatException");
const QString kLongWords = QStringLiteral("longer than a standards set can hold: one text may take at most 1000 bytes");

QString repeated(const QString& piece, qint64 times) { return piece.repeated(qsizetype(times)); }

} // namespace

class TestSetFileBounds : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        mStore.emplace();
        QVERIFY(mFiles.isValid());
    }
    void cleanup() { mStore.reset(); }

    void hostileFileIsRefused_data();
    void hostileFileIsRefused();
    void textAtTheLimitIsStored_data();
    void textAtTheLimitIsStored();
    void utf16FileIsMeasuredInCharacters();
    void rowAtTheBoundIsStoredAndPastItRefused_data();
    void rowAtTheBoundIsStoredAndPastItRefused();
    void refusedWithoutReadingOn_data();
    void refusedWithoutReadingOn();

private:
    // Writes the document as a set file (in UTF-8, or in UTF-16 with a byte-order mark) and imports it as the main
    // window does, unpacked as it is read; the Set ID is agreed to.
    LoadOutcome importAsWindow(const QString& xml, QString& setId, bool utf16 = false)
    {
        const QString path = mFiles.filePath(QStringLiteral("hostile.kvcs"));
        if (utf16) {
            const QByteArray bytes = QByteArray("\xFF\xFE", 2)
                                     + QByteArray(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
            gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb6");
            if (!gz || gzwrite(gz, bytes.constData(), unsigned(bytes.size())) != int(bytes.size()) || gzclose(gz))
                qFatal("cannot write %s", qPrintable(path));
        } else {
            SetFile::WriteSetFile(path, xml);
        }
        SetFile::Reader file(path);
        const KorvathXMLReader::PieceSource pieces = [&file] { return file.ReadPiece(); };
        return LoadStandardsFromXml(pieces, [](const QString&) { return true; }, setId);
    }

    // Writes the document (head, the unit `times` times, tail) as a set file piece by piece, in UTF-8 or in UTF-16
    // with a byte-order mark.
    QString writeRepeated(const QString& head, const QString& unit, qint64 times, const QString& tail, bool utf16)
    {
        const QString path = mFiles.filePath(QStringLiteral("repeated.kvcs"));
        gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb1");
        const auto put = [&](const QString& text) {
            const QByteArray bytes =
                utf16 ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) : text.toUtf8();
            if (!gz || gzwrite(gz, bytes.constData(), unsigned(bytes.size())) != int(bytes.size()))
                qFatal("cannot write %s", qPrintable(path));
        };
        put(utf16 ? QChar(0xFEFF) + head : head);
        const QString block = unit.repeated(qMax<qsizetype>(1, 65536 / unit.size()));
        qint64 left = times;
        for (; left * unit.size() >= block.size(); left -= block.size() / unit.size())
            put(block);
        put(unit.repeated(qsizetype(left)) + tail);
        if (gzclose(gz) != Z_OK)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    std::optional<ScopedStandardsStore> mStore;
    QTemporaryDir mFiles;
};

void TestSetFileBounds::hostileFileIsRefused_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("exceptionClass");
    QTest::addColumn<QString>("words"); // what the message says is wrong
    const QString shortText = QStringLiteral("text");
    const QString over(kLimit + 1, u'x');

    // A set file's elements carry four attributes at most; a tag with many more is refused before it is parsed.
    const auto attributes = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral(" a%1=\"\"").arg(i);
        return text;
    };
    QTest::newRow("too many attributes") << document(QStringLiteral("S"),
                                                     QStringLiteral("ID-1\"") + attributes(17).chopped(1), shortText)
                                         << QStringLiteral("XmlReaderException")
                                         << QStringLiteral("more than 16 attributes");
    QTest::newRow("many attributes on an unknown element")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"),
                    QStringLiteral("<b") + attributes(100) + QStringLiteral("/>"))
        << QStringLiteral("XmlReaderException") << QStringLiteral("more than 16 attributes");

    QTest::newRow("element text") << document(QStringLiteral("S"), QStringLiteral("ID-1"), over) << kLong << kLongWords;
    QTest::newRow("set name attribute") << document(over, QStringLiteral("ID-1"), shortText) << kLong << kLongWords;
    QTest::newRow("standard id attribute") << document(QStringLiteral("S"), over, shortText) << kLong << kLongWords;
    // 334 characters, 1002 bytes once written as UTF-8.
    QTest::newRow("characters of three bytes")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"), repeated(QStringLiteral("\u20AC"), 334)) << kLong
        << kLongWords;
    QTest::newRow("attribute of three-byte characters")
        << document(repeated(QStringLiteral("\u20AC"), 334), QStringLiteral("ID-1"), shortText) << kLong << kLongWords;
    // Small CDATA sections, each far under the limit, 1010 bytes together.
    QTest::newRow("CDATA pieces") << document(QStringLiteral("S"), QStringLiteral("ID-1"),
                                              repeated(QStringLiteral("<![CDATA[0123456789]]>"), 101))
                                  << kLong << kLongWords;
    // Character references, each four bytes once read: 1004 bytes from short markup.
    QTest::newRow("character references")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"), repeated(QStringLiteral("&#x1F600;"), 251)) << kLong
        << kLongWords;
    QTest::newRow("references in an attribute")
        << document(repeated(QStringLiteral("&#x1F600;"), 251), QStringLiteral("ID-1"), shortText) << kLong
        << kLongWords;
    // Plain text, a CDATA section and references, counted together.
    QTest::newRow("text, CDATA and references together")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"),
                    QString(400, u'a') + QStringLiteral("<![CDATA[") + QString(400, u'b') + QStringLiteral("]]>")
                        + repeated(QStringLiteral("&#233;"), 101))
        << kLong << kLongWords;
    // The level's name is stored as well.
    QTest::newRow("level name") << document(QStringLiteral("S"), QStringLiteral("ID-1"), shortText)
                                       .replace(QStringLiteral(">Strand<"), QLatin1Char('>') + over + QLatin1Char('<'))
                                << kLong << kLongWords;

    // The parser decodes whatever encoding a file declares; markup hidden from a reader of ASCII bytes would get
    // past every bound. Only UTF-8 (and UTF-16 or UTF-32, told by the first bytes) is read.
    const QString unsupported = QStringLiteral("UnsupportedFormatException");
    const auto encodingWords = [](const char* name) {
        return QStringLiteral("declares the text encoding \"%1\", which is not supported").arg(QLatin1StringView(name));
    };
    const QByteArray plain = document(QStringLiteral("S"), QStringLiteral("ID-1"), shortText).toUtf8();
    QByteArray crowded = plain;
    crowded.insert(crowded.indexOf(" setId="), HostileXml::attributes(100));
    QTest::newRow("UTF-7, 100 attributes hidden from a byte reader")
        << QString::fromLatin1(HostileXml::utf7(crowded)) << unsupported << encodingWords("UTF-7");
    QTest::newRow("ISO-2022-JP, a text of two-byte characters") << QString::fromLatin1(
        HostileXml::declaration("ISO-2022-JP")
        + document(QStringLiteral("S"), QStringLiteral("ID-1"), QString::fromLatin1(HostileXml::iso2022jpPairs(600)))
              .toLatin1()) << unsupported << encodingWords("ISO-2022-JP");
    QTest::newRow("Latin-1") << QString::fromLatin1(HostileXml::declaration("ISO-8859-1") + plain) << unsupported
                             << encodingWords("ISO-8859-1");

    // A set file has no document type; an internal subset is refused before the parser reads any of it.
    const QString ownType = QStringLiteral("declares a document type of its own");
    QTest::newRow("document type with an internal subset")
        << QStringLiteral("<!DOCTYPE customStandards [<!ELEMENT customStandards ANY>]>") + QString::fromUtf8(plain)
        << unsupported << ownType;
    QTest::newRow("document type of empty entities")
        << QStringLiteral("<!DOCTYPE customStandards [%1]>").arg(QStringLiteral("<!ENTITY e ''>").repeated(1000))
               + QString::fromUtf8(plain)
        << unsupported << ownType;
    QString defaults;
    for (int i = 0; i < 1000; ++i)
        defaults += QStringLiteral(" d%1 CDATA 'x'").arg(i);
    QTest::newRow("attribute defaults in the document type")
        << QStringLiteral("<!DOCTYPE customStandards [<!ATTLIST standard%1>]>").arg(defaults) + QString::fromUtf8(plain)
        << unsupported << ownType;

    // A set file needs a handful of levels; deeper nesting is refused as soon as it passes the bound.
    QTest::newRow("elements nested past the bound in a text")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"), QString::fromLatin1(HostileXml::nested("a", 40)))
        << unsupported << QStringLiteral("nested more than 32 deep");

    // Each attribute under the bound for one text, three of them past the bound for one tag.
    QString threeValues = document(QString(900, u'n'), QStringLiteral("ID-1"), shortText);
    threeValues.insert(threeValues.indexOf(QStringLiteral(" setId=")),
                       QStringLiteral(" a=\"%1\" b=\"%1\"").arg(QString(900, u'v')));
    QTest::newRow("attribute values of one tag past the bound together")
        << threeValues << unsupported << QStringLiteral("its attributes may take at most 2 KiB together");
    // Each text under the bound for one, a standard's texts past the bound for a row together: refused as soon as
    // reading passes it, not held until the standard ends.
    QString threeTexts = document(QStringLiteral("S"), QStringLiteral("ID-1"), QString(900, u'c'));
    threeTexts.replace(QStringLiteral("<title>1.</title>"), QStringLiteral("<title>%1</title>").arg(QString(900, u't')))
        .replace(QStringLiteral("<number>1.</number>"), QStringLiteral("<number>%1</number>").arg(QString(900, u'n')));
    QTest::newRow("texts of one standard past the bound together")
        << threeTexts << unsupported << QStringLiteral("its ID and texts may take at most 2 KiB together");
}

void TestSetFileBounds::hostileFileIsRefused()
{
    QFETCH(QString, xml);
    QFETCH(QString, exceptionClass);
    QFETCH(QString, words);
    // A set stored under the same ID first: the refused file must leave it as it was.
    QString storedId;
    QVERIFY(LoadStandardsFromXmlString(document(QStringLiteral("Old"), QStringLiteral("OLD-1"), QStringLiteral("old")),
                                       storedId));
    QCOMPARE(storedId, kSetId);
    const QString before = ExportCustomSet(kSetId);

    const ScopedMaxSetTextBytes limit(kLimit);
    const ScopedMaxSetRowBytes tags(kTagLimit);
    QString setId = QStringLiteral("unchanged");
    try {
        importAsWindow(xml, setId);
        QFAIL("the file was imported");
    } catch (const RuntimeException& e) {
        QCOMPARE(e.className(), exceptionClass);
        QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
    }
    QCOMPARE(setId, QString());
    QVERIFY(!GetStandardsDatabase()->InTransaction());
    QCOMPARE(ExportCustomSet(kSetId), before);
    QCOMPARE(SelectValue(QStringLiteral("SELECT COUNT(*) AS n FROM StandardAbbreviations"), {}, QStringLiteral("n"))
                 .Int64Value(),
             1);
}

void TestSetFileBounds::textAtTheLimitIsStored_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("name");
    // 333 three-byte characters and one byte: exactly the limit in UTF-8.
    const QString atLimit = repeated(QStringLiteral("\u20AC"), 333) + QLatin1Char('x');
    QTest::newRow("element text") << document(QStringLiteral("S"), QStringLiteral("ID-1"), atLimit) << atLimit
                                  << QStringLiteral("S");
    QTest::newRow("attribute") << document(atLimit, QStringLiteral("ID-1"), QStringLiteral("c")) << QStringLiteral("c")
                               << atLimit;
    // Each text is measured on its own: CDATA sections in two elements, over the limit only together, and a long
    // attribute value before a text.
    const QString cdata = QStringLiteral("<![CDATA[%1]]]>").arg(QString(600, u'c'));
    QTest::newRow("CDATA sections in two elements")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"), cdata)
               .replace(QStringLiteral("<title>1.</title>"), QStringLiteral("<title>%1</title>").arg(cdata))
        << QString(600, u'c') + u']' << QStringLiteral("S");
    QTest::newRow("attribute value, then text")
        << document(QStringLiteral("S"), QStringLiteral("ID-1"), QString(900, u't'))
               .replace(QStringLiteral("<content>"), QStringLiteral("<content note=\"%1\">").arg(QString(900, u'n')))
        << QString(900, u't') << QStringLiteral("S");
    // The attribute values of one tag, each under the bound for one text, exactly at the bound for a tag together:
    // 60 bytes of the set's ID, date and flag, the name and two more.
    QString atTagLimit = document(QStringLiteral("S"), QStringLiteral("ID-1"), QStringLiteral("c"));
    atTagLimit.insert(
        atTagLimit.indexOf(QStringLiteral(" setId=")),
        QStringLiteral(" a=\"%1\" b=\"%2\"").arg(QString(994, u'a'), QString(kTagLimit - 60 - 1 - 994, u'b')));
    QTest::newRow("attribute values of one tag") << atTagLimit << QStringLiteral("c") << QStringLiteral("S");
    // References count as the character they stand for: 250 of four bytes each.
    const QString references = repeated(QStringLiteral("&#x1F600;"), 250);
    QTest::newRow("references") << document(QStringLiteral("S"), QStringLiteral("ID-1"), references)
                                << repeated(QStringLiteral("\U0001F600"), 250) << QStringLiteral("S");
    // Line ends count as the one character they are read as.
    const QString crlf = repeated(QStringLiteral("a\r\n"), 500);
    QTest::newRow("CR LF line ends") << document(QStringLiteral("S"), QStringLiteral("ID-1"), crlf)
                                     << repeated(QStringLiteral("a\n"), 500) << QStringLiteral("S");
}

void TestSetFileBounds::textAtTheLimitIsStored()
{
    QFETCH(QString, xml);
    QFETCH(QString, content);
    QFETCH(QString, name);
    const ScopedMaxSetTextBytes limit(kLimit);
    const ScopedMaxSetRowBytes tags(kTagLimit);
    QString setId;
    QCOMPARE(importAsWindow(xml, setId), LoadOutcome::Stored);
    QCOMPARE(setId, kSetId);
    QCOMPARE(GetSetName(kSetId), name);
    QCOMPARE(SelectValue(QStringLiteral("SELECT Content AS c FROM Standards WHERE ID=?"), {QStringLiteral("ID-1")},
                         QStringLiteral("c"))
                 .StringValue(),
             content);
}

void TestSetFileBounds::utf16FileIsMeasuredInCharacters()
{
    // 1000 characters are 2000 bytes of UTF-16 and 1000 bytes once stored: at the limit.
    const ScopedMaxSetTextBytes limit(kLimit);
    QString setId;
    QCOMPARE(importAsWindow(document(QStringLiteral("S"), QStringLiteral("ID-1"), QString(kLimit, u'x')), setId, true),
             LoadOutcome::Stored);
    QCOMPARE(SelectValue(QStringLiteral("SELECT length(Content) AS n FROM Standards WHERE ID=?"),
                         {QStringLiteral("ID-1")}, QStringLiteral("n"))
                 .Int64Value(),
             kLimit);
    // One more is refused, with nothing stored.
    QVERIFY(DeleteSet(kSetId, true));
    QVERIFY_THROWS_EXCEPTION(
        UnsupportedFormatException,
        importAsWindow(document(QStringLiteral("S"), QStringLiteral("ID-1"), QString(kLimit + 1, u'x')), setId, true));
    QVERIFY(!HasSetForId(kSetId));
}

void TestSetFileBounds::rowAtTheBoundIsStoredAndPastItRefused_data()
{
    // The row of the store a case fills: a level's, a standard's without a date element, or one whose date element
    // is empty (its row holds no date, though the set has one).
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("beyond");  // bytes past the bound
    for (const char* row : {"level", "standard", "standard dated empty"}) {
        QTest::addRow("%s, at the bound", row) << QString::fromLatin1(row) << 0;
        QTest::addRow("%s, one byte past", row) << QString::fromLatin1(row) << 1;
    }
}

// A row's texts with the set's ID (a level's name and numbering format, a standard's ID and texts), as the import
// measures them: at the bound the file is stored, one byte past it is refused with a message that names the bound
// and nothing is stored. The first standard of the file gives no date of its own, or an empty one: what its row
// holds is counted (the set's date, or none), not the set's date while its other texts are read. The dated one is in
// a set of a ten-character ID, so its texts come near the bound without the set's ID.
void TestSetFileBounds::rowAtTheBoundIsStoredAndPastItRefused()
{
    QFETCH(QString, row);
    QFETCH(int, beyond);
    const ScopedMaxSetRowBytes rows(kTagLimit);
    const bool dated = row == u"standard dated empty";
    const QString setIdOfFile = dated ? QStringLiteral("ABCDEFGHIJ") : kSetId;
    const qint64 room = kTagLimit - setIdOfFile.size() + beyond;
    QString xml = document(QStringLiteral("S"), QStringLiteral("ID-1"), QStringLiteral("c"));
    xml.replace(kSetId, setIdOfFile);
    if (row == u"level") {
        // "Numeric": the level's numbering format.
        xml.replace(QStringLiteral(">Strand<"), QLatin1Char('>') + QString(room - 7, u'n') + QLatin1Char('<'));
    } else {
        // "ID-1", "1", "1." and "1." beside the content, and the set's date "2024-01-01 00:00:00" where the standard
        // gives no date element.
        const qint64 others = 4 + 1 + 2 + 2 + (dated ? 0 : 19);
        xml.replace(QStringLiteral("<content>c</content>"),
                    QStringLiteral("<content>%1</content>").arg(QString(room - others, u'c')));
        if (!dated)
            xml.replace(QStringLiteral("<lastUpdated/>"), QString());
    }
    QString setId;
    if (beyond == 0) {
        QCOMPARE(importAsWindow(xml, setId), LoadOutcome::Stored);
        QCOMPARE(setId, setIdOfFile);
        return;
    }
    const QString words = row == u"level" ? QStringLiteral("its name and numbering format may take at most 2 KiB")
                                          : QStringLiteral("its ID and texts may take at most 2 KiB");
    try {
        importAsWindow(xml, setId);
        QFAIL("the file was imported");
    } catch (const UnsupportedFormatException& e) {
        QVERIFY2(e.Message().contains(words), qPrintable(e.Message()));
    }
    QVERIFY(!HasSetForId(setIdOfFile));
}

// A text far past the bound, of a shape a reader would hold back while it waits to see whether it ends: refused
// with the first piece of the file, the rest of the file never read.
void TestSetFileBounds::refusedWithoutReadingOn_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("utf16");

    const QString open = document(QStringLiteral("S"), QStringLiteral("ID-1"), QStringLiteral("@"));
    const QString head = open.left(open.indexOf(u'@'));
    const QString tail = open.mid(open.indexOf(u'@') + 1);
    QTest::newRow("CDATA of ']'") << head + QStringLiteral("<![CDATA[") << QStringLiteral("]")
                                  << QStringLiteral("]]>") + tail << false;
    QTest::newRow("CDATA of ']', UTF-16")
        << head + QStringLiteral("<![CDATA[") << QStringLiteral("]") << QStringLiteral("]]>") + tail << true;
    QTest::newRow("CDATA of CR ']' LF") << head + QStringLiteral("<![CDATA[") << QStringLiteral("\r]\n")
                                        << QStringLiteral("]]>") + tail << false;
    QTest::newRow("comment of '-x'") << head + QStringLiteral("<!--") << QStringLiteral("-x")
                                     << QStringLiteral("-->") + tail << false;
    QTest::newRow("processing instruction of '?'")
        << head + QStringLiteral("<?pi ") << QStringLiteral("?") << QStringLiteral("?>") + tail << false;
    QTest::newRow("'&' and a long name, UTF-16") << head << u'&' + QString(12, QChar(0x0800)) << tail << true;
}

void TestSetFileBounds::refusedWithoutReadingOn()
{
    QFETCH(QString, head);
    QFETCH(QString, unit);
    QFETCH(QString, tail);
    QFETCH(bool, utf16);
    // 16 MiB and more unpacked, in pieces of 1 MiB.
    const qint64 times = (qint64(16) << 20) / unit.size() + 1;
    const QString path = writeRepeated(head, unit, times, tail, utf16);
    const ScopedMaxSetTextBytes limit(kLimit);
    const ScopedMaxSetRowBytes tags(kTagLimit);
    SetFile::Reader file(path);
    qint64 read = 0;
    const KorvathXMLReader::PieceSource pieces = [&] {
        const QByteArray piece = file.ReadPiece();
        read += piece.size();
        return piece;
    };
    const ConfirmSetId agree = [](const QString&) { return true; };
    QString setId;
    try {
        LoadStandardsFromXml(pieces, agree, setId);
        QFAIL("the file was imported");
    } catch (const UnsupportedFormatException& e) {
        QVERIFY2(e.Message().contains(kLongWords), qPrintable(e.Message()));
    }
    QVERIFY2(read <= SetFile::kReadChunkSize,
             qPrintable(QStringLiteral("%1 bytes unpacked before the refusal").arg(read)));
    QVERIFY(!HasSetForId(kSetId));
}

QTEST_GUILESS_MAIN(TestSetFileBounds)
#include "tst_setfile_bounds.moc"
