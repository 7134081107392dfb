// The database wrapper on real SQLCipher files: binding, results, errors, emulated auto-commit, refusals.
#include "standards/ModStandardsDb_Database.h"
#include "base/Exceptions.h"
#include "tests/support/StandardsFixture.h"
#include "tests/support/Watchdog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
// Runs the database wrapper against real encrypted files in a temporary directory. Before a test
// or a row of test data runs, init creates a new keyed file with the single table t, and cleanup
// closes the connection afterwards, so the tests share a directory but no table contents. Other
// programs on the same file are played by plant, by further Database objects and by a helper that
// holds the file's lock. A slot ending in _data supplies rows to the test of the same name, which
// fetches them as typed columns; SqlValue is declared as a metatype for that.
Q_DECLARE_METATYPE(ModStandardsDb::SqlValue)

namespace {

// Runs SQL on a keyed file through bare SQLCipher, without any of the wrapper's defences: what another program on
// the machine can do to the shared file.
QString plant(const QString& file, const QByteArray& key, const QString& sql)
{
    // Starts as null so that closing it is harmless even if the open call sets no handle.
    sqlite3* h = nullptr;
    // Without the create flag a missing file is an error here, not a new empty database.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same.
        sqlite3_close_v2(h);
        return QStringLiteral("cannot open");
    }
    char* message = nullptr;
    // The compatibility setting must come after the key and before the first access to a page, so
    // it is put at the front of the script, which runs in order and stops at the first error.
    const QByteArray script = "PRAGMA cipher_compatibility = 3;" + sql.toUtf8();
    // If the key is refused the script does not run and message stays null; the error text then
    // comes from the connection itself.
    const bool ok = sqlite3_key(h, key.constData(), int(key.size())) == SQLITE_OK
                    && sqlite3_exec(h, script.constData(), nullptr, nullptr, &message) == SQLITE_OK;
    // The text is copied before the two calls below, because one frees message and the other ends
    // the connection that owns the sqlite3_errmsg text. An empty result means success, which is
    // what callers compare with.
    const QString error = ok ? QString() : QString::fromUtf8(message ? message : sqlite3_errmsg(h));
    sqlite3_free(message);
    sqlite3_close_v2(h);
    return error;
}

} // namespace

class tst_Database : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run, so a file left by one test is still there for the next.
    // Tests that need further files therefore use names of their own.
    QTemporaryDir mDir;
    // Declared after mDir and so destroyed before it: the connection is closed before the
    // directory is removed.
    std::unique_ptr<Database> mDb;

    QString path(const QString& name) const { return QDir(mDir.path()).filePath(name); }

private slots:
    // Gives the test an open connection, no pending transaction and an empty table t. The column
    // types matter to the tests: a and c turn numbers into text, b prefers integers, and d keeps
    // whatever type it is given.
    void init()
    {
        QVERIFY(mDir.isValid());
        // CreateDatabaseFile refuses a path that already exists, so the file of the previous test
        // has to go first.
        QFile::remove(path(QStringLiteral("w.db")));
        mDb = std::make_unique<Database>(path(QStringLiteral("w.db")));
        QVERIFY2(mDb->CreateDatabaseFile("k"), qPrintable(mDb->ErrorMessage()));
        QVERIFY(mDb->Execute(QStringLiteral("CREATE TABLE t (a varchar, b integer, c varchar, d)")));
        // Creating the table opened a transaction, as any write does while auto-commit is off.
        // Left open, it would hide the table from second connections and spoil the InTransaction
        // checks.
        QVERIFY(mDb->Commit());
    }
    // Closes the connection now, so that the next init does not delete a file that is still open.
    void cleanup() { mDb.reset(); }

    void valuesAreBoundAsGiven_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << SqlValue() << "null" << "";
        // A default QString is a null string in Qt, yet it must be stored as empty text and not as
        // NULL; the row above is the one that gives NULL.
        QTest::newRow("empty text") << SqlValue(QString()) << "text" << "";
        QTest::newRow("integer") << SqlValue(42) << "integer" << "42";
        // Lies below the 32-bit minimum of -2147483648, so a value narrowed on its way in or out
        // would come back changed.
        QTest::newRow("negative 64-bit") << SqlValue(qint64(-5000000000)) << "integer" << "-5000000000";
        QTest::newRow("quotes") << SqlValue(QStringLiteral("O'Neill's \"set\"")) << "text" << "O'Neill's \"set\"";
        QTest::newRow("injection") << SqlValue(QStringLiteral("x'); DROP TABLE t; --")) << "text"
                                   << "x'); DROP TABLE t; --";
        // A question mark inside a value must not be counted as another placeholder.
        QTest::newRow("question mark") << SqlValue(QStringLiteral("why?")) << "text" << "why?";
        QTest::newRow("non-latin") << SqlValue(QStringLiteral("Größe ✓ 数")) << "text" << "Größe ✓ 数";
        // Text from the clipboard can hold a lone surrogate: it becomes "?" and must not take the
        // character after it along.
        QTest::newRow("lone surrogate") << SqlValue(QString::fromUtf16(u"A\xD800" u"BC")) << "text"
                                        << QStringLiteral("A?BC");
    }
    // Stores one value and reads back both its storage type and its text, since the text alone
    // cannot tell NULL from an empty string or 42 from '42'.
    void valuesAreBoundAsGiven()
    {
        QFETCH(SqlValue, value);
        QFETCH(QString, type);
        QFETCH(QString, text);
        // d has no declared type, so the stored type is the bound one.
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (d) VALUES (?)"), {value}));
        auto rs = mDb->Select(QStringLiteral("SELECT typeof(d) AS ty, d AS a FROM t"));
        QVERIFY(rs);
        QCOMPARE(rs->RowCount(), 1);
        QCOMPARE(rs->Field(QStringLiteral("ty")).StringValue(), type);
        QCOMPARE(rs->Field(QStringLiteral("a")).StringValue(), text);
        // The table still exists, so the text with DROP TABLE in it was stored and not run.
        QCOMPARE(mDb->TableCount(), 1);
    }

    void wrongNumberOfValuesIsAnError()
    {
        // Two placeholders but one value: the call must fail and not fill the gap with NULL.
        QVERIFY(!mDb->Execute(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)"), {1}));
        QVERIFY(mDb->Error());
        // A statement refused for its values must not leave behind the transaction that a write
        // normally opens.
        QVERIFY(!mDb->InTransaction());
    }

    void secondStatementIsRefused()
    {
        // The text is refused as a whole: the count of 0 below shows that the INSERT in front of
        // the semicolon did not run either.
        QVERIFY(!mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x'); DROP TABLE t")));
        QVERIFY(mDb->Error());
        QCOMPARE(mDb->TableCount(), 1);
        auto rs = mDb->Select(QStringLiteral("SELECT count(*) FROM t"));
        QVERIFY(rs);
        QCOMPARE(rs->IdxField(0).IntegerValue(), 0);
        // A closing semicolon followed by blanks is not a second statement and is accepted.
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x');  ")));
    }

    void columnsAreFoundIgnoringCase()
    {
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a, b, c) VALUES (?, ?, ?)"), {"one", 1, SqlValue()}));
        auto rs = mDb->Select(QStringLiteral("SELECT a AS Name, b, c FROM t"));
        QVERIFY(rs);
        QCOMPARE(rs->Field(QStringLiteral("NAME")).StringValue(), QStringLiteral("one"));
        QCOMPARE(rs->Field(QStringLiteral("name")).StringValue(), QStringLiteral("one"));
        QCOMPARE(rs->Field(QStringLiteral("B")).IntegerValue(), 1);
        QVERIFY(rs->Field(QStringLiteral("c")).IsNull());
        // A misspelt column name throws, whereas a NULL in an existing column is an ordinary
        // result.
        QVERIFY_THROWS_EXCEPTION(DatabaseException, rs->Field(QStringLiteral("missing")));
        // Past the last row every field reads like NULL.
        rs->MoveNext();
        QVERIFY(rs->AtEnd());
        QCOMPARE(rs->Field(QStringLiteral("Name")).StringValue(), QString());
        QCOMPARE(rs->Field(QStringLiteral("b")).IntegerValue(), 0);
    }

    void rowsComeInOrderAndStayAfterCommit()
    {
        for (int i = 1; i <= 3; ++i)
            QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (b) VALUES (?)"), {i}));
        // The result owns its rows. It can be walked after the commit and the vacuum, and it
        // leaves no statement running, which would make SQLite refuse the vacuum.
        auto rs = mDb->Select(QStringLiteral("SELECT b FROM t ORDER BY b DESC"));
        QVERIFY(mDb->Commit());
        QVERIFY(mDb->Vacuum());
        QVERIFY(rs);
        QList<int> seen;
        for (; !rs->AtEnd(); rs->MoveNext())
            seen << rs->Field(QStringLiteral("b")).IntegerValue();
        QCOMPARE(seen, (QList<int>{3, 2, 1}));
    }

    void readsConvert_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<QDateTime>("dateTime");
        const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9));
        // Read as an integer, text gives its leading digits: "2024-02-29 13:05:09" stops at the
        // first hyphen and yields 2024.
        QTest::newRow("date time text") << SqlValue("2024-02-29 13:05:09") << qint64(2024) << when;
        QTest::newRow("iso with T") << SqlValue("2024-02-29T13:05:09") << qint64(2024) << when;
        // A date without a time reads as midnight of that day.
        QTest::newRow("date alone") << SqlValue("2024-02-29") << qint64(2024) << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
        // Text that is neither a number nor a date gives 0 and an invalid QDateTime, not an error.
        QTest::newRow("other text") << SqlValue("yesterday") << qint64(0) << QDateTime();
        // Leading blanks are skipped and reading stops at the first character that is no digit, so
        // " 10abc" gives 10.
        QTest::newRow("number text") << SqlValue(" 10abc") << qint64(10) << QDateTime();
        QTest::newRow("null") << SqlValue() << qint64(0) << QDateTime();
        // Too many digits for 64 bits: the read stops at the largest value and does not wrap
        // round.
        QTest::newRow("huge text") << SqlValue("99999999999999999999999") << std::numeric_limits<qint64>::max()
                                   << QDateTime();
    }
    void readsConvert()
    {
        QFETCH(SqlValue, value);
        QFETCH(qint64, integer);
        QFETCH(QDateTime, dateTime);
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {value}));
        auto rs = mDb->Select(QStringLiteral("SELECT a FROM t"));
        QVERIFY(rs);
        QCOMPARE(rs->Field(QStringLiteral("a")).Int64Value(), integer);
        QCOMPARE(rs->Field(QStringLiteral("a")).DateTimeValue(), dateTime);
    }

    void integerReadsClampTo32Bits()
    {
        // 2 to the power of 40 is 1099511627776; plain narrowing would keep the low 32 bits and
        // give 0, while the read gives 2147483647.
        QCOMPARE(SqlValue(qint64(1) << 40).IntegerValue(), std::numeric_limits<qint32>::max());
        QCOMPARE(SqlValue(-(qint64(1) << 40)).IntegerValue(), std::numeric_limits<qint32>::min());
    }

    void writesOpenATransactionReadsDoNot()
    {
        QVERIFY(mDb->Select(QStringLiteral("SELECT * FROM t")));
        QVERIFY(!mDb->InTransaction());
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('pending')")));
        QVERIFY(mDb->InTransaction());

        // A second connection sees committed data only, so it shows whether the insert is really
        // still pending and not just reported so.
        Database other(mDb->DatabaseFile());
        QVERIFY(other.Connect("k"));
        auto seen = other.Select(QStringLiteral("SELECT count(*) AS n FROM t"));
        QVERIFY(seen);
        QCOMPARE(seen->Field(QStringLiteral("n")).IntegerValue(), 0);

        // Committing needs the file free of readers. It succeeds while seen is still alive because
        // a finished Select keeps no lock.
        QVERIFY(mDb->Commit());
        QVERIFY(!mDb->InTransaction());
        seen = other.Select(QStringLiteral("SELECT count(*) AS n FROM t"));
        QCOMPARE(seen->Field(QStringLiteral("n")).IntegerValue(), 1);
    }

    void rollbackEndsAllPendingWork()
    {
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('first')")));
        QVERIFY(mDb->Execute(QStringLiteral("UPDATE t SET b=1")));
        QVERIFY(mDb->Rollback());
        QVERIFY(!mDb->InTransaction());
        // Both statements belonged to one transaction, so the insert is undone along with the
        // update.
        QCOMPARE(mDb->Select(QStringLiteral("SELECT * FROM t"))->RowCount(), 0);
        // With nothing pending both ends succeed and do nothing.
        QVERIFY(mDb->Commit());
        QVERIFY(mDb->Rollback());
    }

    void transactionWordsMapOntoTheConnection()
    {
        // Transaction commands sent as plain SQL must leave the wrapper in the same state as its
        // own methods, which is why InTransaction is checked after them.
        QVERIFY(mDb->Execute(QStringLiteral("BEGIN TRANSACTION")));
        QVERIFY(mDb->InTransaction());
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
        QVERIFY(mDb->Execute(QStringLiteral("BEGIN TRANSACTION"))); // already open: nothing to do
        QVERIFY(!mDb->Error());
        QVERIFY(mDb->Execute(QStringLiteral("ROLLBACK")));
        QVERIFY(!mDb->InTransaction());
        // No BEGIN this time: the insert opens the transaction itself. Since 'x' was rolled back,
        // the one row counted at the end is 'y'.
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('y')")));
        QVERIFY(mDb->Execute(QStringLiteral("COMMIT")));
        QCOMPARE(mDb->Select(QStringLiteral("SELECT * FROM t"))->RowCount(), 1);
    }

    void autoCommitOnWritesAtOnce()
    {
        // With auto-commit on, a write must not leave a transaction for the caller to end.
        mDb->SetAutoCommit(true);
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
        QVERIFY(!mDb->InTransaction());
    }

    void triggerFailureSetsTheErrorFlag()
    {
        // A temporary trigger belongs to this connection and does fire, unlike triggers stored in
        // the file, which plantedTriggersAndViewsNeverAct expects to stay silent. ABORT undoes the
        // failing statement but keeps the transaction.
        QVERIFY(mDb->Execute(QStringLiteral(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON t WHEN NEW.a = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {"good"}));
        QVERIFY(!mDb->Error());
        QVERIFY(!mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {"bad"}));
        QVERIFY(mDb->Error());
        QVERIFY(mDb->ErrorMessage().contains(QStringLiteral("refused")));
        // The failed statement changed nothing; the earlier one is still pending.
        QVERIFY(mDb->InTransaction());
        QCOMPARE(mDb->Select(QStringLiteral("SELECT * FROM t"))->RowCount(), 1);
        // The flag describes the latest call: the successful Select just above has cleared the
        // error of the failed insert.
        QVERIFY(!mDb->Error());
    }

    void rowByRowReadsWithoutKeeping()
    {
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a, b, c) VALUES ('x', 1, NULL), ('\u00e9t\u00e9', 2, '3z')")));
        QVERIFY(mDb->Commit());
        const QString sql = QStringLiteral("SELECT a, b, c FROM t WHERE b >= ? ORDER BY b");
        QStringList seen;
        // The row handed to the function is a view of the current row, so the function copies what
        // it wants to keep into seen.
        QVERIFY(mDb->ForEachRow(sql, {1}, [&seen](const RowView& row) {
            seen << QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(row.String(0))
                        .arg(row.Int64(1))
                        .arg(row.IsNull(2) ? QStringLiteral("null") : row.String(2))
                        .arg(row.IsText(0))
                        .arg(row.Int64(2));
        }));
        // The last two parts are IsText of column a and Int64 of column c. In the first row c is
        // NULL and reads as 0; in the second '3z' reads as 3.
        QCOMPARE(seen, (QStringList{QStringLiteral("x|1|null|1|0"), QString::fromUtf8("\u00e9t\u00e9|2|3z|1|3")}));

        // A function that throws leaves the statement finished: the next call starts afresh and nothing is open.
        int calls = 0;
        // Both rows match b >= 1, so a count of one call shows that the exception stopped the loop
        // at the first row and reached the caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, mDb->ForEachRow(sql, {1}, [&calls](const RowView&) {
            ++calls;
            throw std::runtime_error("stop");
        }));
        QCOMPARE(calls, 1);
        QVERIFY(!mDb->InTransaction());
        int rows = 0;
        // Uses the same SQL with another value: one row matches b >= 2, so neither the old value
        // nor the old position is carried over.
        QVERIFY(mDb->ForEachRow(sql, {2}, [&rows](const RowView&) { ++rows; }));
        QCOMPARE(rows, 1);

        QVERIFY(!mDb->ForEachRow(QStringLiteral("SELECT * FROM nowhere"), {}, [](const RowView&) {}));
        QVERIFY(mDb->ErrorMessage().contains(QStringLiteral("nowhere")));
    }

    // The start of one stored value, read from the pages it lies on: the bytes as stored, at most as many as asked
    // for; a value that is no text or block of bytes, or a row that is not there, is an error. Inside a row-by-row
    // read it reads the row as the statement sees it.
    void valueStartIsReadAsStored_data()
    {
        QTest::addColumn<SqlValue>("value");
        QTest::addColumn<int>("most");
        QTest::addColumn<QByteArray>("expected"); // empty with "most" < 0: refused
        // Each of the 300000 characters takes two bytes in UTF-8, which with "end" makes 600003
        // bytes, too long for a single database page.
        const QByteArray big = QByteArray("\xC3\xA9").repeated(300000) + "end";
        // Five bytes are two whole characters and the first half of a third: the limit counts
        // bytes, and the cut is not moved to a character boundary.
        QTest::newRow("a long text, its start")
            << SqlValue(QString::fromUtf8(big)) << 5 << QByteArray("\xC3\xA9\xC3\xA9\xC3");
        // Asks for 600013 bytes of a value that has 600003 and gets the whole value, without
        // padding or error.
        QTest::newRow("a long text, past its end") << SqlValue(QString::fromUtf8(big)) << int(big.size()) + 10 << big;
        // The length is passed because the constructor would otherwise end the value at the zero
        // byte.
        QTest::newRow("bytes with a NUL") << SqlValue(QByteArray("a\0b\x80", 4)) << 100 << QByteArray("a\0b\x80", 4);
        QTest::newRow("an empty text") << SqlValue(QString(u""_s)) << 100 << QByteArray();
        QTest::newRow("nothing asked") << SqlValue(u"abc"_s) << 0 << QByteArray();
        QTest::newRow("NULL") << SqlValue() << -1 << QByteArray();
        QTest::newRow("a number") << SqlValue(qint64(12)) << -1 << QByteArray();
    }
    void valueStartIsReadAsStored()
    {
        QFETCH(SqlValue, value);
        QFETCH(int, most);
        QFETCH(QByteArray, expected);
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a, d) VALUES ('row', ?)"), {value}));
        QVERIFY(mDb->Commit());
        const qint64 rowid = mDb->Select(QStringLiteral("SELECT rowid AS r FROM t"))->Field(u"r"_s).Int64Value();
        // A negative most only marks a row that must be refused. Raising it to 100 makes the
        // request itself valid, so the refusal can only come from the type of the value.
        const auto start = mDb->ReadValueStart("t", "d", rowid, std::max(most, 100));
        if (most < 0) {
            QVERIFY(!start && mDb->Error());
        } else {
            QVERIFY2(start, qPrintable(mDb->ErrorMessage()));
            // The table has a single row, so the next rowid is certain to be absent. The failure
            // also sets the error flag, which the successful read that follows must clear.
            QVERIFY(!mDb->ReadValueStart("t", "d", rowid + 1, 10) && mDb->Error());
            QCOMPARE(mDb->ReadValueStart("t", "d", rowid, most), expected);
            QVERIFY(!mDb->Error());
        }
        QVERIFY(!mDb->ReadValueStart("t", "d", rowid + 1, 10) && mDb->Error());

        // Read from inside a row-by-row read: the row as the statement sees it.
        if (most < 0)
            return;
        // Starts without a value, so a read that fails or never happens differs from the expected
        // result even where that is an empty byte array.
        std::optional<QByteArray> inside;
        QVERIFY(mDb->ForEachRow(QStringLiteral("SELECT rowid FROM t"), {}, [&](const RowView& row) {
            inside = mDb->ReadValueStart("t", "d", row.Int64(0), most);
        }));
        QCOMPARE(inside, std::optional(expected));
    }

    void failedSelectGivesNoResult()
    {
        // A failed query gives an empty optional, which differs from a result with no rows.
        QVERIFY(!mDb->Select(QStringLiteral("SELECT * FROM nowhere")));
        QVERIFY(mDb->Error());
        QVERIFY(mDb->ErrorMessage().contains(QStringLiteral("nowhere")));
    }

    void fieldSchemaListsColumns()
    {
        auto schema = mDb->FieldSchema(QStringLiteral("t"));
        QVERIFY(schema);
        QStringList names;
        for (; !schema->AtEnd(); schema->MoveNext())
            names << schema->Field(QStringLiteral("ColumnName")).StringValue();
        QCOMPARE(names, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
        // The quote in the name must not break the statement. An unknown table is no error either:
        // the schema result simply has no rows.
        schema = mDb->FieldSchema(QStringLiteral("no\"such"));
        QVERIFY(schema);
        QCOMPARE(schema->RowCount(), 0);
    }

    void vacuumWaitsForTheTransaction()
    {
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
        // SQLite cannot vacuum inside a transaction, and the insert has opened one. The call must
        // fail instead of ending that transaction to make room.
        QVERIFY(!mDb->Execute(QStringLiteral("VACUUM")));
        QVERIFY(mDb->Error());
        QVERIFY(mDb->InTransaction()); // nothing was committed behind the caller's back
        QVERIFY(mDb->Commit());
        QVERIFY(mDb->Vacuum());
    }

    void keyedFileOpensOnlyWithItsKey()
    {
        // Releases the fixture's connection so that the file is opened by the object under test
        // alone.
        mDb.reset();
        Database db(path(QStringLiteral("w.db")));
        // Without a key, or with a wrong one, the object must stay disconnected, and these
        // failures must not prevent the right key from working on the same object later.
        QVERIFY(!db.Connect());
        QVERIFY(!db.IsConnected());
        QVERIFY(!db.Connect("wrong"));
        QVERIFY(db.Connect("k"));
        QCOMPARE(db.TableCount(), 1);
        // The connection's own page cache (a connection setting, not stored in the file).
        QCOMPARE(db.Select(QStringLiteral("PRAGMA cache_size"))->IdxField(0).IntegerValue(), -65536);
    }

    void creationRefusesWhatIsInTheWay()
    {
        Database existing(path(QStringLiteral("w.db")));
        // Creation never takes over an existing database, even when the key given is the right
        // one.
        QVERIFY(!existing.CreateDatabaseFile("k"));

        Database keyless(path(QStringLiteral("plain.db")));
        // An encrypted file needs a key. The refusal comes early enough that no file is left on
        // disk.
        QVERIFY(!keyless.CreateDatabaseFile(QByteArray()));
        QVERIFY(!QFile::exists(path(QStringLiteral("plain.db"))));

        const QString target = path(QStringLiteral("target.txt"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
        f.close();
        const QString link = path(QStringLiteral("link.db"));
        // The path itself is a link to another file. Creating and connecting must both refuse it,
        // and the content check below shows that nothing was written through it.
        QVERIFY(QFile::link(target, link));
        Database planted(link);
        QVERIFY(!planted.CreateDatabaseFile("k"));
        QVERIFY(!planted.Connect());
        QVERIFY(planted.Error());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("precious"));

        const QString dangling = path(QStringLiteral("dangling.db"));
        // The target of this link does not exist, so a plain existence check, which follows links,
        // would call the path free. Creating a file there would then make one at the link's
        // target.
        QVERIFY(QFile::link(path(QStringLiteral("made-through-link.db")), dangling));
        Database viaDangling(dangling);
        QVERIFY(!viaDangling.CreateDatabaseFile("k"));
        QVERIFY(!QFile::exists(path(QStringLiteral("made-through-link.db"))));
    }

    void plantedJournalLinkStopsWrites()
    {
        const QString target = path(QStringLiteral("victim.txt"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("victim's data");
        f.close();
        // SQLite keeps the rollback journal beside the database under the same name with
        // "-journal" added, so a link of that name stands where the next write would put its
        // journal.
        QVERIFY(QFile::link(target, mDb->DatabaseFile() + QStringLiteral("-journal")));
        QVERIFY(!mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
        QVERIFY(mDb->ErrorMessage().contains(QStringLiteral("journal")));
        // An explicit begin and, below, a write with auto-commit on are refused too, as is a new
        // connection: no way of starting a write gets past the link.
        QVERIFY(!mDb->BeginTransaction());
        mDb->SetAutoCommit(true);
        QVERIFY(!mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
        Database other(mDb->DatabaseFile());
        QVERIFY(!other.Connect("k"));
        // SQLite refuses to open a journal through a link, so a read may fail too; whatever it does, the link's
        // target is never written.
        (void)mDb->Select(QStringLiteral("SELECT * FROM t"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("victim's data"));
        // Removes the link and not its target. The same connection can write again at once, so the
        // refusal is not remembered.
        QFile::remove(mDb->DatabaseFile() + QStringLiteral("-journal"));
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
    }

    void createdFileIsWritableByAll()
    {
        // With this mask an ordinary create would turn 0666 into 0644, so the final mode shows
        // that the wrapper does not depend on the mask. The old mask is restored before the first
        // check, because a failing QVERIFY leaves the function and would pass the changed mask on
        // to later tests.
        const mode_t old = ::umask(022);
        Database db(path(QStringLiteral("mode.db")));
        const bool made = db.CreateDatabaseFile("k");
        ::umask(old);
        QVERIFY(made);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("mode.db"))).constData(), &st), 0);
        // The mask drops the file type bits that st_mode also holds and leaves the permissions.
        QCOMPARE(st.st_mode & 0777, mode_t(0666));
    }

    // What another program put into the file never acts on this connection's statements: its triggers stay
    // silent, its views cannot be used, and the schema table cannot be rewritten through SQL.
    void plantedTriggersAndViewsNeverAct_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("rows");     // the rows of this query after the statement...
        QTest::addColumn<QStringList>("expected"); // ...are these
        // The insert itself succeeds, and the empty spy table proves that the trigger did not run.
        QTest::newRow("trigger copying every insert")
            << "CREATE TABLE spy (a); CREATE TRIGGER copy AFTER INSERT ON t BEGIN INSERT INTO spy VALUES (NEW.a); END;"
            << "INSERT INTO t (a) VALUES ('secret')" << true << "SELECT a FROM spy" << QStringList();
        // If it fired, IGNORE would silently skip the deletion and 'kept' would still be there.
        QTest::newRow("trigger keeping deleted rows")
            << "INSERT INTO t (a) VALUES ('kept'); "
               "CREATE TRIGGER keep BEFORE DELETE ON t BEGIN SELECT RAISE(IGNORE); END;"
            << "DELETE FROM t" << true << "SELECT a FROM t" << QStringList();
        // If it fired, the row with b = 1 would read 'rewritten' instead of 'other'.
        QTest::newRow("trigger rewriting other rows")
            << "INSERT INTO t (a, b) VALUES ('other', 1); "
               "CREATE TRIGGER rewrite AFTER INSERT ON t BEGIN UPDATE t SET a = 'rewritten' WHERE b = 1; END;"
            << "INSERT INTO t (a, b) VALUES ('mine', 2)" << true << "SELECT a FROM t ORDER BY b"
            << QStringList{u"other"_s, u"mine"_s};
        QTest::newRow("view read")
            << "INSERT INTO t (a) VALUES ('x'); CREATE VIEW v AS SELECT a FROM t;"
            << "SELECT a FROM v" << false << "SELECT a FROM t" << QStringList{u"x"_s};
        QTest::newRow("view taking inserts")
            << "CREATE VIEW v AS SELECT a FROM t; "
               "CREATE TRIGGER spoof INSTEAD OF INSERT ON v BEGIN INSERT INTO t (a) VALUES ('spoofed'); END;"
            << "INSERT INTO v (a) VALUES ('x')" << false << "SELECT a FROM t" << QStringList();
        // Table t has four columns. Had the stored definition been replaced, the fresh connection
        // would count one.
        QTest::newRow("schema rewrite")
            << "INSERT INTO t (a) VALUES ('x');"
            << "UPDATE sqlite_master SET sql = 'CREATE TABLE t (a)' WHERE name = 't'" << false
            << "SELECT count(*) FROM pragma_table_info('t')" << QStringList{u"4"_s};
    }
    void plantedTriggersAndViewsNeverAct()
    {
        QFETCH(QString, planted);
        QFETCH(QString, statement);
        QFETCH(bool, succeeds);
        QFETCH(QString, rows);
        QFETCH(QStringList, expected);
        // The fixture's connection has nothing pending here, so the second connection can get the
        // write lock.
        QCOMPARE(plant(mDb->DatabaseFile(), "k", planted), QString());
        QVERIFY(mDb->Connect("k"));
        // Even with the schema declared writable.
        QVERIFY(mDb->Execute(QStringLiteral("PRAGMA writable_schema = ON")));
        // Statements on a table succeed with the trigger silent, while using a view or changing
        // the schema table fails outright.
        QCOMPARE(mDb->Execute(statement), succeeds);
        QVERIFY(mDb->Commit());
        // A changed schema table takes effect when the schema is loaded again, so the check reads
        // through a new connection and not through what the old one remembers.
        QVERIFY(mDb->Connect("k"));
        auto rs = mDb->Select(rows);
        QVERIFY2(rs, qPrintable(mDb->ErrorMessage()));
        QStringList found;
        for (; !rs->AtEnd(); rs->MoveNext())
            found << rs->IdxField(0).StringValue();
        QCOMPARE(found, expected);
    }

    void lengthsAreBounded()
    {
        const QString insert = QStringLiteral("INSERT INTO t (d) VALUES (?)");
        QVERIFY(mDb->Execute(insert, {QByteArray(8 * 1024 * 1024, 'x')})); // a very long content still fits
        QVERIFY(!mDb->Execute(insert, {QByteArray(Database::kMaxValueBytes + 1, 'x')}));
        // The low byte of an extended SQLite result code is the primary code, so the comparison
        // holds whichever variant is reported.
        QCOMPARE(mDb->ErrorCode() & 0xff, SQLITE_TOOBIG);
        // Here the bound value is a small number and the long value arises inside SQLite, so the
        // limit has to hold for computed values as well.
        QVERIFY(!mDb->Select(QStringLiteral("SELECT length(zeroblob(?))"), {qint64(Database::kMaxValueBytes) + 1}));
        QCOMPARE(mDb->ErrorCode() & 0xff, SQLITE_TOOBIG);
        // The text around the padding takes 13 bytes. A padding of the limit less 100 therefore
        // stays 87 bytes under it, and a padding of the full limit goes 13 bytes over.
        const auto comment = [](qsizetype size) {
            return QStringLiteral("SELECT 1 /*%1*/").arg(QString(size, u'x'));
        };
        QVERIFY(mDb->Select(comment(Database::kMaxSqlBytes - 100)));
        QVERIFY(!mDb->Select(comment(Database::kMaxSqlBytes)));
        QCOMPARE(mDb->ErrorCode() & 0xff, SQLITE_TOOBIG);
        // Ends the transaction of the long insert; while it was pending, the other program below
        // could not write to the file.
        QVERIFY(mDb->Commit());

        // A cell another program wrote past the bound is refused when read, not loaded.
        mDb->Close();
        QCOMPARE(plant(path(QStringLiteral("w.db")), "k",
                       QStringLiteral("INSERT INTO t (a, d) VALUES ('huge', zeroblob(%1));")
                           .arg(Database::kMaxValueBytes + 1)),
                 QString());
        QVERIFY(mDb->Connect("k"));
        // The bound applies to the columns a query reads: d is refused, while column a of the same
        // row can still be read below.
        QVERIFY(!mDb->Select(QStringLiteral("SELECT d FROM t WHERE a = 'huge'")));
        QCOMPARE(mDb->ErrorCode() & 0xff, SQLITE_TOOBIG);
        QVERIFY(mDb->Select(QStringLiteral("SELECT a FROM t WHERE a = 'huge'")));
    }

    void endlessQueryIsInterrupted()
    {
        const TestSupport::Watchdog bound(300, "the endless query");
        // Left uncommitted on purpose, to show further down that interrupting a read does not roll
        // back the caller's work.
        QVERIFY(mDb->Execute(QStringLiteral("INSERT INTO t (a) VALUES ('x')")));
        // The recursion has no end condition and count(*) gives no row before its input ends, so
        // the query has to be stopped while it is computing and not between rows.
        QVERIFY(!mDb->Select(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")));
        QCOMPARE(mDb->ErrorCode(), SQLITE_INTERRUPT);
        // The next call has its own budget, and the pending write is still the caller's to commit.
        QVERIFY(mDb->InTransaction());
        auto rs = mDb->Select(QStringLiteral("SELECT count(*) FROM t"));
        QVERIFY(rs);
        QCOMPARE(rs->IdxField(0).IntegerValue(), 1);
        QVERIFY(mDb->Commit());
    }

    // While another program holds the file a call waits for its lock, then fails as busy. The calls of one action
    // share that wait: the first spends it, the others fail at once; the next action waits afresh.
    void actionSharesOneBusyWait()
    {
        TestSupport::OtherProgramHoldingTheFile other(path(u"w.db"_s), "k");
        // The counters go on across calls, so the test compares differences and not absolute
        // values.
        const Database::FailureCount before = mDb->Failures();
        const qint64 waitedBefore = mDb->BusyWaitMs();
        QElapsedTimer clock;
        clock.start();
        {
            // The three calls in this block share one wait. The block ends the action, so that the
            // next one gets a new wait.
            const DatabaseAction action(*mDb);
            QVERIFY(!mDb->Select(u"SELECT * FROM t"_s));
            QVERIFY(!mDb->Execute(u"INSERT INTO t (a) VALUES ('x')"_s));
            QVERIFY(!mDb->Select(u"SELECT COUNT(*) FROM t"_s));
            QVERIFY(action.Failed());
            QVERIFY(action.Busy());
        }
        const qint64 together = clock.restart();
        // Allows a tenth less than the full timeout, as the sleeps need not add up to it exactly.
        QVERIFY2(together >= Database::kBusyTimeoutMs * 9 / 10, qPrintable(QString::number(together)));
        // One wait in all: the sleeps it asked for stay within the budget (a busy machine may stretch each sleep,
        // which only leaves less of the budget to ask for).
        const qint64 waited = mDb->BusyWaitMs() - waitedBefore;
        // Three separate waits would add up to about three times the timeout, so this upper bound
        // is what proves that they shared one.
        QVERIFY2(waited > 0 && waited <= Database::kBusyTimeoutMs, qPrintable(QString::number(waited)));
        {
            const DatabaseAction next(*mDb);
            QVERIFY(!mDb->Select(u"SELECT * FROM t"_s));
        }
        QVERIFY(clock.elapsed() >= Database::kBusyTimeoutMs * 9 / 10);
        // Three failed calls in the first action and one in the next make four: calls that fail
        // without waiting still count as busy.
        QCOMPARE(mDb->Failures().busy - before.busy, quint64(4));
        // As the store's writes do after a failure: the transaction the failed write began ends.
        QVERIFY(mDb->Rollback());
        QVERIFY(!mDb->InTransaction());
    }

    // A modal dialog inside an action: each click in it is an action with a wait of its own, and the outer action
    // goes on afterwards with its wait spent.
    void pauseGivesADialogItsOwnWait()
    {
        TestSupport::OtherProgramHoldingTheFile other(path(u"w.db"_s), "k");
        const DatabaseAction outer(*mDb);
        // Uses up the outer action's wait before the dialog opens.
        QVERIFY(!mDb->Select(u"SELECT * FROM t"_s));
        QElapsedTimer clock;
        {
            // While the pause lasts the connection counts as outside any action, so the action
            // below starts anew instead of joining the outer one. At the end of the block the
            // click ends first and then the pause, which brings the outer action back.
            const ActionPause dialog(mDb.get());
            QVERIFY(!mDb->InAction());
            const DatabaseAction click(*mDb);
            clock.start();
            QVERIFY(!mDb->Select(u"SELECT * FROM t"_s));
            QVERIFY(clock.elapsed() >= Database::kBusyTimeoutMs * 9 / 10);
        }
        QVERIFY(mDb->InAction());
        // The time slept is compared instead of the time elapsed, so a slow machine cannot disturb
        // the check.
        const qint64 waitedBefore = mDb->BusyWaitMs();
        QVERIFY(!mDb->Select(u"SELECT * FROM t"_s));
        // Its wait is spent: the call fails without sleeping at all.
        QCOMPARE(mDb->BusyWaitMs(), waitedBefore);
    }

    // The wait is a real wait: a lock that goes away meanwhile lets the call through.
    void lockGoneDuringTheWaitLetsTheCallThrough()
    {
        std::promise<void> locked;
        // The lock is taken inside the thread, and the promise reports when it is held. Without
        // that signal the Select could run before the lock exists and pass without waiting.
        std::thread holder([file = path(u"w.db"_s), &locked] {
            TestSupport::OtherProgramHoldingTheFile other(file, "k");
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.commit();
        });
        locked.get_future().wait();
        QElapsedTimer clock;
        clock.start();
        const DatabaseAction action(*mDb);
        const auto rs = mDb->Select(u"SELECT COUNT(*) FROM t"_s);
        const qint64 took = clock.elapsed();
        // Comes before the checks: a failing one returns at once, and destroying a thread that has
        // not been joined ends the whole program.
        holder.join();
        QVERIFY2(rs.has_value(), qPrintable(mDb->ErrorMessage()));
        // The lock is held for 300 ms after the signal. The limit of 250 leaves room for the time
        // that passes before the clock starts.
        QVERIFY(took >= 250);
        QVERIFY(!action.Failed());
    }

    // A watch tells a failure from a busy one; the user is told about an action once, a click in its dialog
    // being an action of its own.
    void failuresAreWatchedAndToldOncePerAction()
    {
        // Makes inserts fail for a reason other than a lock, so that Failed and Busy can be told
        // apart.
        QVERIFY(mDb->Execute(u"CREATE TEMP TRIGGER refuse BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'no'); END"_s));
        QVERIFY(mDb->Commit());
        const FailureWatch watch(*mDb);
        QVERIFY(mDb->Select(u"SELECT * FROM t"_s));
        QVERIFY(!watch.Failed());
        QVERIFY(!mDb->Execute(u"INSERT INTO t (a) VALUES ('x')"_s));
        QVERIFY(mDb->Rollback());
        // The successful rollback in between does not clear the watch: it reports a failure at any
        // point since it was made, unlike the error flag of the latest call.
        QVERIFY(watch.Failed());
        QVERIFY(!watch.Busy());

        QVERIFY(mDb->ClaimFailureReport());
        QVERIFY(mDb->ClaimFailureReport()); // outside an action every failure is its own
        const DatabaseAction action(*mDb);
        QVERIFY(mDb->ClaimFailureReport());
        {
            // An action opened inside another joins it, so the report claimed just before counts
            // for both.
            const DatabaseAction joined(*mDb);
            QVERIFY(!mDb->ClaimFailureReport());
            const ActionPause dialog(mDb.get());
            const DatabaseAction click(*mDb);
            QVERIFY(mDb->ClaimFailureReport());
            QVERIFY(!mDb->ClaimFailureReport());
        }
        // Back in the outer action, its report is still used up; the click's claim did not renew
        // it.
        QVERIFY(!mDb->ClaimFailureReport());
    }

    void statementTextWritesLiterals()
    {
        const SqlStatement st{QStringLiteral("UPDATE t SET a=?, b=? WHERE c=?"),
                              {QStringLiteral("O'x"), 10, SqlValue()}};
        // Values replace the placeholders in order: the quote in O'x is doubled, the number 10 is
        // written in quotes too, and an absent value becomes the bare word NULL.
        QCOMPARE(st.Text(), QStringLiteral("UPDATE t SET a='O''x', b='10' WHERE c=NULL"));
    }
};

// Runs the tests with a core application and no GUI, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
