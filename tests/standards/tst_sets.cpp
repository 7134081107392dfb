// Sets and their levels on a real encrypted database in a private shared folder.
#include "tests/support/StandardsFixture.h"

#include "platform/Clock.h"
#include "standards/ModStandardsDb.h"

#include <QFileInfo>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

namespace {

// A temporary trigger that makes every matching statement on a table fail. Committed, so that the rollback of a
// failed operation keeps it.
void refuse(const QString& table, const QString& event, const QString& when = QStringLiteral("1"))
{
    // The trigger is temporary, so it exists on this connection alone and another program's writes
    // to the same file are not refused. ABORT undoes the failing statement but leaves the
    // transaction open, which leaves ending it to the code under test. The name is built from
    // table and event, so one test can refuse several events on a table but not the same pair
    // twice. A failed check here returns from this helper, not from the calling test.
    QVERIFY(RequireDatabase().Execute(QStringLiteral("CREATE TEMP TRIGGER refuse_%1_%2 BEFORE %2 ON %1 WHEN %3 "
                                                     "BEGIN SELECT RAISE(ABORT, 'injected'); END")
                                          .arg(table, event, when)));
    QVERIFY(RequireDatabase().Commit());
}

// The query has to name its result n, since the value is fetched by that column name.
int count(const QString& sql, const QList<SqlValue>& values = {})
{
    return SelectValue(sql, values, QStringLiteral("n")).IntegerValue();
}

// Flattens a set's levels to text such as "3:Level 3:Numeric", so that one comparison covers
// number, name, format and order.
QStringList levelNames(const QString& setId)
{
    // A failed read ends up as an empty list here, the same as a set without levels. Tests that
    // need to tell the two apart look at the optional itself.
    QStringList out;
    // The number is filled in first. Name and format then go in together in one call, so a percent
    // sign followed by a digit in a name is not taken for a placeholder.
    for (const DatabaseStandardLevel& level : GetStandardLevelsForSet(setId).value_or(QList<DatabaseStandardLevel>{}))
        out << QStringLiteral("%1:%2:%3").arg(level.Level).arg(level.Name, level.NumberingFormat);
    return out;
}

using Operation = std::function<bool(const QString&)>;
// A write that tells Gone apart.
using Write = std::function<WriteOutcome(const QString&)>;

// The set and level writes, with the table and event a temporary trigger refuses to make each one fail.
struct WriteCase {
    // Both the key that addWriteRows looks up and the label of the data row.
    const char* name;
    const char* table;
    const char* event;
    // True means the write was stored. For the writes that return a WriteOutcome, Gone and Failed
    // both become false, so tests that need the difference use Write instead.
    Operation operation;
};

// Adds the named writes as rows of a data table with the columns table, event and operation.
void addWriteRows(std::initializer_list<const char*> names)
{
    // The table and event of a case have to match a statement its operation really runs on a set
    // with the five default levels, otherwise the trigger never fires and the write succeeds.
    // Deleting a set is caught at its levels, for example, so it needs a set that has some. It is
    // called with commit on, so that it ends its own transaction like the others.
    static const QList<WriteCase> cases = {
        {"delete set", "StandardLevels", "DELETE", [](const QString& set) { return DeleteSet(set, true); }},
        {"rename set", "StandardAbbreviations", "UPDATE",
         [](const QString& set) { return RenameSet(set, QStringLiteral("renamed")) == WriteOutcome::Done; }},
        {"add level", "StandardLevels", "INSERT",
         [](const QString& set) { return AddNewLevelToSet(set) == WriteOutcome::Done; }},
        {"delete last level", "StandardLevels", "DELETE",
         [](const QString& set) { return DeleteLastLevelFromLevels(set) == WriteOutcome::Done; }},
        {"rename level", "StandardLevels", "UPDATE",
         [](const QString& set) {
             return UpdateLevelNameForSet(set, 1, QStringLiteral("renamed")) == WriteOutcome::Done;
         }},
        {"level format", "StandardLevels", "UPDATE",
         [](const QString& set) { return UpdateNumberFormatForSet(set, 1, kLowerCaseRoman()) == WriteOutcome::Done; }},
    };
    // The columns are declared in the order in which the values are streamed below, and their
    // names are the ones the tests fetch.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<Operation>("operation");
    for (const char* name : names) {
        for (const WriteCase& c : cases) {
            // A name that matches no case adds no row and raises no error, so a misspelt name
            // silently drops that write from the test.
            if (qstrcmp(c.name, name) == 0)
                QTest::newRow(name) << QString::fromLatin1(c.table) << QString::fromLatin1(c.event) << c.operation;
        }
    }
}

// What levelNames gives for a set created with default levels. Tests also compare with it after a
// failed write, to show that no level changed.
const QStringList kFiveLevels = {u"1:Level 1:Numeric"_s, u"2:Level 2:Numeric"_s, u"3:Level 3:Numeric"_s, u"4:Level 4:Numeric"_s,
                                 u"5:Level 5:Numeric"_s};

} // namespace

// Each test function, and each row of a data-driven one, starts from a new store made in init.
// Tests can therefore leave triggers, extra tables or damaged rows behind without affecting the
// next one.
class tst_Sets : public QObject {
    Q_OBJECT

private:
    // Owns the store of the running test. Its file path is also used to open a second connection
    // that plays another program.
    std::unique_ptr<ScopedStandardsStore> mStore;

    // Returns the new set's ID, or an empty string if creation fails. With levels off, the set row
    // is stored without the five default levels.
    QString makeSet(const QString& name = QStringLiteral("Set"), bool levels = true)
    {
        QString setId;
        if (!CreateSetWithName(name, setId, levels))
            return QString();
        return setId;
    }

private slots:
    // Qt Test does not run the test function if a check fails here, so a database that cannot be
    // opened is reported once instead of through a string of later failures.
    void init()
    {
        mStore = std::make_unique<ScopedStandardsStore>();
        QVERIFY(GetStandardsDatabase());
    }
    // Runs after a failed test too, so a fixed clock set by one test does not reach the next.
    void cleanup()
    {
        mStore.reset();
        Clock::setNowSource(nullptr);
    }

    void createSetWithDefaultLevels()
    {
        // With the time fixed, the stored LastUpdated text can be compared exactly instead of
        // within a tolerance.
        Clock::setNowSource([] { return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)); });
        const QString setId = makeSet(QStringLiteral("Grade 3 math"));
        QCOMPARE(setId.size(), 36);
        QVERIFY(HasSetForId(setId));
        QCOMPARE(GetSetName(setId), QStringLiteral("Grade 3 math"));
        QCOMPARE(levelNames(setId), kFiveLevels);
        // Creating a set ends its own transaction. A caller has nothing left to commit.
        QVERIFY(!RequireDatabase().InTransaction());
        auto rs = RequireDatabase().Select(QStringLiteral("SELECT * FROM StandardAbbreviations WHERE Abbreviation=?"), {setId});
        // A new set stores NULL rather than 0 for the flag, and the getter has to read that as
        // false.
        QVERIFY(rs->Field(QStringLiteral("AllowCustomNumbering")).IsNull());
        QCOMPARE(rs->Field(QStringLiteral("LastUpdated")).StringValue(), QStringLiteral("2021-03-04 05:06:07"));
        QVERIFY(!GetAllowCustomNumbering(setId));
    }

    void createSetWithoutLevels()
    {
        const QString setId = makeSet(QStringLiteral("bare"), false);
        QVERIFY(!setId.isEmpty());
        QCOMPARE(GetNumberOfLevelsForSet(setId), 0);
        QCOMPARE(GetHighestLevelForSet(setId), 0);
        // A set without levels gives an optional that holds an empty list. An optional without a
        // value is what a missing connection gives, so callers can tell "no levels" from "could
        // not read".
        QVERIFY(GetStandardLevelsForSet(setId).has_value());
        QVERIFY(GetStandardLevelsForSet(setId)->isEmpty());
    }

    void namesAreStoredIntact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << QStringLiteral("O'Neill's set");
        QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE StandardAbbreviations; --");
        QTest::newRow("empty") << QString();
        QTest::newRow("double quotes and percent") << QStringLiteral("\"100%\" ?");
    }
    // Each name goes through both an insert and an update, and has to come back character for
    // character each time.
    void namesAreStoredIntact()
    {
        QFETCH(QString, name);
        const QString setId = makeSet(name);
        QVERIFY(!setId.isEmpty());
        QCOMPARE(GetSetName(setId), name);
        // The added text has two single quotes in a row. Inside an SQL literal such a pair stands
        // for one quote, so the comparison would fail if the name were pasted into the statement.
        const QString renamed = name + QStringLiteral(" ''again");
        QCOMPARE(RenameSet(setId, renamed), WriteOutcome::Done);
        QCOMPARE(GetSetName(setId), renamed);
        // A name that ran as SQL could have dropped a table, which would leave two.
        QCOMPARE(RequireDatabase().TableCount(), 3);
    }

    void hostileSetIdIsOnlyData()
    {
        // Pasted between quotes in a WHERE clause, this ID would make the condition true for each
        // row. The set created next is there to be hit in that case: it would be renamed or lose
        // its levels.
        const QString hostile = QStringLiteral("S1' OR '1'='1");
        const QString setId = makeSet();
        QVERIFY(!HasSetForId(hostile));
        QCOMPARE(GetSetName(hostile), QString());
        QCOMPARE(RenameSet(hostile, QStringLiteral("changed")), WriteOutcome::Gone);
        // Deleting a set that does not exist counts as success, while renaming it gives Gone.
        QVERIFY(DeleteSet(hostile, true));
        QCOMPARE(GetSetName(setId), QStringLiteral("Set"));
        QCOMPARE(GetNumberOfLevelsForSet(setId), 5);
    }

    void unknownIdsChangeNothing()
    {
        QVERIFY(!HasSetForId(QStringLiteral("nothing")));
        QCOMPARE(GetSetName(QStringLiteral("nothing")), QString());
        QCOMPARE(GetSetIdForStandard(QStringLiteral("nothing")), QString());
        QCOMPARE(RenameSet(QStringLiteral("nothing"), QStringLiteral("x")), WriteOutcome::Gone);
        QVERIFY(DeleteSet(QStringLiteral("nothing"), true));
        // The rename did not insert a row for the unknown ID.
        QCOMPARE(count(QStringLiteral("SELECT count(*) AS n FROM StandardAbbreviations")), 0);
    }

    void failedInsertRollsTheSetBack_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        // The condition 1 is true for any row, so the first insert into the table is refused.
        QTest::newRow("set row") << "StandardAbbreviations" << "1";
        // Lets the set row and levels 1 to 3 in before level 4 is refused, so the rollback has
        // earlier rows to undo.
        QTest::newRow("fourth level") << "StandardLevels" << "NEW.Level = 4";
    }
    void failedInsertRollsTheSetBack()
    {
        QFETCH(QString, table);
        QFETCH(QString, when);
        refuse(table, QStringLiteral("INSERT"), when);
        QString setId;
        QVERIFY(!CreateSetWithName(QStringLiteral("half"), setId, true));
        // The ID is handed out even though creation failed. A caller has to go by the return
        // value, not by whether the ID is filled.
        QCOMPARE(setId.size(), 36);
        QVERIFY(!RequireDatabase().InTransaction());
        QVERIFY(!HasSetForId(setId));
        QCOMPARE(count(QStringLiteral("SELECT count(*) AS n FROM StandardLevels")), 0);
    }

    void customNumberingFlag()
    {
        const QString setId = makeSet();
        SetAllowCustomNumbering(setId, true);
        QVERIFY(GetAllowCustomNumbering(setId));
        SetAllowCustomNumbering(setId, false);
        QVERIFY(!GetAllowCustomNumbering(setId));
        // A stored 2 is not read as true, so the getter does more than test for a nonzero value.
        // The update is left uncommitted; the getter sees it because it reads on the same
        // connection.
        QVERIFY(RequireDatabase().Execute(QStringLiteral("UPDATE StandardAbbreviations SET AllowCustomNumbering=2")));
        QVERIFY(!GetAllowCustomNumbering(setId));
        RequireDatabase().Rollback();
    }

    void deleteSetRemovesEverythingAndShrinksTheFile()
    {
        const QString keep = makeSet(QStringLiteral("keep"));
        const QString gone = makeSet(QStringLiteral("gone"));
        Database& db = RequireDatabase();
        // 600 rows of 2000 characters make about 1.2 million characters of content under one set,
        // against a single short row under the other. Nearly the whole file then belongs to the
        // set that is deleted.
        const QString content(2000, u'x');
        for (int i = 0; i < 600; ++i) {
            QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("Standards"),
                                                 {{u"ID"_s, QStringLiteral("std-%1").arg(i)}, {u"Abbreviation"_s, gone},
                                                  {u"HeadingID"_s, QString::number(i + 1)}, {u"Content"_s, content}})));
        }
        // A standard of the other set, to show that the delete is limited to the given set.
        QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("Standards"), {{u"ID"_s, u"kept"_s}, {u"Abbreviation"_s, keep}})));
        QVERIFY(db.Commit());
        // Measured after the commit, when the inserted rows have been written.
        const qint64 before = QFileInfo(db.DatabaseFile()).size();
        QCOMPARE(GetSetIdForStandard(QStringLiteral("std-0")), gone);

        QVERIFY(DeleteSet(gone, true));
        QVERIFY(!db.InTransaction());
        QVERIFY(!HasSetForId(gone));
        QCOMPARE(count(QStringLiteral("SELECT count(*) AS n FROM Standards WHERE Abbreviation=?"), {gone}), 0);
        QCOMPARE(GetNumberOfLevelsForSet(gone), 0);
        QCOMPARE(GetNumberOfLevelsForSet(keep), 5);
        QCOMPARE(GetSetIdForStandard(QStringLiteral("kept")), keep);
        const qint64 after = QFileInfo(db.DatabaseFile()).size();
        // SQLite normally keeps the pages of deleted rows in the file for reuse, so deleting alone
        // would leave the size about the same. Falling below a quarter shows that the space was
        // given back.
        QVERIFY2(after < before / 4, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // With commit off, the deletion stays in the open transaction and the caller decides. A
    // rollback brings the set back.
    void deleteSetWithoutCommitLeavesItPending()
    {
        const QString setId = makeSet();
        QVERIFY(DeleteSet(setId, false));
        QVERIFY(RequireDatabase().InTransaction());
        QVERIFY(!HasSetForId(setId)); // visible on this connection only
        QVERIFY(RequireDatabase().Rollback());
        QVERIFY(HasSetForId(setId));
    }

    void failedDeleteRollsBack_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("commit") << true;
        QTest::newRow("caller's transaction") << false;
    }
    // Who ends the transaction after a failure depends on the commit argument. With true,
    // DeleteSet rolls back itself; with false, it leaves the transaction open, because earlier
    // work of the caller may be in it.
    void failedDeleteRollsBack()
    {
        QFETCH(bool, commit);
        const QString setId = makeSet();
        refuse(QStringLiteral("StandardLevels"), QStringLiteral("DELETE"));
        QVERIFY(!DeleteSet(setId, commit));
        QCOMPARE(RequireDatabase().InTransaction(), !commit);
        // Needed for the row with commit off, where the transaction is still open. The checks that
        // follow then hold for both rows.
        RequireDatabase().Rollback();
        QVERIFY(HasSetForId(setId));
        QCOMPARE(GetNumberOfLevelsForSet(setId), 5);
    }

    // A commit that fails (here a deferred foreign key that a temporary trigger breaks; in use a lock held by the
    // companion program) must not leave the work pending, or the next operation's commit would store what was
    // reported as not done.
    void failedCommitIsRolledBack_data()
    {
        addWriteRows({"delete set", "rename set", "add level", "rename level"});
    }
    void failedCommitIsRolledBack()
    {
        QFETCH(QString, table);
        QFETCH(QString, event);
        QFETCH(Operation, operation);
        const QString setId = makeSet();
        Database& db = RequireDatabase();
        QCOMPARE(sqlite3_exec(db.handle(), "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(db.Execute(QStringLiteral("CREATE TABLE fk_parent (id PRIMARY KEY)")));
        // A deferred key is checked at COMMIT, not at the statement. That lets the write's own
        // statements succeed and moves the failure to the commit.
        QVERIFY(db.Execute(QStringLiteral("CREATE TABLE fk_child (pid REFERENCES fk_parent(id) "
                                          "DEFERRABLE INITIALLY DEFERRED)")));
        QVERIFY(db.Commit());
        // When the write touches its table, the trigger adds a child row whose parent does not
        // exist. For "add level", the level is inserted without error and the commit is then
        // refused.
        QVERIFY(db.Execute(QStringLiteral("CREATE TEMP TRIGGER dangle AFTER %1 ON %2 "
                                          "BEGIN INSERT INTO fk_child VALUES ('nobody'); END")
                               .arg(event, table)));
        QVERIFY(db.Commit());

        QVERIFY(!operation(setId));
        // SQLite keeps the transaction open when a commit fails on a deferred key, so it takes an
        // explicit rollback to get here.
        QVERIFY(!db.InTransaction());
        // Without this, creating the next set would fire the trigger as well in the "add level"
        // case, and its commit would fail too.
        QVERIFY(db.Execute(QStringLiteral("DROP TRIGGER dangle")));
        SetAllowCustomNumbering(makeSet(QStringLiteral("later")), true); // a later operation that commits
        QCOMPARE(GetSetName(setId), QStringLiteral("Set"));
        QCOMPARE(levelNames(setId), kFiveLevels);
        // The dangling child row was undone together with the write that caused it.
        QCOMPARE(count(QStringLiteral("SELECT count(*) AS n FROM fk_child")), 0);
    }

    void levelsAppendAndRemoveAtTheEnd()
    {
        const QString five = makeSet(QStringLiteral("five"));
        const QString seven = makeSet(QStringLiteral("seven"));
        QCOMPARE(AddNewLevelToSet(seven), WriteOutcome::Done);
        QCOMPARE(AddNewLevelToSet(seven), WriteOutcome::Done);
        QCOMPARE(GetHighestLevelForSet(seven), 7);
        QCOMPARE(levelNames(seven).last(), QStringLiteral("7:Level 7:Numeric"));

        // Removes level 5 of one set. The other set's seven levels have to stay, which the count
        // below checks.
        QCOMPARE(DeleteLastLevelFromLevels(five), WriteOutcome::Done);
        QCOMPARE(levelNames(five), kFiveLevels.mid(0, 4));
        QCOMPARE(GetNumberOfLevelsForSet(seven), 7);

        const QString bare = makeSet(QStringLiteral("bare"), false);
        // The set exists but has no level to remove. That is reported as Done, since Gone is for a
        // set that is missing.
        QCOMPARE(DeleteLastLevelFromLevels(bare), WriteOutcome::Done);
        // Without levels the highest number is 0, so the first one added is level 1.
        QCOMPARE(AddNewLevelToSet(bare), WriteOutcome::Done);
        QCOMPARE(levelNames(bare), QStringList{u"1:Level 1:Numeric"_s});
        QVERIFY(!RequireDatabase().InTransaction());
    }

    void levelsWithGapsAndOrder()
    {
        Database& db = RequireDatabase();
        // Rows are inserted directly because a set made through CreateSetWithName has levels
        // without gaps.
        QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("StandardAbbreviations"),
                                             {{u"Abbreviation"_s, u"IMPORTED-1"_s}, {u"Name"_s, u"Imported"_s}})));
        // Stored as 4, 1, 2 so that a read in insertion order would not pass for a sorted one.
        for (int level : {4, 1, 2})
            QVERIFY(db.Execute(CreateInsertQuery(QStringLiteral("StandardLevels"),
                                                 {{u"Abbreviation"_s, u"IMPORTED-1"_s}, {u"Level"_s, level},
                                                  {u"Name"_s, QStringLiteral("L%1").arg(level)}, {u"NumberingFormat"_s, u"Numeric"_s}})));
        QVERIFY(db.Commit());
        QCOMPARE(levelNames(QStringLiteral("IMPORTED-1")),
                 (QStringList{u"1:L1:Numeric"_s, u"2:L2:Numeric"_s, u"4:L4:Numeric"_s}));
        QCOMPARE(GetNumberOfLevelsForSet(QStringLiteral("IMPORTED-1")), 3);
        // The new number is the highest plus one, here 4 + 1 = 5. Taking the count plus one would
        // give 4, which the set already has.
        QCOMPARE(AddNewLevelToSet(QStringLiteral("IMPORTED-1")), WriteOutcome::Done);
        QCOMPARE(levelNames(QStringLiteral("IMPORTED-1")).last(), QStringLiteral("5:Level 5:Numeric"));
    }

    void levelNameAndFormatChanges()
    {
        const QString setId = makeSet();
        QCOMPARE(UpdateLevelNameForSet(setId, 2, QStringLiteral("Strand's \"B\"")), WriteOutcome::Done);
        QCOMPARE(UpdateNumberFormatForSet(setId, 3, QStringLiteral("Lower Case Roman")), WriteOutcome::Done);
        // The format is stored as plain text and is not checked against the known formats.
        QCOMPARE(UpdateNumberFormatForSet(setId, 4, QStringLiteral("Odd 'format'")), WriteOutcome::Done);
        // The set exists but level 9 does not, so a missing level also gives Gone and no row is
        // added for it.
        QCOMPARE(UpdateLevelNameForSet(setId, 9, QStringLiteral("nowhere")), WriteOutcome::Gone);
        QCOMPARE(levelNames(setId),
                 (QStringList{u"1:Level 1:Numeric"_s, u"2:Strand's \"B\":Numeric"_s, u"3:Level 3:Lower Case Roman"_s,
                              u"4:Level 4:Odd 'format'"_s, u"5:Level 5:Numeric"_s}));
        QCOMPARE(GetNumberFormatForLevel(setId, 3), QStringLiteral("Lower Case Roman"));
        QCOMPARE(GetNumberFormatForLevel(setId, 9), QString());
    }

    // A refused statement has to come back as Failed, not as Gone: the set and its levels are
    // still there. Refusing three events on one table works because each gives the trigger another
    // name.
    void failedLevelWritesReportFalse()
    {
        const QString setId = makeSet();
        refuse(QStringLiteral("StandardLevels"), QStringLiteral("UPDATE"));
        refuse(QStringLiteral("StandardLevels"), QStringLiteral("INSERT"));
        refuse(QStringLiteral("StandardLevels"), QStringLiteral("DELETE"));
        QCOMPARE(UpdateLevelNameForSet(setId, 1, QStringLiteral("x")), WriteOutcome::Failed);
        QCOMPARE(UpdateNumberFormatForSet(setId, 1, QStringLiteral("x")), WriteOutcome::Failed);
        QCOMPARE(AddNewLevelToSet(setId), WriteOutcome::Failed);
        QCOMPARE(DeleteLastLevelFromLevels(setId), WriteOutcome::Failed);
        RequireDatabase().Rollback();
        QCOMPARE(levelNames(setId), kFiveLevels);
    }

    // A write whose statement fails ends its transaction: left open, it would keep the file locked against the
    // scanning program, and the next operation's commit would store whatever else was pending.
    void failedWriteEndsItsTransaction_data()
    {
        addWriteRows({"rename set", "add level", "delete last level", "rename level", "level format"});
    }
    void failedWriteEndsItsTransaction()
    {
        QFETCH(QString, table);
        QFETCH(QString, event);
        QFETCH(Operation, operation);
        const QString setId = makeSet();
        refuse(table, event);
        QVERIFY(!operation(setId));
        QVERIFY(!RequireDatabase().InTransaction());

        // The scanning program can write at once (its wait is bounded by the connection's busy time-out).
        Database scanner(mStore->databaseFile());
        QVERIFY(scanner.Connect(ScopedStandardsStore::testKey()));
        // Without a WHERE clause this renames each set. It needs the write lock, so it would fail
        // if the first connection still held a transaction with a write.
        QVERIFY2(scanner.Execute(QStringLiteral("UPDATE StandardAbbreviations SET Name = 'scanned'")),
                 qPrintable(scanner.ErrorMessage()));
        QVERIFY2(scanner.Commit(), qPrintable(scanner.ErrorMessage()));
        // The first connection sees the other program's change, so it is not holding on to an
        // older view of the file.
        QCOMPARE(GetSetName(setId), QStringLiteral("scanned"));
        QCOMPARE(levelNames(setId), kFiveLevels);
    }

    // Another program deleted what a write acts on after the caller read it: the write finds that out in its own
    // transaction, writes nothing and says Gone. Rows it may have left (levels of a set whose row is gone) stay.
    void writesOnWhatIsGoneStoreNothing_data()
    {
        QTest::addColumn<QString>("removed"); // what another program deleted, a statement on the set's ID
        QTest::addColumn<Write>("write");
        const QString setRow = QStringLiteral("DELETE FROM StandardAbbreviations WHERE Abbreviation=?");
        const QString level3 = QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level=3");
        // The lambda is wrapped in Write because a data row takes values of exactly the column's
        // type and does not convert a bare lambda.
        QTest::newRow("rename set") << setRow << Write([](const QString& s) { return RenameSet(s, u"x"_s); });
        QTest::newRow("custom numbering flag")
            << setRow << Write([](const QString& s) { return SetAllowCustomNumbering(s, true); });
        QTest::newRow("add level, levels left")
            << setRow << Write([](const QString& s) { return AddNewLevelToSet(s); });
        QTest::newRow("delete last level, levels left")
            << setRow << Write([](const QString& s) { return DeleteLastLevelFromLevels(s); });
        QTest::newRow("rename level, level left")
            << setRow << Write([](const QString& s) { return UpdateLevelNameForSet(s, 2, u"x"_s); });
        QTest::newRow("level format, level left")
            << setRow << Write([](const QString& s) { return UpdateNumberFormatForSet(s, 2, kLowerCaseRoman()); });
        // Here the set and its other levels remain and level 3 alone is missing, so checking that
        // the set exists is not enough.
        QTest::newRow("rename level, level deleted")
            << level3 << Write([](const QString& s) { return UpdateLevelNameForSet(s, 3, u"x"_s); });
        QTest::newRow("level format, level deleted")
            << level3 << Write([](const QString& s) { return UpdateNumberFormatForSet(s, 3, kLowerCaseRoman()); });
    }
    void writesOnWhatIsGoneStoreNothing()
    {
        QFETCH(QString, removed);
        QFETCH(Write, write);
        const QString setId = makeSet();
        // A second set whose rows would differ in the final comparison if the write reached beyond
        // its own set.
        makeSet(QStringLiteral("Other"));
        const QStringList left = TestSupport::ChangeElsewhere(mStore->databaseFile(), {{removed, {setId}}});
        QCOMPARE(write(setId), WriteOutcome::Gone);
        QVERIFY(!RequireDatabase().InTransaction());
        // Compares the stored rows with those left by the other program, so an orphaned level that
        // was changed or removed would show up as well as an added row.
        QCOMPARE(TestSupport::StoredRows(RequireDatabase()), left);
    }

    void withoutConnectionEverythingIsNeutral()
    {
        // The store from init goes first, so that the one created next is the only one alive. The
        // shared folder is then pointed at a path that does not exist, before the first database
        // call of this test.
        mStore.reset();
        ScopedStandardsStore store;
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), QStringLiteral("/nonexistent/shared"));
        QVERIFY(!GetStandardLevelsForSet(QStringLiteral("S")).has_value());
        QCOMPARE(GetNumberOfLevelsForSet(QStringLiteral("S")), 0);
        QCOMPARE(GetHighestLevelForSet(QStringLiteral("S")), 0);
        // Without a connection nobody can tell whether the set exists, so the writes say Failed
        // and not Gone.
        QCOMPARE(AddNewLevelToSet(QStringLiteral("S")), WriteOutcome::Failed);
        QCOMPARE(DeleteLastLevelFromLevels(QStringLiteral("S")), WriteOutcome::Failed);
        QCOMPARE(RenameSet(QStringLiteral("S"), QStringLiteral("x")), WriteOutcome::Failed);
        QVERIFY(!DeleteSet(QStringLiteral("S"), true));
        QVERIFY(!HasSetForId(QStringLiteral("S")));
        QVERIFY(!GetAllowCustomNumbering(QStringLiteral("S")));
        // The result is not checked. The call has to return without a database to write to.
        SetAllowCustomNumbering(QStringLiteral("S"), true);
        QCOMPARE(GetNumberFormatForLevel(QStringLiteral("S"), 1), QString());
        // With no format to be read, the number falls back to plain digits.
        QCOMPARE(GetNumberForLevelWithFormat(QStringLiteral("S"), 1, 27), QStringLiteral("27"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Sets)
#include "tst_sets.moc"
