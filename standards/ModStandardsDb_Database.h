#pragma once
// The standards store's database wrapper: one connection over SQLCipher's C API.
//
// How to use it
// -------------
//   auto db = ModStandardsDb::GetStandardsDatabase();        // the shared connection, or nullptr
//   db->Execute("UPDATE Standards SET Title=? WHERE ID=?", {title, id});
//   if (db->Error()) { db->Rollback(); return false; }        // Error()/ErrorMessage(): the last call only
//   db->Commit();
//
//   if (auto rs = db->Select("SELECT * FROM Standards WHERE Parent_ID=?", {parentId})) {
//       for (; !rs->AtEnd(); rs->MoveNext())
//           titles << rs->Field("title").StringValue();      // column names ignore letter case
//   }                                                          // no result (std::nullopt): the select failed
//
// Rules
// - Every value is bound with `?`: SqlValue() (absent) binds NULL, an empty QString binds '', integers bind as
//   integers. Table and column names are program constants only, never user or file text.
// - One statement per call: text after the first statement is refused, so no value can smuggle in a second one.
// - Auto-commit is off (emulated): the first writing statement opens a transaction when none is open; it stays
//   open until Commit() or Rollback(), which end ALL pending work of the connection, whoever issued it. Reads open
//   no transaction. "BEGIN", "COMMIT"/"END" and "ROLLBACK" given to Execute() map onto BeginTransaction(),
//   Commit() and Rollback(); BEGIN while a transaction is open and COMMIT/ROLLBACK with none open succeed and do
//   nothing.
// - Select() reads the whole result into memory: the statement is finished before Select() returns, so nothing
//   stays pending and a RecordSet outlives any later commit, rollback or VACUUM.
// - Vacuum() (also Execute("VACUUM")) refuses to run while a transaction is open.
// - Reading a field: a missing column throws DatabaseException; a result with no current row (no row matched, or
//   walked past the end) reads like NULL: StringValue() "", IntegerValue() 0, DateTimeValue() invalid.
// - Prepared statements are cached by their SQL text, so building the same text again costs no compilation.
// - Every file SQLite opens (the database, its journal, any file it makes beside them, its temporary files) goes
//   through SharedFolderFile::Open, which the connection installs as the unix layer's "open": the folder is
//   writable by every user, so a file is opened without blocking, never through a link, and only when it is a
//   regular file. A call that meets anything else there fails at once with kFileRefusedCode, and RefusedFile()
//   names it; it works again once the thing has gone. A path that is a symbolic link is never opened or created,
//   and no write starts while anything but a regular file stands at "<file>-journal".
// - Every connection is defensive, since anyone on the machine can write the file: no schema writes through SQL
//   (SQLITE_DBCONFIG_DEFENSIVE), untrusted schema, the file's own triggers and views disabled (TEMP ones work),
//   cell sizes checked, bounded value and statement lengths, and a work bound per call (kMaxStepsPerCall).
// - Another program may replace the file (a sync or backup tool renaming a fresh copy over it), delete it or move
//   its folder while the connection holds it open. Nothing is then reported as stored unless it reached the file
//   the path names: the path is checked against the open file before each write transaction begins, at each
//   commit, when a user action begins (DatabaseAction) and, while a write is under way, every
//   kMoveCheckIntervalMs. Once it names another file or none the connection is left for good (Moved()): its
//   transaction is rolled back at once, so its journal does not lie beside the file now there, and every call but
//   Rollback fails with kFileMovedCode. The store then opens the path's file anew (ReopenStandardsDatabase).
//   A file another program rewrote in place (a sync tool writing into it, a copy over it, a truncation) is no
//   longer the database the connection opened either: SQLite's corruption and not-a-database results (SQLCipher
//   reports a page that fails its authentication so) and a file found empty leave the connection in the same way
//   (Moved() and Damaged()).
// - Another program may hold the file (a backup or sync tool, the scanning program): a call waits at most
//   kBusyTimeoutMs for its lock and then fails as busy. Inside a user action (DatabaseAction) the calls share that
//   one wait, so a click never freezes the window for longer, however many statements it runs.
// - Failed calls are counted (Failures()). A read that answers a neutral value when it fails (0, "", an empty
//   list) is for display; a caller that acts on what it read watches its reads (FailureWatch) and stops.
#include "platform/SharedFolderFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace ModStandardsDb {

// One SQL value: absent (NULL), a whole number, a real, a text or a block of bytes.
class SqlValue {
public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(const QString& text) : mValue(text) {}
    SqlValue(const char* text) : mValue(QString::fromUtf8(text)) {}
    SqlValue(int number) : mValue(qint64(number)) {}
    SqlValue(qint64 number) : mValue(number) {}
    SqlValue(double number) : mValue(number) {}
    SqlValue(const QByteArray& bytes) : mValue(bytes) {}

    Kind kind() const { return Kind(mValue.index()); }
    bool IsNull() const { return kind() == Kind::Null; }

    // NULL reads as "", numbers as their decimal text.
    QString StringValue() const;
    // NULL reads as 0; a text as its leading decimal number (0 when it has none).
    qint64 Int64Value() const;
    // Int64Value() clamped to the 32-bit range.
    qint32 IntegerValue() const;
    double DoubleValue() const;
    // A block of bytes as it is; a text as UTF-8.
    QByteArray BlobValue() const;
    // "YYYY-MM-DD HH:MM:SS" (also with a T, or a date alone); invalid for NULL or any other form.
    QDateTime DateTimeValue() const;
    // The value as SQL text: NULL, or the text form in single quotes with every quote doubled. For display and
    // for the statement-text tests only: the store never executes literal values.
    QString Literal() const;

    bool operator==(const SqlValue& other) const { return mValue == other.mValue; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> mValue;
};

// A statement with `?` placeholders and the values for them, in order.
struct SqlStatement {
    QString sql;
    QList<SqlValue> values;
    // The same statement with each value written in place as SQL text (see SqlValue::Literal).
    QString Text() const;
};

// A query result read fully into memory, positioned on its first row. Texts are kept as the UTF-8 bytes SQLite
// gave, in one buffer, and become a QString only when a field is read.
class RecordSet {
public:
    RecordSet() : RecordSet(QStringList()) {}
    // An empty result with these columns; the connection then appends the cells row by row.
    explicit RecordSet(QStringList columns);
    // values: the rows one after the other, each as many values as there are columns.
    RecordSet(QStringList columns, const QList<SqlValue>& values);

    void AppendNull() { mCells.append(Cell{}); }
    void AppendInteger(qint64 number) { mCells.append(Cell{number, 0, SqlValue::Kind::Integer}); }
    void AppendReal(double number);
    void AppendText(const char* utf8, qsizetype size) { appendBytes(utf8, size, SqlValue::Kind::Text); }
    void AppendBlob(const char* data, qsizetype size) { appendBytes(data, size, SqlValue::Kind::Blob); }
    void Append(const SqlValue& value);

    bool AtEnd() const { return mCurrent >= RowCount(); }
    void MoveNext() { if (mCurrent < RowCount()) ++mCurrent; }
    void MoveFirst() { mCurrent = 0; }
    int RowCount() const { return mColumns.isEmpty() ? 0 : int(mCells.size() / mColumns.size()); }
    int ColumnCount() const { return int(mColumns.size()); }
    QString ColumnName(int index) const { return mColumns.value(index); }
    bool HasColumn(const QString& name) const { return columnIndex(name) >= 0; }

    // The named column of the current row. Throws DatabaseException when the result has no such column.
    SqlValue Field(const QString& name) const;
    // The column at 0-based index of the current row (NULL when out of range or past the end).
    SqlValue IdxField(int index) const;

private:
    struct Cell {
        qint64 value = 0; // the integer, the real's bits, or the offset of the bytes
        qint64 size = 0;
        SqlValue::Kind kind = SqlValue::Kind::Null;
    };
    int columnIndex(const QString& name) const;
    void appendBytes(const char* data, qsizetype size, SqlValue::Kind kind);

    QStringList mColumns;
    QHash<QString, int> mExact; // column name as the result spells it -> index (the common, allocation-free case)
    QHash<QString, int> mIndex; // lower-case column name -> index
    QList<Cell> mCells;       // row after row
    QByteArray mBytes;        // the bytes of every text and blob
    qsizetype mCurrent = 0;
};

// One row of a result read by Database::ForEachRow, valid only inside the call that receives it. Texts are the
// UTF-8 bytes SQLite holds; nothing is copied unless asked for.
class RowView {
public:
    explicit RowView(sqlite3_stmt* stmt) : mStmt(stmt) {}
    bool IsNull(int column) const;
    bool IsText(int column) const;
    SqlValue::Kind Kind(int column) const;
    // The value as Select() reads it into its result (copied).
    SqlValue Value(int column) const;
    // NULL reads as 0; a text as its leading decimal number.
    qint64 Int64(int column) const;
    // A text's bytes; empty for NULL.
    QUtf8StringView Utf8(int column) const;
    QString String(int column) const { return Utf8(column).toString(); }

private:
    sqlite3_stmt* mStmt;
};

class Database {
public:
    // The largest text, block or row a connection holds (SQLite's own default is a gigabyte). A standard's
    // content is prose: a long one is a few pages and a whole book a few MiB, so 64 MiB leaves wide room, while a
    // planted cell can no longer make each read of its row allocate a gigabyte or more. Larger values fail to
    // bind (SQLITE_TOOBIG).
    static constexpr int kMaxValueBytes = 64 * 1024 * 1024;
    // The longest statement text. The store's statements are a few hundred bytes with `?` for every value; the
    // bound also applies to the schema text that a file asks SQLite to parse.
    static constexpr int kMaxSqlBytes = 1024 * 1024;
    // Work allowed to one call (Execute, Select, Commit, Vacuum, ...), in virtual-machine steps. The largest calls
    // on a 100,000-standard set take about 10^7 steps (reading the whole set 4 million, deleting it 2 million,
    // inserting it with one statement 8 million): the bound leaves fifty times that. A query that data makes
    // endless (a recursive view, a loop of parent links) fails with SQLITE_INTERRUPT after a few seconds instead
    // of holding the program at full load.
    static constexpr qint64 kMaxStepsPerCall = 500'000'000;
    // How long a call waits for a lock that another connection holds on the file before it fails as busy; inside
    // an action, how long all the calls of the action wait together.
    static constexpr int kBusyTimeoutMs = 2000;
    // While a write transaction is open, how often the path is checked against the open file.
    static constexpr int kMoveCheckIntervalMs = 100;
    // The error of every call on a connection whose file the path no longer names (SQLite's own code for it,
    // SQLITE_READONLY_DBMOVED, which it gives when a journal is about to be made for a moved file).
    static constexpr int kFileMovedCode = 8 | (4 << 8);
    // The error of a call that met something other than a regular file where SQLite opens one (SQLite's "cannot
    // open" with a code of our own).
    static constexpr int kFileRefusedCode = 14 | (64 << 8);

    explicit Database(const QString& path);
    ~Database(); // a pending transaction is rolled back by SQLite
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString DatabaseFile() const { return mPath; }

    // Opens the existing file, without or with the key, and probes it with a read of sqlite_master. False (and
    // closed again) when the file is missing, a symbolic link, or the probe fails. The key bytes are not kept.
    bool Connect();
    bool Connect(const QByteArray& key);
    // Makes the file anew: open(O_CREAT|O_EXCL|O_NOFOLLOW), mode 0666 whatever the umask, then opened by SQLite
    // with the key, so it is encrypted from its first page. False when anything is in the way (an existing file,
    // a planted link) or the key is empty; nothing is then written.
    bool CreateDatabaseFile(const QByteArray& key);
    bool IsConnected() const { return mDb != nullptr; }
    // Closes the file; pending work is rolled back. A connection that was left because its file moved stays so.
    void Close();

    // True while the path still names the file the connection has open (one look at the path). False once another
    // program renamed a file over it, deleted it or moved its folder, or emptied it: the connection is then left
    // (Moved()).
    bool CheckFile();
    // CheckFile(), then one read of the file's header, which SQLite follows with its first page when another
    // program changed the file: a file rewritten in place is found so (Damaged()). Never waits for another
    // program's lock (held: nothing is judged). For a window the user comes back to; outside transactions only.
    bool LookAtFile();
    // The connection was left: the path no longer names the open file, or that file is no longer the database it
    // opened (Damaged()). Every call but Rollback and Close fails (kFileMovedCode).
    bool Moved() const { return mMoved; }
    // Left because the file was found rewritten in place, damaged or emptied, rather than replaced or removed.
    bool Damaged() const { return mDamaged; }
    // The user action during which the connection was left had committed work before: that much was stored.
    bool StoredBeforeLeft() const { return mStoredBeforeLeft; }
    // True the first time it is asked after the file moved: whoever tells the user asks first.
    bool ClaimMoveReport();
    // What stood where SQLite opens a file when a call last failed for it (kFileRefusedCode).
    std::optional<SharedFolderFile::Refusal> RefusedFile() const { return mRefused; }

    // Emulated auto-commit; off by default (see the header comment). On: each write stands alone.
    void SetAutoCommit(bool on) { mAutoCommit = on; }
    bool AutoCommit() const { return mAutoCommit; }

    bool Execute(const QString& sql, const QList<SqlValue>& values = {});
    bool Execute(const SqlStatement& statement) { return Execute(statement.sql, statement.values); }
    std::optional<RecordSet> Select(const QString& sql, const QList<SqlValue>& values = {});
    std::optional<RecordSet> Select(const SqlStatement& statement) { return Select(statement.sql, statement.values); }

    // Reads the result row by row, keeping none of it: for results too large to copy whole. The function must not
    // use this connection. The statement is finished before this returns, also when the function throws. False
    // (with Error()) when the statement failed.
    bool ForEachRow(const QString& sql, const QList<SqlValue>& values, const std::function<void(const RowView&)>& row);
    // The same, stopping (and finishing the statement) as soon as the function answers false; still true then.
    bool ForEachRowWhile(const QString& sql, const QList<SqlValue>& values,
                         const std::function<bool(const RowView&)>& row);
    // ForEachRow once for each of the keys, bound to the statement's one value, with the statement prepared once:
    // for rows read one at a time in an order found beforehand. False (with Error()) at the first that fails.
    bool ForEachRowFor(const QString& sql, const QList<qint64>& keys, const std::function<void(const RowView&)>& row);
    // The first maxBytes bytes of one stored text or block of bytes, read with SQLite's incremental I/O, which
    // reads only the pages those bytes lie on: a statement reads a value whole, every page of it, however little
    // of it it uses. The bytes as the file holds them (a text in the file's encoding, PRAGMA encoding). It runs no
    // statement, so a ForEachRow function may call it, and it then reads the row as that statement sees it.
    // std::nullopt (with Error()) when there is no such row or the value is neither a text nor a block of bytes.
    std::optional<QByteArray> ReadValueStart(const char* table, const char* column, qint64 rowid, int maxBytes);
    bool BeginTransaction();
    bool Commit();
    bool Rollback();
    bool InTransaction() const;
    bool Vacuum();

    // The columns of a table: one row per column with ColumnName, FieldType, IsPrimary (0/1) and NotNull (0/1);
    // no rows for a table that does not exist.
    std::optional<RecordSet> FieldSchema(const QString& table);
    // Number of tables in the file (0 for a file that holds none, -1 when it cannot be read).
    int TableCount();

    // The outcome of the last call.
    bool Error() const { return mErrorCode != 0; }
    int ErrorCode() const { return mErrorCode; }
    QString ErrorMessage() const { return mErrorMessage; }

    // Failed calls, counted over the connection's life: two readings tell whether every call in between succeeded.
    struct FailureCount {
        quint64 failed = 0;
        // Of those, the calls that failed because another connection held a lock on the file.
        quint64 busy = 0;
        // Of those, the calls that met something other than a regular file where SQLite opens one.
        quint64 refused = 0;
    };
    FailureCount Failures() const { return mFailures; }
    // How long, in milliseconds, this connection has asked to sleep in all (over its life) while another
    // connection held a lock: the waits as planned, which a busy machine may stretch but never shorten.
    qint64 BusyWaitMs() const { return mBusyWaitMs; }

    // User actions (use DatabaseAction and ActionPause below). While one is open its calls wait at most
    // kBusyTimeoutMs in all for another connection's lock; once that is spent, a call that meets the lock fails
    // at once as busy, until the action ends. Actions nest: an inner one is part of the outer one. Outside an
    // action every call has a wait of its own.
    void BeginAction();
    void EndAction();
    bool InAction() const { return mAction.depth > 0; }
    // True the first time it is asked in the current action, and always outside one: whoever tells the user that
    // the action failed asks first, so the user is told once per action.
    bool ClaimFailureReport();
    // The open action's depth, its wait so far and whether it was reported: put aside while a modal dialog runs,
    // whose clicks are actions of their own, and taken up again after it.
    struct ActionState {
        int depth = 0;
        qint64 waitedUs = 0;
        bool reported = false;
        bool committed = false; // one of its commits reached the file
    };
    ActionState SuspendAction();
    void ResumeAction(const ActionState& state);

    // The raw handle, for benchmarks and tests that compare with bare SQLite.
    sqlite3* handle() const { return mDb; }

private:
    enum class Control { None, Begin, Commit, Rollback, Vacuum };

    bool open(const QByteArray* key, bool probe);
    // Hands SharedFolderFile::Open to SQLite's unix layer as its "open" (once for the process); false when it
    // cannot be.
    static bool useSharedFolderOpen();
    // Why every call is refused once the connection was left.
    QString lostMessage() const;
    bool runControl(Control control);
    bool runPlain(const char* sql);
    sqlite3_stmt* prepare(const QString& sql);
    bool bindAll(sqlite3_stmt* stmt, const QList<SqlValue>& values);
    bool beginIfWriting(sqlite3_stmt* stmt);
    // Nothing but a regular file (or nothing) at "<file>-journal"; else the call fails, naming it.
    bool journalIsSafe();
    // CheckFile() for a call: false, with the call's error set, once the file moved.
    bool fileStillNamed();
    bool forEachRowWhile(const QString& sql, const QList<SqlValue>& values,
                         const std::function<bool(const RowView&)>& row);
    void release(sqlite3_stmt* stmt);
    // Releases a prepared statement on every way out of a call.
    struct Released {
        Database* db;
        sqlite3_stmt* stmt;
        ~Released() { db->release(stmt); }
    };
    void clearCache();
    void setError(int code, const QString& message);
    void setErrorFromDb(int code);
    // Whether the path names the file SQLite has open: SQLite's own view of its descriptor (the inode) and the
    // device and inode recorded when the file was opened; and whether that file still has content.
    enum class PathState { Same, Moved, Emptied };
    PathState lookAtPath() const;
    bool recordOpenFile();
    // The connection is left (damaged: the file is no longer the database it opened); once only.
    void leave(bool damaged);
    // The file moved or was damaged: the connection is left, and an open transaction rolled back at once.
    void noteMoved(bool damaged = false);
    bool refuseIfMoved();
    // While a write is open: checks the path when kMoveCheckIntervalMs have passed since the last look.
    bool moveCheckDue();
    // The busy handler: waits a little while the action (or the call) has wait left.
    static int onBusy(void* self, int count);
    // Every public call starts here: no error yet, and a fresh budget of work for its statements.
    void startCall();
    static int onProgress(void* self);

    QString mPath;
    QByteArray mNativePath;
    sqlite3* mDb = nullptr;
    // The open file's device and inode, and whether the path has stopped naming it.
    quint64 mFileDevice = 0;
    quint64 mFileInode = 0;
    // The open file held pages (it had content when opened, or a commit wrote them): found empty, it was emptied.
    bool mFileHadContent = false;
    bool mMoved = false;
    bool mDamaged = false;
    bool mStoredBeforeLeft = false;
    bool mMoveReported = false;
    // While LookAtFile reads: another program's lock is not waited for.
    bool mNoWait = false;
    std::optional<SharedFolderFile::Refusal> mRefused;
    std::chrono::steady_clock::time_point mNextMoveCheck;
    quint32 mProgressCalls = 0;
    bool mAutoCommit = false;
    int mErrorCode = 0;
    QString mErrorMessage;
    qint64 mSteps = 0; // work done by the current call, in virtual-machine steps
    FailureCount mFailures;
    qint64 mBusyWaitMs = 0;
    // The open action; depth 0: none, and waitedUs is the current call's own wait.
    ActionState mAction;
    QHash<QString, sqlite3_stmt*> mCache;
    QStringList mCacheOrder; // oldest first
};

// Watches a connection over a stretch of calls: Failed() once any of them failed, Busy() once one failed on
// another connection's lock. A caller that acts on what it reads (proposes a number, renumbers, moves, deletes)
// reads, then asks Failed() before it acts.
class FailureWatch {
public:
    explicit FailureWatch(const Database& db) : mDb(&db), mStart(db.Failures()) {}
    bool Failed() const { return mDb->Failures().failed != mStart.failed; }
    bool Busy() const { return mDb->Failures().busy != mStart.busy; }
    // One met something other than a regular file where SQLite opens one (Database::RefusedFile()).
    bool Refused() const { return mDb->Failures().refused != mStart.refused; }

private:
    const Database* mDb;
    Database::FailureCount mStart;
};

// One user action on the connection while it lives (see Database::BeginAction), watched from its start.
class DatabaseAction : public FailureWatch {
public:
    explicit DatabaseAction(Database& db) : FailureWatch(db), mDb(db) { mDb.BeginAction(); }
    ~DatabaseAction() { mDb.EndAction(); }
    DatabaseAction(const DatabaseAction&) = delete;
    DatabaseAction& operator=(const DatabaseAction&) = delete;

private:
    Database& mDb;
};

// A modal dialog inside an action: while it lives the action is put aside, so each click in the dialog is an
// action of its own with a wait of its own; the outer action goes on afterwards as it was. db may be null.
class ActionPause {
public:
    explicit ActionPause(Database* db) : mDb(db)
    {
        if (mDb)
            mSaved = mDb->SuspendAction();
    }
    ~ActionPause()
    {
        if (mDb)
            mDb->ResumeAction(mSaved);
    }
    ActionPause(const ActionPause&) = delete;
    ActionPause& operator=(const ActionPause&) = delete;

private:
    Database* mDb;
    Database::ActionState mSaved;
};

} // namespace ModStandardsDb
