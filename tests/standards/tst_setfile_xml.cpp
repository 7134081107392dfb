// Custom standards set XML against a real encrypted store: the exported document, export → import → export,
// the import's field rules, and failures that must leave the stored set as it was.
#include "tests/support/StandardsFixture.h"

#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

namespace {

// Dereferences what GetStandardsDatabase returns with no check, so it may be called just where a
// store can be opened. withoutDatabase, where the accessor comes back null, therefore calls db()
// nowhere.
Database& db()
{
    return *GetStandardsDatabase();
}

// Accepted by an independent parser (no network, no DTD loading).
void verifyXmllintAccepts(const QString& xml)
{
    // The document goes in through standard input, which is what the "-" argument asks for.
    // QVERIFY in a helper returns from the helper alone: a failure here is recorded, but the
    // calling test runs on. A machine where xmllint cannot be started fails the test and does not
    // skip it.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("-")});
    QVERIFY(lint.waitForStarted(10000));
    lint.write(xml.toUtf8());
    // Closing the channel gives xmllint its end of input. Without it the process would wait for
    // more and waitForFinished would run into its 30 seconds.
    lint.closeWriteChannel();
    QVERIFY(lint.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is told apart first. What
    // xmllint wrote to its error output becomes the failure message.
    QVERIFY2(lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0,
             lint.readAllStandardError().constData());
}

// Filled by position in the tests' brace lists, so the order of the fields matters: nearly all are
// strings, and two swapped ones would still compile. {} in a place gives an empty text. The set's
// ID is not part of the row but is passed beside it.
struct StandardRow {
    QString id, parentId, groupId;
    int level;
    QString headingId, title, content, lastUpdated, prefix, number;
};

// Stores one row past the module's own functions, so a test can hold texts and IDs of its
// choosing. It commits, which also commits whatever the caller had left open on the same
// connection.
void insertStandard(const QString& setId, const StandardRow& row)
{
    // A standard at the top of the tree has NULL as its parent, not an empty text. The group ID
    // gets no such treatment and is bound as given.
    const SqlValue parent = row.parentId.isEmpty() ? SqlValue() : SqlValue(row.parentId);
    QVERIFY(db().Execute(QStringLiteral("INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, "
                                        "HeadingID, Title, Content, LastUpdated, Prefix, Number) "
                                        "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                         {row.id, parent, row.groupId, setId, row.level, row.headingId, row.title, row.content,
                          row.lastUpdated, row.prefix, row.number}));
    QVERIFY(db().Commit());
}

// Returns the ID the module chose for the new set. With defaultLevels the set starts with levels
// of its own (makeSampleSet, built on it, ends with five); with false its list of levels is empty,
// as exportOfAnEmptySet shows.
QString makeSet(const QString& name, bool defaultLevels = true)
{
    QString setId;
    GetStandardsDatabase();
    CreateSetWithName(name, setId, defaultLevels);
    return setId;
}

// The table's name is put into the statement because SQL cannot bind a name; the set's ID is
// bound. It works for Standards, StandardLevels and StandardAbbreviations, which all keep the
// set's ID in their Abbreviation column.
qint64 count(const QString& table, const QString& setId)
{
    return SelectValue(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE Abbreviation=?").arg(table), {setId},
                       QStringLiteral("n"))
        .Int64Value();
}

// The statement must name its result v and have one placeholder, which takes the key. The answer
// is a text, so checks that care about NULL call SelectValue and IsNull themselves.
QString column(const QString& sql, const QString& key)
{
    return SelectValue(sql, {key}, QStringLiteral("v")).StringValue();
}

// Every character class the escaper treats: markup, quotes, dropped controls, NEL, non-characters.
QString awkwardText()
{
    const char16_t text[] = u"Tom & \"Jerry\" <b>'s</b> \u0001\u0008\u001F\u007F\u0084 tab\tNEL\u0085 nbsp\u00A0 "
                            u"\uFFFE\uFFFF \U0001F600 end";
    // std::size counts the array's closing zero as well; one less keeps it out of the text.
    return QString::fromUtf16(text, std::size(text) - 1);
}
// What awkwardText becomes after an export and an import. U+0001, U+0008, U+001F, U+007F, U+0084,
// U+FFFE and U+FFFF are gone while the spaces on either side of them stay, hence the two double
// spaces. Tab, NEL, the no-break space and the emoji are kept. The two functions must be changed
// together.
QString awkwardTextReadBack()
{
    return QString::fromUtf16(u"Tom & \"Jerry\" <b>'s</b>  tab\tNEL\u0085 nbsp\u00A0  \U0001F600 end");
}

// A set of three levels and a small tree, with awkward texts in every escaped place.
QString makeSampleSet()
{
    // The name is exported as an attribute, so its double quotes, ampersand, angle brackets and
    // apostrophe test the escaping there; the same kinds of characters in the standards' contents
    // test it in element text.
    const QString setId = makeSet(QStringLiteral("Grade 5 \"Math\" & <Science>'s"));
    SetAllowCustomNumbering(setId, true);
    // Level 2 gets a format other than Numeric and level 3 an empty name, so that a lost format or
    // a wrongly written empty name shows in exportImportExportIsIdentical.
    UpdateNumberFormatForSet(setId, 2, kLowerCaseAlpha());
    UpdateLevelNameForSet(setId, 3, QString());
    const QString t = QStringLiteral("2024-01-02 03:04:05");
    // A top standard that is its own group and has a prefix; its title is the prefix and the
    // number joined, "PRE" and "1." giving "PRE1.".
    insertStandard(setId, {QStringLiteral("S-A"), {}, QStringLiteral("S-A"), 1, QStringLiteral("1"),
                           QStringLiteral("PRE1."), awkwardText(), t, QStringLiteral("PRE"), QStringLiteral("1.")});
    // Has neither parent nor group, the case in which both columns must come back as NULL. Its
    // content "second" is also the text confirmComesBeforeAnyWrite changes to tell the file's
    // version from the stored one.
    insertStandard(setId, {QStringLiteral("S-B"), {}, {}, 1, QStringLiteral("2"), QStringLiteral("2."),
                           QStringLiteral("second"), t, {}, QStringLiteral("2.")});
    insertStandard(setId, {QStringLiteral("S-A1"), QStringLiteral("S-A"), QStringLiteral("S-A1"), 2,
                           QStringLiteral("1"), QStringLiteral("1.a."), QStringLiteral("child <one>"), t, {},
                           QStringLiteral("1.a.")});
    // Content and date are left empty on purpose, and the heading ID has two digits, so a reader
    // that kept only one digit would be noticed.
    insertStandard(setId, {QStringLiteral("S-A2"), QStringLiteral("S-A"), QStringLiteral("S-A2"), 2,
                           QStringLiteral("10"), QStringLiteral("1.b."), {}, {}, {}, QStringLiteral("1.b.")});
    return setId;
}

// The same steps the main window takes with a set file, the overwrite question answered yes.
bool importSetFile(const QString& file, QString& setId)
{
    const QByteArray xml = SetFile::ReadSetFile(file);
    // The answer is yes for any ID that is not empty. A file for which the reader found no ID
    // would be declined and give false, so a caller's QVERIFY fails on it.
    return LoadStandardsFromXml(xml, [](const QString& id) { return !id.isEmpty(); }, setId) == LoadOutcome::Stored;
}

} // namespace

// Most tests build a set, export it, and import the same or an altered document, then compare a
// new export with the earlier one. Since the export covers the set's name, levels and standards,
// equal exports stand for an unchanged set. Each test and each data row gets a store of its own
// through init and cleanup, but mFiles lasts for the whole run, so a file left by one test is
// still there for the next.
class TestSetFileXml : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Builds a new store for each test function and data row; cleanup also runs after a failed
        // test, so no rows are carried over.
        mStore.emplace();
        QVERIFY(mFiles.isValid());
    }
    void cleanup() { mStore.reset(); }

    void exportOfOneLevelAndOneStandard();
    void exportOfAnEmptySet();
    void exportOfAMissingSet();
    void exportImportExportIsIdentical();
    void everyFieldComesBackAsStored_data();
    void everyFieldComesBackAsStored();
    void largeFileWithCharacterAcrossChunkBoundary();
    void importReplacesTheWholeSet();
    void importFieldRules();
    void documentWithoutSetIdGetsANewOne();
    void setIdOnlyWritesNothing();
    void failedImportLeavesOldSet_data();
    void failedImportLeavesOldSet();
    void failingInsertRollsBackEverything();
    void entityDocumentIsRefused();
    void setIdModeKeepsNoText();
    void withoutDatabase();
    void confirmComesBeforeAnyWrite_data();
    void confirmComesBeforeAnyWrite();

private:
    // Only builds the path and creates nothing. The name is read as Latin-1.
    QString file(const char* name) const { return mFiles.filePath(QString::fromLatin1(name)); }

    std::optional<ScopedStandardsStore> mStore;
    QTemporaryDir mFiles;
};

// Compares the whole document character by character, which fixes the order of attributes and
// elements and the two ways of writing emptiness: a level with an empty name has a start and an
// end tag, while an empty value of a standard is a single tag such as <parentId/>.
void TestSetFileXml::exportOfOneLevelAndOneStandard()
{
    const QString setId = makeSet(QStringLiteral("One"), false);
    // The expected text needs a known date, so the one the set was created with is overwritten.
    QVERIFY(db().Execute(QStringLiteral("UPDATE StandardAbbreviations SET LastUpdated=? WHERE Abbreviation=?"),
                         {QStringLiteral("2020-05-06 07:08:09"), setId}));
    QVERIFY(db().Execute(QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) "
                                        "VALUES (?, 1, '', 'Numeric')"),
                         {setId}));
    QVERIFY(db().Commit());
    // The content holds a less-than sign, an ampersand and U+0001: the first two must come out as
    // entities and the control character must vanish, so "a<b & c" plus the control is written as
    // "a&lt;b &amp; c".
    insertStandard(setId, {QStringLiteral("X1"), {}, QStringLiteral("X1"), 1, QStringLiteral("1"),
                           QStringLiteral("1."), QStringLiteral("a<b & c\u0001"), QStringLiteral("2020-05-06 07:08:10"),
                           {}, QStringLiteral("1.")});

    const QString xml = ExportCustomSet(setId);
    const QString expected =
        QStringLiteral("<customStandards name=\"One\" setId=\"%1\" lastUpdated=\"2020-05-06 07:08:09\" "
                       "allowCustomNumbering=\"False\"><levels><level number=\"1\" numberFormat=\"Numeric\"></level>"
                       "</levels><standards><standard id=\"X1\"><setId>%1</setId><parentId/><groupId>X1</groupId>"
                       "<level>1</level><headingId>1</headingId><title>1.</title><content>a&lt;b &amp; c</content>"
                       "<lastUpdated>2020-05-06 07:08:10</lastUpdated><prefix/><number>1.</number></standard>"
                       "</standards></customStandards>")
            .arg(setId);
    QCOMPARE(xml, expected);
    verifyXmllintAccepts(xml);
}

void TestSetFileXml::exportOfAnEmptySet()
{
    const QString setId = makeSet(QStringLiteral("Empty"), false);
    const QString xml = ExportCustomSet(setId);
    // The set's date comes from its creation and is not known here, so the document is checked up
    // to the date and again from the quote that closes it.
    QVERIFY(xml.startsWith(QStringLiteral("<customStandards name=\"Empty\" setId=\"%1\" lastUpdated=\"").arg(setId)));
    QVERIFY(xml.endsWith(QStringLiteral("\" allowCustomNumbering=\"False\"><levels></levels><standards></standards>"
                                        "</customStandards>")));
    verifyXmllintAccepts(xml);
}

void TestSetFileXml::exportOfAMissingSet()
{
    makeSet(QStringLiteral("Other"));
    // Another set is in the store so that there is something to find by mistake. Joined into the
    // statement as text, this ID would make the condition true for every row and export that set;
    // bound as a value it matches none, and the result is empty.
    QCOMPARE(ExportCustomSet(QStringLiteral("no-such-set' OR '1'='1")), QString());
}

void TestSetFileXml::exportImportExportIsIdentical()
{
    const QString setId = makeSampleSet();
    const QString first = ExportCustomSet(setId);
    verifyXmllintAccepts(first);
    // These checks make sure the sample really holds the cases that matter (custom numbering on, a
    // level without a name, a standard without a parent); without them two equal exports would
    // prove less.
    QVERIFY(first.contains(QStringLiteral("allowCustomNumbering=\"True\"")));
    QVERIFY(first.contains(QStringLiteral("<level number=\"3\" numberFormat=\"Numeric\"></level>")));
    QVERIFY(first.contains(QStringLiteral("<parentId/>")));
    SetFile::WriteSetFile(file("sample.kvcs"), first);

    // From here the module works on a second, empty store, while the one init made still exists.
    // Whatever is found below can only have come from the file.
    ScopedStandardsStore fresh;
    QString storedId;
    QVERIFY(importSetFile(file("sample.kvcs"), storedId));
    QCOMPARE(storedId, setId);
    const QString second = ExportCustomSet(setId);
    QCOMPARE(second, first);

    // Equal exports alone could hide a value that is lost before the first export, so the columns
    // are also read directly from the store.
    QCOMPARE(GetSetName(setId), QStringLiteral("Grade 5 \"Math\" & <Science>'s"));
    QVERIFY(GetAllowCustomNumbering(setId));
    QCOMPARE(count(QStringLiteral("StandardLevels"), setId), 5);
    QCOMPARE(count(QStringLiteral("Standards"), setId), 4);
    QCOMPARE(column(QStringLiteral("SELECT Content AS v FROM Standards WHERE ID=?"), QStringLiteral("S-A")),
             awkwardTextReadBack());
    QCOMPARE(column(QStringLiteral("SELECT NumberingFormat AS v FROM StandardLevels WHERE Level=2 AND Abbreviation=?"),
                    setId),
             kLowerCaseAlpha());
    QCOMPARE(column(QStringLiteral("SELECT Parent_ID AS v FROM Standards WHERE ID=?"), QStringLiteral("S-A1")),
             QStringLiteral("S-A"));
    // Read with IsNull because column() would give a text, which cannot show that a missing parent
    // is stored as NULL.
    QVERIFY(SelectValue(QStringLiteral("SELECT Parent_ID AS v FROM Standards WHERE ID=?"), {QStringLiteral("S-A")},
                        QStringLiteral("v"))
                .IsNull());
    QVERIFY(SelectValue(QStringLiteral("SELECT Group_ID AS v FROM Standards WHERE ID=?"), {QStringLiteral("S-B")},
                        QStringLiteral("v"))
                .IsNull());
    // Checks two columns at once: heading ID "10" and level 2 give "10/2".
    QCOMPARE(column(QStringLiteral("SELECT HeadingID || '/' || Level AS v FROM Standards WHERE ID=?"),
                    QStringLiteral("S-A2")),
             QStringLiteral("10/2"));
}

void TestSetFileXml::everyFieldComesBackAsStored_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("no-break space") << QStringLiteral("Speed 10\u00A0km/h");
    QTest::newRow("line separator") << QStringLiteral("first\u2028second");
    QTest::newRow("tab") << QStringLiteral("a\tb\t");
    // An XML parser turns a plain CR LF or a lone CR into one LF, and in an attribute, where the
    // set's name stands, a plain tab or line end into a space. These rows pass only if the export
    // writes such characters in a form the parser does not change.
    QTest::newRow("CR LF") << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("LF") << QStringLiteral("one\ntwo");
    QTest::newRow("lone CR") << QStringLiteral("one\rtwo\r");
    QTest::newRow("white space only") << QStringLiteral("\r\n\t \r");
    // Characters beyond U+FFFF take two UTF-16 units each, so code that splits or filters by
    // single units would damage this row and the next two. The next has an odd number of regional
    // indicators, which do not pair up evenly, and the one after it joins its emoji with U+200D.
    QTest::newRow("flag after an emoji") << QStringLiteral("x\U0001F600\U0001F1EB\U0001F1F7");
    QTest::newRow("three regional indicators") << QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9");
    QTest::newRow("family") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("direction override") << QStringLiteral("\u202Eabc\u202C 1.");
}

// What a user stored in any field of a set comes back from its set file exactly: white space and line ends that
// XML readers would normalise as well as characters that need no escaping. Each field is written to the store,
// exported to a file, imported into a fresh store and read back.
void TestSetFileXml::everyFieldComesBackAsStored()
{
    QFETCH(QString, value);
    // Tells the loops below where one field is stored. The key is the left side of a condition and
    // may carry more than a column: "Level=1 AND Abbreviation" becomes WHERE Level=1 AND
    // Abbreviation=?, since the set's ID alone would match all of its levels.
    struct Field {
        const char* name;
        QString table, column, key; // the row is the one whose key column holds the key (%1: the Set ID)
    };
    const QString standards = QStringLiteral("Standards");
    const QString levels = QStringLiteral("StandardLevels");
    const Field fields[] = {
        {"set name", QStringLiteral("StandardAbbreviations"), QStringLiteral("Name"), QStringLiteral("Abbreviation")},
        {"level name", levels, QStringLiteral("Name"), QStringLiteral("Level=1 AND Abbreviation")},
        {"prefix", standards, QStringLiteral("Prefix"), QStringLiteral("ID")},
        {"number", standards, QStringLiteral("Number"), QStringLiteral("ID")},
        {"title", standards, QStringLiteral("Title"), QStringLiteral("ID")},
        {"content", standards, QStringLiteral("Content"), QStringLiteral("ID")},
    };
    // Rows in Standards are found by the standard's ID, which the file keeps; rows in the other
    // two tables are found by the ID of the set.
    const auto keyOf = [&](const Field& field, const QString& setId) {
        return field.table == standards ? QStringLiteral("F-1") : setId;
    };

    const QString setId = makeSet(QStringLiteral("Fields"));
    insertStandard(setId, {QStringLiteral("F-1"), {}, {}, 1, QStringLiteral("1"), {}, {}, {}, {}, {}});
    for (const Field& field : fields) {
        // Table, column and key are put in as text because names cannot be bound; the value under
        // test is bound and reaches the store untouched. For the set's name this gives UPDATE
        // StandardAbbreviations SET Name=? WHERE Abbreviation=?.
        QVERIFY(db().Execute(QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?").arg(field.table, field.column, field.key),
                             {value, keyOf(field, setId)}));
    }
    QVERIFY(db().Commit());
    const QString xml = ExportCustomSet(setId);
    verifyXmllintAccepts(xml);
    SetFile::WriteSetFile(file("fields.kvcs"), xml);

    ScopedStandardsStore fresh;
    QString storedId;
    QVERIFY(importSetFile(file("fields.kvcs"), storedId));
    // Differences are gathered and checked once after the loop, so one run names each damaged
    // field and does not stop at the first.
    QStringList changed;
    for (const Field& field : fields) {
        const QString stored =
            column(QStringLiteral("SELECT %1 AS v FROM %2 WHERE %3=?").arg(field.column, field.table, field.key),
                   keyOf(field, storedId));
        // The text found is percent-encoded in the message because a lost CR or a changed no-break
        // space would be invisible in it; plain spaces are left as they are.
        if (stored != value)
            changed << QStringLiteral("%1 came back as %2")
                           .arg(QLatin1StringView(field.name),
                                QString::fromLatin1(stored.toUtf8().toPercentEncoding(" ")));
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral("; "))));
    QCOMPARE(ExportCustomSet(storedId), xml);
}

void TestSetFileXml::largeFileWithCharacterAcrossChunkBoundary()
{
    const QString setId = makeSet(QStringLiteral("Large"));
    // A first, short version of the content, stored only to learn at which byte of the exported
    // document the text begins.
    insertStandard(setId, {QStringLiteral("BIG"), {}, {}, 1, QStringLiteral("1"), QStringLiteral("1."),
                           QStringLiteral("x") + QChar(0x20AC) + QString(300000, u'y'), {}, {}, QStringLiteral("1.")});
    // Grow the text before the euro sign until its three UTF-8 bytes straddle the first chunk boundary.
    const qsizetype at = ExportCustomSet(setId).toUtf8().indexOf("\xE2\x82\xAC");
    // Holds the number of leading x characters worked out below at one or more; a larger offset
    // would make it zero or negative.
    QVERIFY(at > 0 && at < SetFile::kReadChunkSize);
    // One x stands before the euro sign at this point, so the content starts at byte at - 1, and
    // the sign must move to byte kReadChunkSize - 1. With a chunk of 1000 bytes and at = 500, the
    // content starts at 499 and needs 999 - 500 + 1 = 500 x, and 499 + 500 = 999.
    const QString content = QString(SetFile::kReadChunkSize - 1 - at + 1, u'x') + QChar(0x20AC) +
                            QString(300000, u'y') + QString::fromUtf16(u"\U0001F600");
    QVERIFY(db().Execute(QStringLiteral("UPDATE Standards SET Content=? WHERE ID='BIG'"), {content}));
    QVERIFY(db().Commit());
    const QString xml = ExportCustomSet(setId);
    // Confirms the arithmetic: the sign's first byte is the last of the first chunk and its other
    // two bytes open the second. A change to the document's head needs no change here, as the
    // offset is measured anew on each run.
    QCOMPARE(xml.toUtf8().indexOf("\xE2\x82\xAC"), SetFile::kReadChunkSize - 1);
    verifyXmllintAccepts(xml);
    SetFile::WriteSetFile(file("large.kvcs"), xml);

    ScopedStandardsStore fresh;
    QString storedId;
    QVERIFY(importSetFile(file("large.kvcs"), storedId));
    QCOMPARE(column(QStringLiteral("SELECT Content AS v FROM Standards WHERE ID=?"), QStringLiteral("BIG")), content);
    QCOMPARE(ExportCustomSet(setId), xml);
}

void TestSetFileXml::importReplacesTheWholeSet()
{
    const QString setId = makeSampleSet();
    const QString other = makeSet(QStringLiteral("Untouched"));
    insertStandard(other, {QStringLiteral("O-1"), {}, {}, 1, QStringLiteral("1"), QStringLiteral("1."),
                           QStringLiteral("other"), {}, {}, QStringLiteral("1.")});
    // Leaves out allowCustomNumbering, which the stored set has switched on, and has a single
    // level and standard against the stored five and four. Anything merged with the old set would
    // show in the counts below.
    const QString xml = QStringLiteral("<customStandards name=\"Replaced\" setId=\"%1\"><levels>"
                                       "<level number=\"1\">Only</level></levels><standards><standard id=\"N-1\">"
                                       "<level>1</level><headingId>1</headingId><title>1.</title></standard>"
                                       "</standards></customStandards>")
                            .arg(setId);
    QString storedId;
    QVERIFY(LoadStandardsFromXmlString(xml, storedId));
    QCOMPARE(storedId, setId);
    QCOMPARE(GetSetName(setId), QStringLiteral("Replaced"));
    QCOMPARE(count(QStringLiteral("StandardLevels"), setId), 1);
    QCOMPARE(count(QStringLiteral("Standards"), setId), 1);
    QCOMPARE(count(QStringLiteral("StandardAbbreviations"), setId), 1);
    // A missing attribute resets the flag to off; the stored value is not kept.
    QVERIFY(!GetAllowCustomNumbering(setId));
    // Replacing a set removes rows of that set alone; the standard of the other set is still
    // there.
    QCOMPARE(count(QStringLiteral("Standards"), other), 1);
    QVERIFY(!db().InTransaction());
}

void TestSetFileXml::importFieldRules()
{
    // Element names in other letter cases, missing attributes and children, a foreign setId child, elements of other
    // names. (An element of the format out of its place ends the import: tst_setfile_places.)
    const QString xml = QStringLiteral(
        "<CustomStandards name=\"Rules\" setId=\"RULES-0000-SET\" lastUpdated=\"then\" allowCustomNumbering=\"TRUE\">"
        "<LEVELS><level>no number</level><level number=\"2x\" numberFormat=\"Upper Case Roman\">Two</level></LEVELS>"
        "<standards>"
        "<standard id=\"R-1\"><setId>FOREIGN</setId><parentId></parentId><groupId/><LEVEL>3</LEVEL>"
        "<headingId>1</headingId><title>T &amp; <i>x</i>y</title><Content>c</Content><unknown>u</unknown>"
        "</standard>"
        "<standard id=\"R-2\"><parentId>R-1</parentId><groupId>G</groupId><lastUpdated>2001-01-01 "
        "00:00:00</lastUpdated>"
        "</standard>"
        "</standards></CustomStandards>");
    QString storedId;
    QVERIFY(LoadStandardsFromXmlString(xml, storedId));
    QCOMPARE(storedId, QStringLiteral("RULES-0000-SET"));
    QVERIFY(GetAllowCustomNumbering(storedId));
    // The date is stored as the text it was: "then" is neither refused nor converted.
    QCOMPARE(column(QStringLiteral("SELECT LastUpdated AS v FROM StandardAbbreviations WHERE Abbreviation=?"),
                    storedId),
             QStringLiteral("then"));
    // The level without a number attribute is stored as level 0, and without a numberFormat it
    // gets Numeric.
    QCOMPARE(column(QStringLiteral("SELECT NumberingFormat AS v FROM StandardLevels WHERE Level=0 AND Abbreviation=?"),
                    storedId),
             kNumeric());
    // The number "2x" is read by its leading digits as 2.
    QCOMPARE(column(QStringLiteral("SELECT Name AS v FROM StandardLevels WHERE Level=2 AND Abbreviation=?"), storedId),
             QStringLiteral("Two"));
    QCOMPARE(column(QStringLiteral("SELECT NumberingFormat AS v FROM StandardLevels WHERE Level=2 AND Abbreviation=?"),
                    storedId),
             kUpperCaseRoman());
    QCOMPARE(count(QStringLiteral("Standards"), storedId), 2);
    // The setId child of a standard does not decide where the standard goes. Both are stored under
    // the ID in the head of the document.
    QCOMPARE(count(QStringLiteral("Standards"), QStringLiteral("FOREIGN")), 0);
    // The text collected since the nested element began.
    QCOMPARE(column(QStringLiteral("SELECT Title AS v FROM Standards WHERE ID=?"), QStringLiteral("R-1")),
             QStringLiteral("xy"));
    QCOMPARE(column(QStringLiteral("SELECT Level AS v FROM Standards WHERE ID=?"), QStringLiteral("R-1")),
             QStringLiteral("3"));
    // No level child: the level read before it.
    QCOMPARE(column(QStringLiteral("SELECT Level AS v FROM Standards WHERE ID=?"), QStringLiteral("R-2")),
             QStringLiteral("3"));
    // An element with nothing between its tags counts as no parent, just as <groupId/> counts as
    // no group: both are stored as NULL.
    QVERIFY(SelectValue(QStringLiteral("SELECT Parent_ID AS v FROM Standards WHERE ID=?"), {QStringLiteral("R-1")},
                        QStringLiteral("v"))
                .IsNull());
    QVERIFY(SelectValue(QStringLiteral("SELECT Group_ID AS v FROM Standards WHERE ID=?"), {QStringLiteral("R-1")},
                        QStringLiteral("v"))
                .IsNull());
    QCOMPARE(column(QStringLiteral("SELECT Group_ID AS v FROM Standards WHERE ID=?"), QStringLiteral("R-2")),
             QStringLiteral("G"));
    // A standard without lastUpdated takes what was read last: the set's for the first, "" after that.
    QCOMPARE(column(QStringLiteral("SELECT LastUpdated AS v FROM Standards WHERE ID=?"), QStringLiteral("R-1")),
             QStringLiteral("then"));
    QCOMPARE(column(QStringLiteral("SELECT LastUpdated AS v FROM Standards WHERE ID=?"), QStringLiteral("R-2")),
             QStringLiteral("2001-01-01 00:00:00"));
    QVERIFY(SelectValue(QStringLiteral("SELECT Grade AS v FROM Standards WHERE ID=?"), {QStringLiteral("R-1")},
                        QStringLiteral("v"))
                .IsNull());

    // "True" and "TRUE" switch custom numbering on, while these values leave it off without being
    // refused. The documents are a lone empty element, so the lists of levels and standards may be
    // missing altogether.
    const QString flags[] = {QStringLiteral("yes"), QStringLiteral("1"), QString()};
    for (const QString& flag : flags) {
        const QString doc =
            QStringLiteral("<customStandards setId=\"FLAG-0000-SET\" allowCustomNumbering=\"%1\"/>").arg(flag);
        QVERIFY(LoadStandardsFromXmlString(doc, storedId));
        QVERIFY2(!GetAllowCustomNumbering(QStringLiteral("FLAG-0000-SET")), qPrintable(flag));
    }
}

void TestSetFileXml::documentWithoutSetIdGetsANewOne()
{
    const QString xml = QStringLiteral("<customStandards name=\"No ID\"><levels/><standards/></customStandards>");
    const QString lookedUp = GetSetIdFromXml(xml, false);
    QString storedId;
    QVERIFY(LoadStandardsFromXmlString(xml, storedId));
    // 36 characters is the length of a UUID written with its hyphens: 32 digits and 4 hyphens.
    QCOMPARE(storedId.size(), 36);
    QCOMPARE(lookedUp.size(), 36);
    // Each reading of a document without an ID makes up another one. The ID from a lookup
    // therefore does not name the set a later import stores; only the one
    // LoadStandardsFromXmlString gives back does.
    QVERIFY(lookedUp != storedId);
    QCOMPARE(GetSetName(storedId), QStringLiteral("No ID"));
}

void TestSetFileXml::setIdOnlyWritesNothing()
{
    const QString setId = makeSampleSet();
    const QString xml = ExportCustomSet(setId);
    // With the set gone, a lookup that stored anything would bring it back, and the checks below
    // would find it.
    QVERIFY(DeleteSet(setId, true));

    QCOMPARE(GetSetIdFromXml(xml, false), setId);
    QCOMPARE(GetSetIdFromXml(xml.toUtf8(), true), setId);
    QVERIFY(!db().InTransaction());
    QVERIFY(!HasSetForId(setId));
    QCOMPARE(count(QStringLiteral("Standards"), setId), 0);

    // A well-formed document without a set gives an empty ID even when errors are to be raised.
    // The second argument matters for a broken document: true gives an empty ID, false lets the
    // exception through.
    QCOMPARE(GetSetIdFromXml(QStringLiteral("<other/>"), false), QString());
    QCOMPARE(GetSetIdFromXml(QStringLiteral("<customStandards"), true), QString());
    QVERIFY_THROWS_EXCEPTION(XmlReaderException, GetSetIdFromXml(QStringLiteral("<customStandards"), false));
}

void TestSetFileXml::failedImportLeavesOldSet_data()
{
    // Each key selects a branch in failedImportLeavesOldSet. The first four kinds of damage are
    // done to the XML before it is written as a set file, the others to the finished file.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("exceptionClass");
    QTest::newRow("truncated XML") << "truncated xml" << "XmlReaderException";
    QTest::newRow("extra content after the document") << "trailing" << "XmlReaderException";
    QTest::newRow("no customStandards element") << "foreign root" << "UnsupportedFormatException";
    QTest::newRow("a level and a standard outside any set") << "outside a set"
                                                            << "UnsupportedFormatException";
    QTest::newRow("truncated gzip") << "truncated gzip" << "UnsupportedFormatException";
    QTest::newRow("not gzip") << "plain" << "UnsupportedFormatException";
    // A file of no bytes passes the reading step as empty text, so it is the XML reader that
    // refuses it. A file that has bytes but is not gzip fails earlier, with the other exception.
    QTest::newRow("empty file") << "empty" << "XmlReaderException";
}

void TestSetFileXml::failedImportLeavesOldSet()
{
    QFETCH(QString, damage);
    QFETCH(QString, exceptionClass);
    const QString setId = makeSampleSet();
    const QString before = ExportCustomSet(setId);
    // The replacement: same set ID, other contents.
    QString replacement = before;
    // Keeps the set's ID but changes a content and the name, so if any part of the damaged file
    // were stored, the final export would differ. The search is for the escaped form because the
    // replacement works on exported XML.
    replacement.replace(QStringLiteral("child &lt;one&gt;"), QStringLiteral("changed"));
    replacement.replace(QStringLiteral("name=\"Grade 5"), QStringLiteral("name=\"Changed"));

    // The cut is made before the last "<standard ", whose trailing space keeps it from matching
    // "<standards>"; earlier standards have been read by then. The appended second root comes
    // after a complete set, so the error is met only when everything has been read.
    QByteArray bytes = replacement.toUtf8();
    if (damage == QLatin1StringView("truncated xml"))
        bytes.truncate(bytes.lastIndexOf("<standard "));
    else if (damage == QLatin1StringView("trailing"))
        bytes.append("<customStandards/>");
    else if (damage == QLatin1StringView("foreign root"))
        bytes = "<root><standards/></root>";
    else if (damage == QLatin1StringView("outside a set"))
        bytes = "<root><levels><level number=\"1\">Stray</level></levels><standards><standard id=\"STRAY\">"
                "<title>1.</title></standard></standards></root>";
    SetFile::WriteSetFile(file("damaged.kvcs"), QString::fromUtf8(bytes));
    QFile f(file("damaged.kvcs"));
    if (damage == QLatin1StringView("truncated gzip"))
        QVERIFY(f.resize(f.size() / 2));
    else if (damage == QLatin1StringView("plain") || damage == QLatin1StringView("empty")) {
        // Overwrites the compressed file in place, either with the bare XML or with nothing.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damage == QLatin1StringView("plain") ? replacement.toUtf8() : QByteArray());
        f.close();
    }

    QString storedId = QStringLiteral("unchanged");
    try {
        const QByteArray xml = SetFile::ReadSetFile(file("damaged.kvcs"));
        LoadStandardsFromXmlString(xml, storedId);
        // Reached when neither the reading nor the import raised anything; QFAIL leaves the test
        // here.
        QFAIL("no exception");
    } catch (const RuntimeException& e) {
        // Caught by the common base class and compared by name, so an exception of another kind in
        // the same family still fails the row.
        QCOMPARE(e.className(), exceptionClass);
        QVERIFY(!e.Message().isEmpty());
    }
    // An error inside the import clears the ID, although the document's head was read. The check
    // is limited to these two rows because the gzip failures happen before the import is called
    // and leave "unchanged" in place.
    if (damage.endsWith(QLatin1StringView("xml")) || damage == QLatin1StringView("trailing"))
        QCOMPARE(storedId, QString());

    // A later operation that commits must not carry any of the failed import with it.
    SetAllowCustomNumbering(makeSet(QStringLiteral("Later")), true);
    QVERIFY(!db().InTransaction());
    QCOMPARE(ExportCustomSet(setId), before);
    // Rows read outside any set would have no set ID to go under, so an empty one is looked for as
    // well.
    QCOMPARE(count(QStringLiteral("Standards"), QString()) + count(QStringLiteral("StandardLevels"), QString()), 0);
}

void TestSetFileXml::failingInsertRollsBackEverything()
{
    const QString setId = makeSampleSet();
    const QString other = makeSet(QStringLiteral("Owner of X"));
    // The standard's ID is already used by another set. Replacing the sample set does not free it,
    // so inserting a standard with the same ID must fail.
    insertStandard(other, {QStringLiteral("TAKEN"), {}, {}, 1, QStringLiteral("1"), QStringLiteral("1."),
                           QStringLiteral("x"), {}, {}, QStringLiteral("1.")});
    const QString before = ExportCustomSet(setId);
    QString xml = before;
    xml.replace(QStringLiteral("<standard id=\"S-B\">"), QStringLiteral("<standard id=\"TAKEN\">"));

    QString storedId;
    // A statement the store refuses is reported by the return value, while damaged XML raises an
    // exception. The set's ID is given back here, where an exception would have cleared it.
    QVERIFY(!LoadStandardsFromXmlString(xml, storedId));
    QCOMPARE(storedId, setId);
    QVERIFY(!db().InTransaction());
    // This later write commits; had the failed import left its deletions or inserts pending, they
    // would be stored with it and the next comparison would fail.
    SetAllowCustomNumbering(other, true);
    QCOMPARE(ExportCustomSet(setId), before);
    QCOMPARE(count(QStringLiteral("Standards"), other), 1);
}

void TestSetFileXml::entityDocumentIsRefused()
{
    QFile secret(file("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    secret.close();
    const QString setId = makeSampleSet();
    const QString before = ExportCustomSet(setId);
    const QString head = QStringLiteral("<customStandards name=\"E\" setId=\"%1\"><levels/><standards>").arg(setId);
    // The first document would bring the text of a local file into a title. The second defines
    // 4000 characters and refers to them 1000 times, which would grow a small file to four million
    // characters. Both must be refused with the store unchanged.
    const QStringList documents = {
        QStringLiteral("<!DOCTYPE customStandards [<!ENTITY leak SYSTEM \"file://%1\">]>%2"
                       "<standard id=\"E-1\"><title>a&leak;b</title></standard></standards></customStandards>")
            .arg(secret.fileName(), head),
        QStringLiteral("<!DOCTYPE customStandards [<!ENTITY a \"%1\">]>%2<standard id=\"E-1\"><title>%3</title>"
                       "</standard></standards></customStandards>")
            .arg(QString(4000, u'a'), head, QStringLiteral("&a;").repeated(1000)),
    };
    for (const QString& xml : documents) {
        QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, GetSetIdFromXml(xml.toUtf8(), false));
        // The same document with errors silenced: the refusal shows only as an empty ID.
        QCOMPARE(GetSetIdFromXml(xml, true), QString());
        QString storedId = QStringLiteral("before");
        QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, LoadStandardsFromXmlString(xml.toUtf8(), storedId));
        QCOMPARE(storedId, QString());
        QVERIFY(!db().InTransaction());
        QCOMPARE(ExportCustomSet(setId), before);
    }
}

void TestSetFileXml::setIdModeKeepsNoText()
{
    // Sees what the reader collected at each element's end.
    class Probe : public KVCSReader {
    public:
        using KVCSReader::KVCSReader;
        qsizetype longest = 0;

    protected:
        void EndElement(QStringView name) override
        {
            // Measured before the base class handles the end of the element, since that call may
            // use up or clear the buffer.
            longest = std::max(longest, CharacterBuffer().size());
            KVCSReader::EndElement(name);
        }
    };
    const QString setId = makeSampleSet();
    const QByteArray xml = ExportCustomSet(setId).toUtf8();
    Probe idOnly(GetStandardsDatabase(), true);
    idOnly.Parse(xml);
    QCOMPARE(idOnly.SetID(), setId);
    QCOMPARE(idOnly.longest, 0);
    Probe full(GetStandardsDatabase(), false);
    full.Parse(xml);
    // The counterpart to the zero above: on the same document a full read does collect text, so
    // the probe is able to see it.
    QVERIFY(full.longest > 0);
}

void TestSetFileXml::withoutDatabase()
{
    // A shared documents "folder" that is a file: no database can be named.
    QFile blocker(file("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), blocker.fileName());
    // Comes after the override, so that the next request for the database looks in the folder that
    // cannot be used.
    ResetForTesting();
    QVERIFY(!GetStandardsDatabase());

    const QString xml = QStringLiteral("<customStandards setId=\"S1\"/>");
    QCOMPARE(GetSetIdFromXml(xml, true), QString());
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetSetIdFromXml(xml, false));
    QString storedId = QStringLiteral("before");
    QVERIFY_THROWS_EXCEPTION(NilObjectException, LoadStandardsFromXmlString(xml, storedId));
    // The caller's ID is cleared even when the import fails for want of a database. The export, by
    // contrast, raises nothing and returns an empty text.
    QCOMPARE(storedId, QString());
    QCOMPARE(ExportCustomSet(QStringLiteral("S1")), QString());
}

void TestSetFileXml::confirmComesBeforeAnyWrite_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("stored"); // the file's set replaced the stored one
    QTest::addColumn<bool>("raises"); // the damage further on is reported

    QTest::newRow("whole, yes") << QStringLiteral("whole") << true << true << false;
    QTest::newRow("whole, no") << QStringLiteral("whole") << false << false << false;
    QTest::newRow("damaged after its head, yes") << QStringLiteral("damaged") << true << false << true;
    // Declining ends the reading after the head, so damage further on is never met and nothing is
    // raised; with a yes the same file raises an exception.
    QTest::newRow("damaged after its head, no") << QStringLiteral("damaged") << false << false << false;
}

void TestSetFileXml::confirmComesBeforeAnyWrite()
{
    QFETCH(QString, document);
    QFETCH(bool, answer);
    QFETCH(bool, stored);
    QFETCH(bool, raises);
    const QString setId = makeSampleSet();
    QString xml = ExportCustomSet(setId);
    // The file's version of the set differs from the stored one, so a replacement shows.
    xml.replace(QStringLiteral("second"), QStringLiteral("second, from the file"));
    // Kept whole, because xml may be shortened next. The document ends in
    // </standard></standards></customStandards>, 41 characters, so removing 40 leaves a lone "<"
    // at the end: the head and the standards before it are intact.
    const QString fileVersion = xml;
    if (document == QLatin1StringView("damaged"))
        xml.chop(40);
    const QString before = ExportCustomSet(setId);

    QStringList asked;
    bool writingDuringQuestion = false;
    const auto confirm = [&](const QString& id) {
        asked.append(id);
        // The question may wait on the user: no transaction (and so no lock on the shared file) is open then.
        writingDuringQuestion = db().InTransaction();
        return answer;
    };
    QString storedId = QStringLiteral("before");
    // Stays empty when the import raises, which is how the checks below tell damage from a refusal
    // by the user. Only XmlReaderException is caught; any other would fail the test.
    std::optional<LoadOutcome> outcome;
    try {
        outcome = LoadStandardsFromXml(xml.toUtf8(), confirm, storedId);
    } catch (const XmlReaderException&) {
    }

    // The question is put exactly once and with the ID from the file, for the damaged file too, as
    // it comes before the damage is reached.
    QCOMPARE(asked, QStringList{setId});
    QVERIFY(!writingDuringQuestion);
    QCOMPARE(!outcome.has_value(), raises);
    if (outcome)
        QCOMPARE(*outcome, stored ? LoadOutcome::Stored : LoadOutcome::Declined);
    // Declining still gives the caller the set's ID; only an exception clears it.
    QCOMPARE(storedId, raises ? QString() : setId);
    QVERIFY(!db().InTransaction());
    // Equal to the file's version after a yes to a whole file; in the other three rows the stored
    // set must be as it was, including the one where writing had begun before the damage was met.
    QCOMPARE(ExportCustomSet(setId), stored ? fileVersion : before);
}

QTEST_GUILESS_MAIN(TestSetFileXml)
#include "tst_setfile_xml.moc"
