// Statement building: the placeholder form that runs, its text form, and the row records read back.
#include "tests/support/StandardsFixture.h"

#include "base/Exceptions.h"
#include "standards/ModStandardsDb.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

// Lets addColumn and QFETCH carry a SqlStatement as test data. The macro has to stand outside
// every namespace, so the type is named in full despite the using directive above.
Q_DECLARE_METATYPE(ModStandardsDb::SqlStatement)

class tst_Statements : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with sanitize() by the _data suffix and runs that slot once per row. The
    // column names must match the names QFETCH asks for.
    void sanitize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one quote") << "O'Neill" << false << "O''Neill";
        // A quote that is already doubled is doubled again, two becoming four, so text must go
        // through Sanitize once only.
        QTest::newRow("two quotes") << "O''x" << false << "O''''x";
        QTest::newRow("other characters") << "\"a\\b%c;\nd" << false << "\"a\\b%c;\nd";
        QTest::newRow("spaces kept") << "  x ' " << false << "  x '' ";
        // Same input as the row above: trimming takes the outer spaces, while the one between x
        // and the quote stays.
        QTest::newRow("spaces trimmed") << "  x ' " << true << "x ''";
    }
    void sanitize()
    {
        QFETCH(QString, text);
        QFETCH(bool, trim);
        QFETCH(QString, expected);
        QCOMPARE(Sanitize(text, trim), expected);
    }

    void statements_data()
    {
        QTest::addColumn<SqlStatement>("statement");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        // The text form quotes numbers too, so 2 becomes '2', while a default SqlValue becomes a
        // bare NULL.
        QTest::newRow("insert") << CreateInsertQuery(QStringLiteral("StandardLevels"),
                                                     {{u"Abbreviation"_s, u"S1"_s}, {u"Level"_s, 2}, {u"Name"_s, u"It's"_s},
                                                      {u"NumberingFormat"_s, SqlValue()}})
                                << "INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) VALUES (?, ?, ?, ?)"
                                << "INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) VALUES ('S1', '2', 'It''s', NULL)";
        // A null QString counts as empty text, not as NULL; only an empty SqlValue gives NULL.
        QTest::newRow("insert empty text") << CreateInsertQuery(QStringLiteral("T"), {{u"a"_s, QString()}})
                                           << "INSERT INTO T (a) VALUES (?)" << "INSERT INTO T (a) VALUES ('')";
        QTest::newRow("update") << CreateUpdateQuery(QStringLiteral("StandardAbbreviations"), {{u"Name"_s, u"O'Neill set"_s}},
                                                     {{u"Abbreviation"_s, u"S1"_s}})
                                << "UPDATE StandardAbbreviations SET Name=? WHERE Abbreviation=?"
                                << "UPDATE StandardAbbreviations SET Name='O''Neill set' WHERE Abbreviation='S1'";
        // An empty condition list leaves out WHERE altogether, so such a statement changes every
        // row of the table.
        QTest::newRow("update without where") << CreateUpdateQuery(QStringLiteral("Standards"),
                                                                   {{u"Title"_s, SqlValue()}, {u"HeadingID"_s, 3}}, {})
                                              << "UPDATE Standards SET Title=?, HeadingID=?"
                                              << "UPDATE Standards SET Title=NULL, HeadingID='3'";
        // Conditions are joined with AND, and the SET values come before the WHERE values, in the
        // order the placeholders are filled.
        QTest::newRow("update two wheres") << CreateUpdateQuery(QStringLiteral("T"), {{u"HeadingID"_s, 10}},
                                                                {{u"ID"_s, u"a'b"_s}, {u"Abbreviation"_s, u"S'1"_s}})
                                           << "UPDATE T SET HeadingID=? WHERE ID=? AND Abbreviation=?"
                                           << "UPDATE T SET HeadingID='10' WHERE ID='a''b' AND Abbreviation='S''1'";
    }
    void statements()
    {
        QFETCH(SqlStatement, statement);
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QCOMPARE(statement.sql, sql);
        QCOMPARE(statement.Text(), text);
        // NULL takes a placeholder as well: the first insert row has four columns, four question
        // marks and four values.
        QCOMPARE(statement.values.size(), statement.sql.count(u'?'));
    }

    // Hostile IDs and texts go in and come out unchanged and break nothing.
    void builtStatementsStoreValuesIntact()
    {
        // Declared first so that it is destroyed last, after the query result below.
        ScopedStandardsStore store;
        Database& db = RequireDatabase();
        // Pasted between quotes, this would end the value and the list and then drop the table; as
        // a bound value it is plain text.
        const QString id = QStringLiteral("x'); DROP TABLE Standards; --");
        // The question mark checks that a value's own characters are not taken for a placeholder.
        const QString setId = QStringLiteral("S'1\"?");
        QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("Standards"),
                                             {{u"ID"_s, id}, {u"Abbreviation"_s, setId}, {u"Level"_s, 1}, {u"HeadingID"_s, u"10"_s},
                                              {u"Title"_s, u"O'x ''y''"_s}, {u"Content"_s, QString()}, {u"Prefix"_s, SqlValue()},
                                              {u"LastUpdated"_s, u"2020-05-06 07:08:09"_s}})));
        // The row is found by the same ID, so an ID altered on the way in would match nothing and
        // the Number check below would fail.
        QVERIFY(db.Execute(CreateUpdateQuery(QStringLiteral("Standards"), {{u"Number"_s, u"1.a'."_s}}, {{u"ID"_s, id}})));
        QVERIFY(db.Commit());
        QCOMPARE(db.TableCount(), 3);

        auto rs = db.Select(QStringLiteral("SELECT * FROM Standards WHERE ID=?"), {id});
        QVERIFY(rs);
        const DatabaseStandard s(*rs);
        QCOMPARE(s.ID, id);
        QCOMPARE(s.Abbreviation, setId);
        QCOMPARE(s.Title, QStringLiteral("O'x ''y''"));
        QCOMPARE(s.Number, QStringLiteral("1.a'."));
        QCOMPARE(s.HeadingID, QStringLiteral("10"));
        QCOMPARE(s.Level, 1);
        QCOMPARE(s.LastUpdated, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
        QCOMPARE(s.ParentID, QString()); // NULL Parent_ID: top level
        QCOMPARE(s.Prefix, QString());
        // The insert names none of these columns, and they still read as empty text.
        QVERIFY(s.Grade.isEmpty() && s.Subject.isEmpty() && s.Year.isEmpty() && s.GroupID.isEmpty());
        QCOMPARE(GetSetIdForStandard(id), setId);
    }

    void recordsKeepDefaultsWithoutARow()
    {
        ScopedStandardsStore store;
        auto rs = RequireDatabase().Select(QStringLiteral("SELECT * FROM Standards"));
        // A query that finds no rows still gives a result object; null is kept for failure.
        QVERIFY(rs);
        const DatabaseStandard none(*rs);
        QCOMPARE(none.ID, QString());
        QCOMPARE(none.Level, 0);
        QVERIFY(!none.LastUpdated.isValid());
        // A null result is accepted and leaves the same defaults as a result without rows.
        const DatabaseStandardLevel noLevel(nullptr);
        QCOMPARE(noLevel.Level, 0);

        QVERIFY(RequireDatabase().Execute(QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level) VALUES ('S', 3)")));
        auto partial = RequireDatabase().Select(QStringLiteral("SELECT Abbreviation, Level FROM StandardLevels"));
        QVERIFY(partial);
        // With a row present, a missing column throws instead of falling back to a default. The
        // braces matter: with parentheses the statement would declare a pointer named partial and
        // construct nothing.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, DatabaseStandardLevel{*partial});
        auto full = RequireDatabase().Select(QStringLiteral("SELECT * FROM StandardLevels"));
        const DatabaseStandardLevel level(*full);
        QCOMPARE(level.Level, 3);
        QCOMPARE(level.NumberingFormat, QString()); // NULL format reads empty
        // The inserted row was never committed, so this discards it.
        RequireDatabase().Rollback();
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_Statements)
#include "tst_statements.moc"
