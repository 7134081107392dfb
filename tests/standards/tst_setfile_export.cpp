// The export streams a set's document into its file as the rows are read. What it writes must be, byte for byte,
// the document the one-string writer built (every row read whole, every value a QString, the pieces joined and
// encoded once): sets with awkward texts, texts across the slices the stream cuts, bytes that are not UTF-8,
// numbers and blocks of bytes where texts belong, and more output than one pass of the stream.
#include "tests/support/StandardsFixture.h"

#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/ModXML.h"
#include "standards/SetFile.h"

#include <QDir>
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

// The set "S" with five levels and three standards "a" (prefixed "P"), "b" below it and "c", in a private store.
struct ThreeStandards {
    QString setId, a, c;
};
ThreeStandards makeThreeStandards()
{
    ThreeStandards t;
    if (!GetStandardsDatabase() || !CreateSetWithName(QStringLiteral("S"), t.setId, true))
        qFatal("the set cannot be made");
    t.a = AddRoot(t.setId, QStringLiteral("P"), QStringLiteral("1."), QStringLiteral("a"));
    AddChild(t.setId, t.a, QString(), QStringLiteral("1.1."), QStringLiteral("b"));
    t.c = AddRoot(t.setId, QString(), QStringLiteral("2."), QStringLiteral("c"));
    return t;
}

// A hexadecimal blob literal of the bytes.
QString blob(const QByteArray& bytes) { return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex())); }

} // namespace

class TestSetFileExport : public QObject {
    Q_OBJECT

private slots:
    void streamedDocumentIsTheOneStringDocument_data();
    void streamedDocumentIsTheOneStringDocument();
    void idsComeBackAsTheyAreOrNothingIsWritten_data();
    void idsComeBackAsTheyAreOrNothingIsWritten();
};

void TestSetFileExport::streamedDocumentIsTheOneStringDocument_data()
{
    // Each row: statements run on a set "S" with five levels and three standards "a", "b" (a child of "a") and
    // "c", each a statement and the texts bound to its ?1, ?2, ...
    QTest::addColumn<QList<QStringList>>("statements");

    const char16_t awkward[] = u"Tom & \"Jerry\" <b>'s</b> \u0001\u0008\u001F\u007F\u0084 tab\tNEL\u0085 nbsp\u00A0 "
                               u"cr\r\ncr\r \uFFFE\uFFFF \U0001F600 \U0001F1EB\U0001F1F7 end";
    const QString awkwardText = QString::fromUtf16(awkward, std::size(awkward) - 1);
    // An ID with a character a set file leaves out is refused (idsComeBackAsTheyAreOrNothingIsWritten): the group's
    // ID is as awkward as an ID may be.
    const QString awkwardId = QStringLiteral("Tom & \"Jerry\" <b>'s</b> tab\tNEL\u0085 nbsp\u00A0 cr\r\ncr\r "
                                             "\U0001F600 \U0001F1EB\U0001F1F7 end");
    QTest::newRow("awkward texts everywhere") << QList<QStringList>{
        {QStringLiteral("UPDATE Standards SET Title=?1, Content=?1, Prefix=?1, Number=?1, LastUpdated=?1, "
                        "Group_ID=?2, HeadingID=?1"),
         awkwardText, awkwardId},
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
    // same number; keys of other kinds (a text level, a block of bytes as level and as an empty parent); and keys
    // that begin alike. (An ID stored as a block of bytes is refused: idsComeBackAsTheyAreOrNothingIsWritten.)
    const auto tied = [](const char* id, const char* level, const char* position, const char* parent) {
        return QStringLiteral("SELECT %1, Abbreviation, %2, %3, %4, 'tied' FROM StandardAbbreviations")
            .arg(QLatin1StringView(id), QLatin1StringView(level), QLatin1StringView(position),
                 QLatin1StringView(parent));
    };
    QTest::newRow("standards tied but for their IDs") << QList<QStringList>{
        {QStringLiteral("INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Parent_ID, Content) ")
         + QStringList{tied("'T-99'", "NULL", "'1'", "NULL"), tied("'T-9'", "NULL", "'1'", "NULL"),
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
    const QString setId = makeThreeStandards().setId;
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

void TestSetFileExport::idsComeBackAsTheyAreOrNothingIsWritten_data()
{
    // Each row: a statement run on a set "S" of three standards "1. - a", "1.1. - b" (below a) and "2. - c", and
    // what the export says (empty: it writes the file, which reads back as the set is).
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("refusal");
    const auto refused = [](const char* standard, const char* which, const QString& id) {
        return QStringLiteral("The standard \"%1\" cannot be written to a set file as it is: %2 \"%3\" holds "
                              "characters a set file cannot carry, so the file would not read back as the set is.")
            .arg(QLatin1StringView(standard), QLatin1StringView(which), id);
    };
    const auto notText = [](const char* standard, const char* which, const QString& id) {
        return QStringLiteral("The standard \"%1\" cannot be written to a set file as it is: %2 \"%3\" is not "
                              "stored as text (UTF-8), so the file would not read back as the set is.")
            .arg(QLatin1StringView(standard), QLatin1StringView(which), id);
    };
    const QString idOfB = QStringLiteral("UPDATE Standards SET ID=%1 WHERE Content='b'");
    // An ID is carried as it is when no character of it is one a set file leaves out.
    QTest::newRow("white space, line ends and markup")
        << idOfB.arg(QStringLiteral("'  b' || char(9, 13, 10, 13) || ' &<>\"'' b  '")) << QString();
    QTest::newRow("NEL, line separator, byte-order mark, emoji and a replacement character")
        << idOfB.arg(QStringLiteral("'b' || char(133, 8232, 65279, 128512, 65533)")) << QString();
    QTest::newRow("an empty parent's and group's ID of other kinds")
        << QStringLiteral("UPDATE Standards SET Parent_ID=x'', Group_ID='' WHERE Content='c'") << QString();

    // One that would come back otherwise: another ID, empty, or the ID of another standard of the set.
    QTest::newRow("a control character after another standard's ID")
        << QStringLiteral("UPDATE Standards SET ID=(SELECT ID FROM Standards WHERE Content='c') || char(1) "
                          "WHERE Content='b'")
        << refused("1.1. - b", "its ID", QStringLiteral("%C<U+0001>"));
    QTest::newRow("control characters only")
        << idOfB.arg(QStringLiteral("char(1, 2, 31)"))
        << refused("1.1. - b", "its ID", QStringLiteral("<U+0001><U+0002><U+001F>"));
    QTest::newRow("DEL and C1 controls") << idOfB.arg(QStringLiteral("'b' || char(127, 128, 159)"))
                                         << refused("1.1. - b", "its ID", QStringLiteral("b<U+007F><U+0080><U+009F>"));
    QTest::newRow("non-characters") << idOfB.arg(QStringLiteral("'b' || char(65534, 65535)"))
                                    << refused("1.1. - b", "its ID", QStringLiteral("b<U+FFFE><U+FFFF>"));
    QTest::newRow("a NUL inside") << idOfB.arg(QStringLiteral("CAST(x'620063' AS TEXT)"))
                                  << refused("1.1. - b", "its ID", QStringLiteral("b<U+0000>c"));
    QTest::newRow("bytes that are not UTF-8")
        << idOfB.arg(QStringLiteral("CAST(x'62eda080' AS TEXT)"))
        << notText("1.1. - b", "its ID", QString::fromUtf8(QByteArray::fromHex("62eda080")));
    QTest::newRow("a block of bytes") << idOfB.arg(QStringLiteral("x'622d31'"))
                                      << notText("1.1. - b", "its ID", QStringLiteral("b-1"));
    QTest::newRow("an empty ID")
        << idOfB.arg(QStringLiteral("''"))
        << QStringLiteral("The standard \"1.1. - b\" cannot be written to a set file as it is: its ID is empty, and a "
                          "set file gives such a standard a new ID, so the file would not read back as the set is.");
    QTest::newRow("a parent's ID one control character away from a standard's")
        << QStringLiteral("UPDATE Standards SET Parent_ID=Parent_ID || char(1) WHERE Content='b'")
        << refused("1.1. - b", "the ID of its parent", QStringLiteral("%A<U+0001>"));
    QTest::newRow("a parent's ID as a block of bytes")
        << QStringLiteral("UPDATE Standards SET Parent_ID=CAST(Parent_ID AS BLOB) WHERE Content='b'")
        << notText("1.1. - b", "the ID of its parent", QStringLiteral("%A"));
    QTest::newRow("a group's ID") << QStringLiteral("UPDATE Standards SET Group_ID='g' || char(1) WHERE Content='c'")
                                  << refused("2. - c", "its group's ID", QStringLiteral("g<U+0001>"));
    // The set's own ID, in all three tables.
    QTest::newRow("the set's ID")
        << QStringLiteral("UPDATE %1 SET Abbreviation=Abbreviation || char(1)")
        << QStringLiteral("The set's ID \"%S<U+0001>\" holds characters a set file cannot carry, so the file would "
                          "not read back as the set is.");
}

// Every ID comes back from the set file as it is stored: one that would come back as another ID (or as none) stops
// the export with a message that names the standard, before anything replaces the file.
void TestSetFileExport::idsComeBackAsTheyAreOrNothingIsWritten()
{
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    const ScopedStandardsStore store;
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const ThreeStandards made = makeThreeStandards();
    const QStringList tables = statement.contains(u"%1")
                                   ? QStringList{QStringLiteral("Standards"), QStringLiteral("StandardLevels"),
                                                 QStringLiteral("StandardAbbreviations")}
                                   : QStringList();
    for (const QString& table : tables)
        QVERIFY2(db().Execute(statement.arg(table)), qPrintable(db().ErrorMessage()));
    if (tables.isEmpty())
        QVERIFY2(db().Execute(statement), qPrintable(db().ErrorMessage()));
    QVERIFY(db().Commit());
    const QString setId =
        SelectValue(QStringLiteral("SELECT Abbreviation AS v FROM StandardAbbreviations"), {}, QStringLiteral("v"))
            .StringValue();
    // The standards as stored: a set file carries every column of them but three it leaves out.
    const auto standards = [] {
        return TestSupport::QueriedRows(db(),
                                        QStringLiteral("SELECT ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, "
                                                       "Title, Content, LastUpdated, Prefix, Number FROM Standards "
                                                       "ORDER BY ID"),
                                        {}, false);
    };
    const QStringList before = standards();

    const QString path = files.filePath(QStringLiteral("set.kvcs"));
    SetFile::WriteSetFile(path, QStringLiteral("the old file"));
    try {
        SetFile::Writer file(path);
        QCOMPARE(ExportCustomSet(setId, [&file](QByteArrayView utf8) { file.Write(utf8); }), ExportOutcome::Written);
        file.Commit();
        QVERIFY2(refusal.isEmpty(), "the file was written");
    } catch (const UnsupportedFormatException& e) {
        const QString shown = QString(refusal).replace(QStringLiteral("%A"), made.a).replace(QStringLiteral("%C"), made.c);
        QCOMPARE(e.Message(), QString(shown).replace(QStringLiteral("%S"), setId.chopped(1))
                                  + QStringLiteral(" Nothing was written."));
        QCOMPARE(SetFile::ReadSetFileText(path), QStringLiteral("the old file"));
        QCOMPARE(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("set.kvcs")});
        return;
    }
    // Read back in place of the set: every row as it was.
    QVERIFY(DeleteSet(setId, true));
    QString storedId;
    QCOMPARE(LoadStandardsFromXml(
                 SetFile::ReadSetFile(path), [](const QString&) { return true; }, storedId),
             LoadOutcome::Stored);
    QCOMPARE(standards(), before);
}

QTEST_GUILESS_MAIN(TestSetFileExport)
#include "tst_setfile_export.moc"
