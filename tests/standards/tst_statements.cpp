// Statement building: the placeholder form that runs, its text form, and the row records read back.
#include "tests/support/StandardsFixture.h"

#include "base/Exceptions.h"
#include "standards/ModStandardsDb.h"

#include <QtTest>

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

Q_DECLARE_METATYPE(ModStandardsDb::SqlStatement)

class tst_Statements : public QObject {
    Q_OBJECT

private slots:
    void sanitize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one quote") << "O'Neill" << false << "O''Neill";
        QTest::newRow("two quotes") << "O''x" << false << "O''''x";
        QTest::newRow("other characters") << "\"a\\b%c;\nd" << false << "\"a\\b%c;\nd";
        QTest::newRow("spaces kept") << "  x ' " << false << "  x '' ";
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
        QTest::newRow("insert") << CreateInsertQuery(QStringLiteral("StandardLevels"),
                                                     {{"Abbreviation", "S1"}, {"Level", 2}, {"Name", "It's"},
                                                      {"NumberingFormat", SqlValue()}})
                                << "INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) VALUES (?, ?, ?, ?)"
                                << "INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) VALUES ('S1', '2', 'It''s', NULL)";
        QTest::newRow("insert empty text") << CreateInsertQuery(QStringLiteral("T"), {{"a", QString()}})
                                           << "INSERT INTO T (a) VALUES (?)" << "INSERT INTO T (a) VALUES ('')";
        QTest::newRow("update") << CreateUpdateQuery(QStringLiteral("StandardAbbreviations"), {{"Name", "O'Neill set"}},
                                                     {{"Abbreviation", "S1"}})
                                << "UPDATE StandardAbbreviations SET Name=? WHERE Abbreviation=?"
                                << "UPDATE StandardAbbreviations SET Name='O''Neill set' WHERE Abbreviation='S1'";
        QTest::newRow("update without where") << CreateUpdateQuery(QStringLiteral("Standards"),
                                                                   {{"Title", SqlValue()}, {"HeadingID", 3}}, {})
                                              << "UPDATE Standards SET Title=?, HeadingID=?"
                                              << "UPDATE Standards SET Title=NULL, HeadingID='3'";
        QTest::newRow("update two wheres") << CreateUpdateQuery(QStringLiteral("T"), {{"HeadingID", 10}},
                                                                {{"ID", "a'b"}, {"Abbreviation", "S'1"}})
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
        QCOMPARE(statement.values.size(), statement.sql.count(u'?'));
    }

    // Hostile IDs and texts go in and come out unchanged and break nothing.
    void builtStatementsStoreValuesIntact()
    {
        ScopedStandardsStore store;
        Database& db = RequireDatabase();
        const QString id = QStringLiteral("x'); DROP TABLE Standards; --");
        const QString setId = QStringLiteral("S'1\"?");
        QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("Standards"),
                                             {{"ID", id}, {"Abbreviation", setId}, {"Level", 1}, {"HeadingID", "10"},
                                              {"Title", "O'x ''y''"}, {"Content", QString()}, {"Prefix", SqlValue()},
                                              {"LastUpdated", "2020-05-06 07:08:09"}})));
        QVERIFY(db.Execute(CreateUpdateQuery(QStringLiteral("Standards"), {{"Number", "1.a'."}}, {{"ID", id}})));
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
        QVERIFY(s.Grade.isEmpty() && s.Subject.isEmpty() && s.Year.isEmpty() && s.GroupID.isEmpty());
        QCOMPARE(GetSetIdForStandard(id), setId);
    }

    void recordsKeepDefaultsWithoutARow()
    {
        ScopedStandardsStore store;
        auto rs = RequireDatabase().Select(QStringLiteral("SELECT * FROM Standards"));
        QVERIFY(rs);
        const DatabaseStandard none(*rs);
        QCOMPARE(none.ID, QString());
        QCOMPARE(none.Level, 0);
        QVERIFY(!none.LastUpdated.isValid());
        const DatabaseStandardLevel noLevel(nullptr);
        QCOMPARE(noLevel.Level, 0);

        QVERIFY(RequireDatabase().Execute(QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level) VALUES ('S', 3)")));
        auto partial = RequireDatabase().Select(QStringLiteral("SELECT Abbreviation, Level FROM StandardLevels"));
        QVERIFY(partial);
        QVERIFY_THROWS_EXCEPTION(DatabaseException, DatabaseStandardLevel{*partial});
        auto full = RequireDatabase().Select(QStringLiteral("SELECT * FROM StandardLevels"));
        const DatabaseStandardLevel level(*full);
        QCOMPARE(level.Level, 3);
        QCOMPARE(level.NumberingFormat, QString()); // NULL format reads empty
        RequireDatabase().Rollback();
    }
};

QTEST_GUILESS_MAIN(tst_Statements)
#include "tst_statements.moc"
