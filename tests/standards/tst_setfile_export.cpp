// The export streams a set's document into its file as the rows are read. What it writes must be, byte for byte,
// the document the one-string writer built (every row read whole, every value a QString, the pieces joined and
// encoded once): sets with awkward texts, texts across the slices the stream cuts, bytes that are not UTF-8,
// numbers and blocks of bytes where texts belong, and more output than one pass of the stream.
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/ModXML.h"
#include "standards/SetFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

namespace {

Database& db() { return *GetStandardsDatabase(); }

// The document as the one-string writer built it.
QByteArray oneStringDocument(const QString& setId)
{
    const auto set =
        db().Select(QStringLiteral("SELECT LastUpdated FROM StandardAbbreviations WHERE Abbreviation=?"), {setId});
    ModXML::PieceList pieces;
    ModXML::CreateElementWithAttributes(
        pieces, u"customStandards",
        {{QStringLiteral("name"), GetSetName(setId)},
         {QStringLiteral("setId"), setId},
         {QStringLiteral("lastUpdated"), set->IdxField(0).StringValue()},
         {QStringLiteral("allowCustomNumbering"),
          GetAllowCustomNumbering(setId) ? QStringLiteral("True") : QStringLiteral("False")}},
        false);
    pieces.append(QLatin1StringView("<levels>"));
    auto levels = db().Select(QStringLiteral("SELECT Level, NumberingFormat, Name FROM StandardLevels WHERE "
                                             "Abbreviation=? ORDER BY IFNULL(Level, 0), NumberingFormat, Name"),
                              {setId});
    for (RecordSet& rs = *levels; !rs.AtEnd(); rs.MoveNext()) {
        ModXML::CreateElementWithAttributes(pieces, u"level",
                                            {{QStringLiteral("number"), QString::number(rs.IdxField(0).IntegerValue())},
                                             {QStringLiteral("numberFormat"), rs.IdxField(1).StringValue()}},
                                            false);
        ModXML::EscapeStringForXml(pieces, rs.IdxField(2).StringValue());
        pieces.append(QLatin1StringView("</level>"));
    }
    pieces.append(QLatin1StringView("</levels><standards>"));
    auto standards = db().Select(
        QStringLiteral("SELECT ID, Parent_ID, Group_ID, Level, HeadingID, Title, Content, LastUpdated, Prefix, Number "
                       "FROM Standards WHERE Abbreviation=? ORDER BY IFNULL(Level, 0), IFNULL(Parent_ID, ''), "
                       "CAST(IFNULL(HeadingID, '') AS INTEGER), ID"),
        {setId});
    static const char16_t* const children[] = {u"setId", u"parentId", u"groupId",     u"level",  u"headingId",
                                               u"title", u"content",  u"lastUpdated", u"prefix", u"number"};
    for (RecordSet& rs = *standards; !rs.AtEnd(); rs.MoveNext()) {
        ModXML::CreateElementWithAttributes(pieces, u"standard", {{QStringLiteral("id"), rs.IdxField(0).StringValue()}},
                                            false);
        for (int child = 0; child < 10; ++child) {
            const QString value = child == 0   ? setId
                                  : child == 3 ? QString::number(rs.IdxField(3).IntegerValue())
                                               : rs.IdxField(child).StringValue();
            ModXML::CreateElementWithKeyAndValue(pieces, children[child], value);
        }
        pieces.append(QLatin1StringView("</standard>"));
    }
    pieces.append(QLatin1StringView("</standards></customStandards>"));
    return pieces.take().toUtf8();
}

// UTF-8 bytes that are not UTF-8 text: a stray continuation byte, a cut-off sequence, an encoded surrogate, a
// code point past U+10FFFF, an overlong slash and bytes that never occur.
const QByteArray kNotUtf8 = QByteArray::fromHex("80"
                                                "e282"
                                                "eda080"
                                                "f4908080"
                                                "c0af"
                                                "fffe"
                                                "c3");

// A hexadecimal blob literal of the bytes.
QString blob(const QByteArray& bytes) { return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex())); }

} // namespace

class TestSetFileExport : public QObject {
    Q_OBJECT

private slots:
    void streamedDocumentIsTheOneStringDocument_data();
    void streamedDocumentIsTheOneStringDocument();
};

void TestSetFileExport::streamedDocumentIsTheOneStringDocument_data()
{
    // Each row: statements run on a set "S" with five levels and three standards "a", "b" (a child of "a") and
    // "c", each a statement and the texts bound to its ?1, ?2, ...
    QTest::addColumn<QList<QStringList>>("statements");

    const char16_t awkward[] = u"Tom & \"Jerry\" <b>'s</b> \u0001\u0008\u001F\u007F\u0084 tab\tNEL\u0085 nbsp\u00A0 "
                               u"cr\r\ncr\r \uFFFE\uFFFF \U0001F600 \U0001F1EB\U0001F1F7 end";
    const QString awkwardText = QString::fromUtf16(awkward, std::size(awkward) - 1);
    QTest::newRow("awkward texts everywhere") << QList<QStringList>{
        {QStringLiteral("UPDATE Standards SET Title=?1, Content=?1, Prefix=?1, Number=?1, LastUpdated=?1, "
                        "Group_ID=?1, HeadingID=?1"),
         awkwardText},
        {QStringLiteral("UPDATE StandardLevels SET Name=?1, NumberingFormat=?1"), awkwardText},
        {QStringLiteral("UPDATE StandardAbbreviations SET Name=?1, LastUpdated=?1"), awkwardText}};

    // The stream cuts long texts into slices: 64 KiB of UTF-8 from the store, 32 Ki characters of a set's name.
    // A character of four bytes, an escaped one and a byte-order mark at each cut, and just after it.
    for (int shift : {-3, -2, -1, 0, 1}) {
        const QString tail = QStringLiteral("\U0001F600&\uFEFF<\r");
        QTest::addRow("slices cut at %d", shift)
            << QList<QStringList>{{QStringLiteral("UPDATE Standards SET Content=?1"),
                                   QString(65536 + shift, u'x') + tail + QString(70000, u'y')},
                                  {QStringLiteral("UPDATE StandardAbbreviations SET Name=?1"),
                                   QString(32767 + shift, u'n') + tail + QString(40000, u'm')}};
    }
    QTest::newRow("a byte-order mark at the start")
        << QList<QStringList>{{QStringLiteral("UPDATE Standards SET Content=?1, Title=?2"),
                               QStringLiteral("\uFEFFshort"), QStringLiteral("\uFEFF") + QString(70000, u't')}};

    // Bytes another program stored that are not UTF-8, in short texts and in one longer than a slice.
    QTest::newRow("not UTF-8") << QList<QStringList>{
        {QStringLiteral("UPDATE Standards SET Content=CAST(%1 AS TEXT), Title=CAST(%2 AS TEXT)")
             .arg(blob("a" + kNotUtf8 + "b"),
                  blob(QByteArray(65530, 'a') + kNotUtf8.repeated(3) + QByteArray(70000, 'b')))},
        {QStringLiteral("UPDATE StandardLevels SET Name=CAST(%1 AS TEXT)").arg(blob(kNotUtf8))},
        {QStringLiteral("UPDATE StandardAbbreviations SET Name=CAST(%1 AS TEXT)").arg(blob(kNotUtf8 + "z"))}};
    // Numbers and blocks of bytes where texts belong, texts where numbers belong, and NULLs.
    QTest::newRow("other kinds of value") << QList<QStringList>{
        {QStringLiteral("UPDATE Standards SET Title=42, Content=2.5, Prefix=x'00414243', Number=1e20, HeadingID=7, "
                        "LastUpdated=-0.0 WHERE Content='a'")},
        {QStringLiteral("UPDATE Standards SET Level='12abc', Title=NULL, Content=NULL, Number=NULL, Prefix='' "
                        "WHERE Content='b'")},
        {QStringLiteral("UPDATE Standards SET Level=2.7, Group_ID=x'' WHERE Content='c'")},
        {QStringLiteral("UPDATE StandardLevels SET Level=NULL, Name=NULL WHERE Level=3")},
        {QStringLiteral("UPDATE StandardLevels SET Level='4x', NumberingFormat=5 WHERE Level=4")},
        {QStringLiteral("UPDATE StandardAbbreviations SET LastUpdated=20240101")}};

    // Standards that the level, the parent's ID and the position do not tell apart, for the IDs to order, stored
    // in the reverse of that order: NULL and 0 as the level; NULL and "" as the parent; positions that read as the
    // same number; keys of other kinds (a text level, a block of bytes as level, parent and ID); and keys that
    // begin alike.
    const auto tied = [](const char* id, const char* level, const char* position, const char* parent) {
        return QStringLiteral("SELECT %1, Abbreviation, %2, %3, %4, 'tied' FROM StandardAbbreviations")
            .arg(QLatin1StringView(id), QLatin1StringView(level), QLatin1StringView(position),
                 QLatin1StringView(parent));
    };
    QTest::newRow("standards tied but for their IDs") << QList<QStringList>{
        {QStringLiteral("INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Parent_ID, Content) ")
         + QStringList{tied("x'542d39'", "NULL", "'1'", "NULL"), tied("'T-9'", "NULL", "'1'", "NULL"),
                       tied("'T-8'", "0", "'01'", "''"), tied("'T-7'", "0", "' 1'", "NULL"),
                       tied("'T-6'", "0", "'1x'", "''"), tied("'T-5'", "0", "'1'", "x''"),
                       tied("'T-4'", "0", "'1'", "x''"), tied("'T-3'", "'1x'", "'2'", "'P'"),
                       tied("'T-2'", "'1x'", "'2'", "'P'"), tied("'S-1'", "'1x'", "'2'", "'PP'"),
                       tied("'T-1'", "x'01'", "NULL", "'P'"), tied("'T-0'", "x'01'", "''", "'P'"),
                       tied("'T'", "x'01'", "'0'", "'P'")}
               .join(QStringLiteral(" UNION ALL "))}};

    // More than one pass of the stream.
    QTest::newRow("many standards") << QList<QStringList>{
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                        "INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Title, Content) "
                        "SELECT 'M-' || i, (SELECT Abbreviation FROM StandardAbbreviations), 1, i, i || '.', "
                        "'standard ' || i || ' & more' FROM n")}};
}

void TestSetFileExport::streamedDocumentIsTheOneStringDocument()
{
    QFETCH(QList<QStringList>, statements);
    const ScopedStandardsStore store;
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QString setId;
    QVERIFY(GetStandardsDatabase());
    QVERIFY(CreateSetWithName(QStringLiteral("S"), setId, true));
    const QString a = AddRoot(setId, QStringLiteral("P"), QStringLiteral("1."), QStringLiteral("a"));
    AddChild(setId, a, QString(), QStringLiteral("1.1."), QStringLiteral("b"));
    AddRoot(setId, QString(), QStringLiteral("2."), QStringLiteral("c"));
    for (const QStringList& statement : statements) {
        QList<SqlValue> values;
        for (qsizetype i = 1; i < statement.size(); ++i)
            values.append(statement.at(i));
        QVERIFY2(db().Execute(statement.first(), values), qPrintable(db().ErrorMessage()));
        QVERIFY2(SelectValue(QStringLiteral("SELECT changes() AS n"), {}, QStringLiteral("n")).Int64Value() > 0,
                 qPrintable(statement.first().left(100)));
        QVERIFY(db().Commit());
    }
    const QByteArray expected = oneStringDocument(setId);

    QByteArray streamed;
    int pieces = 0;
    QCOMPARE(ExportCustomSet(setId,
                             [&](QByteArrayView utf8) {
                                 streamed.append(utf8);
                                 ++pieces;
                             }),
             ExportOutcome::Written);
    QCOMPARE(streamed.size(), expected.size());
    QVERIFY(streamed == expected);
    QVERIFY(ExportCustomSet(setId).toUtf8() == expected);
    if (expected.size() > 4 * ModXML::Utf8Stream::kPassSize)
        QVERIFY2(pieces > 1, "the document went to the sink in one piece");

    // And in a set file, as the window writes it.
    const QString path = files.filePath(QStringLiteral("set.kvcs"));
    SetFile::Writer file(path);
    QCOMPARE(ExportCustomSet(setId, [&file](QByteArrayView utf8) { file.Write(utf8); }), ExportOutcome::Written);
    file.Commit();
    QVERIFY(SetFile::ReadSetFile(path) == expected);
}

QTEST_GUILESS_MAIN(TestSetFileExport)
#include "tst_setfile_export.moc"
