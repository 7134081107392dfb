// The connection: opening, statements, transactions.
#include "standards/ModStandardsDb_Database.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace ModStandardsDb {

namespace {

constexpr int kCacheSize = 48;
// Page cache per connection, in KiB (SQLite's default is 2,000). Only grows as pages are used; a large import
// runs several times faster with it (bench/store_bench).
constexpr int kCacheKiB = 65536;
// Our own codes for refusals that SQLite never saw.
constexpr int kRefused = SQLITE_MISUSE;

static_assert(Database::kFileMovedCode == SQLITE_READONLY_DBMOVED);

// The progress handler is called every this many virtual-machine steps.
constexpr int kProgressSteps = 1000;

// The busy handler's pauses while another connection holds the file, in ms: short at first, as the lock of a
// quick write is gone within milliseconds, then longer (the steps of SQLite's own busy timeout).
constexpr int kBusyPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

bool isBusyCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// SQLite's ceilings for a connection whose file may have been written by anyone on the machine.
void harden(sqlite3* db)
{
    int ignored = 0;
    // No writes to the schema table or other shadow data through SQL, even with writable_schema.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored);
    // Functions with side effects stay out of anything the file's schema defines.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored);
    // The store uses neither: a view or trigger in the file was put there by someone else. TEMP ones still work.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &ignored);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, Database::kMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, Database::kMaxSqlBytes);
}

bool isSymlink(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isDamageCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The first keyword of a statement, upper-cased.
QString firstWord(const QString& sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    qsizetype j = i;
    while (j < sql.size() && sql.at(j).isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// True when only white space and semicolons follow the first statement.
bool onlyOneStatement(const char* tail)
{
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r')
            return false;
    }
    return true;
}

void readColumn(sqlite3_stmt* stmt, int col, RecordSet& into)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: into.AppendInteger(sqlite3_column_int64(stmt, col)); break;
    case SQLITE_FLOAT: into.AppendReal(sqlite3_column_double(stmt, col)); break;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        into.AppendText(text, sqlite3_column_bytes(stmt, col));
        break;
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        into.AppendBlob(data, sqlite3_column_bytes(stmt, col));
        break;
    }
    default: into.AppendNull(); break;
    }
}

} // namespace

Database::Database(const QString& path) : mPath(path), mNativePath(QFile::encodeName(path)) {}

Database::~Database() { Close(); }

void Database::Close()
{
    clearCache();
    if (mDb)
        sqlite3_close_v2(mDb);
    mDb = nullptr;
}

bool Database::Connect() { return open(nullptr, true); }

bool Database::Connect(const QByteArray& key) { return open(&key, true); }

bool Database::open(const QByteArray* key, bool probe)
{
    Close();
    mMoved = false;
    mDamaged = false;
    mStoredBeforeLeft = false;
    mMoveReported = false;
    mFileInode = 0;
    startCall();
    if (!useSharedFolderOpen()) {
        setError(kRefused, QStringLiteral("SQLite's file layer does not let the program open its files."));
        return false;
    }
    const QByteArray native = QFile::encodeName(mPath);
    if (native.isEmpty() || isSymlink(native)) {
        setError(kRefused, QStringLiteral("The database file is missing or is a symbolic link."));
        return false;
    }
    if (!journalIsSafe())
        return false;
    // Without SQLITE_OPEN_CREATE: connecting never makes a file.
    const int rc = sqlite3_open_v2(native.constData(), &mDb, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        setErrorFromDb(rc);
        Close();
        return false;
    }
    sqlite3_extended_result_codes(mDb, 1);
    sqlite3_busy_handler(mDb, &Database::onBusy, this);
    harden(mDb);
    sqlite3_progress_handler(mDb, kProgressSteps, &Database::onProgress, this);
    // A wrong key is an expected answer of the probe below, which reports it itself: SQLCipher's own log would
    // print "hmac check failed" lines for it to stderr, so its log is quiet until the probe has run.
    sqlite3_exec(mDb, "PRAGMA cipher_log_source = NONE", nullptr, nullptr, nullptr);
    const auto applyKey = [this, key] {
        if (!key || key->isEmpty())
            return true;
        const int krc = sqlite3_key(mDb, key->constData(), int(key->size()));
        if (krc != SQLITE_OK) {
            setErrorFromDb(krc);
            return false;
        }
        // Files stay in SQLCipher 3's format, which the companion scanning program reads and writes.
        const int crc = sqlite3_exec(mDb, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
        if (crc != SQLITE_OK) {
            setErrorFromDb(crc);
            return false;
        }
        return true;
    };
    bool ok = applyKey();
    if (ok) {
        // After the key: SQLCipher wants it before anything looks at the file.
        sqlite3_exec(mDb, QByteArray("PRAGMA cache_size=-" + QByteArray::number(kCacheKiB)).constData(), nullptr,
                     nullptr, nullptr);
        // Page sizes in the file are checked against the page before a cell is used: a crafted page is an
        // error, not a read past it.
        sqlite3_exec(mDb, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
        // The key is only checked when a page is read: the probe decides whether the connect worked.
        ok = !probe || Select(QStringLiteral("SELECT count(*) FROM sqlite_master")).has_value();
    }
    ok = ok && recordOpenFile();
    sqlite3_exec(mDb, "PRAGMA cipher_log_source = ANY", nullptr, nullptr, nullptr);
    if (!ok) {
        const int code = mErrorCode;
        const QString message = mErrorMessage;
        Close();
        setError(code, message);
        return false;
    }
    return true;
}

bool Database::CreateDatabaseFile(const QByteArray& key)
{
    Close();
    startCall();
    if (key.isEmpty()) {
        // Without a key SQLCipher would write a plain file: refuse rather than store sets unprotected.
        setError(kRefused, QStringLiteral("No database key is available."));
        return false;
    }
    const QByteArray native = QFile::encodeName(mPath);
    const int fd = SharedFolderFile::Open(native.constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        const int err = errno;
        setError(SQLITE_CANTOPEN, QStringLiteral("The database file cannot be created: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(err))));
        return false;
    }
    // Every user account and the companion program must open the file, whatever our umask.
    ::fchmod(fd, 0666);
    struct stat made {};
    ::fstat(fd, &made);

    const bool opened = open(&key, false);
    // SQLite opened the file by name: make sure it is the one we made, not a replacement planted meanwhile.
    struct stat now {};
    const bool same = ::lstat(native.constData(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev
                      && now.st_ino == made.st_ino;
    ::close(fd);
    if (!opened)
        return false;
    if (!same) {
        Close();
        setError(kRefused, QStringLiteral("The database file was replaced while it was being created."));
        return false;
    }
    return true;
}

int Database::onProgress(void* self)
{
    auto* db = static_cast<Database*>(self);
    db->mSteps += kProgressSteps;
    // A long write looks at the path now and then (the clock only every 64th call): another program may have
    // renamed a file over it meanwhile, and the statement then stops at once.
    constexpr quint32 kClockEvery = 64;
    if (++db->mProgressCalls % kClockEvery == 0 && db->moveCheckDue()) {
        const PathState state = db->lookAtPath();
        if (state != PathState::Same) {
            db->leave(state == PathState::Emptied); // rolled back once the statement has stopped
            return 1;
        }
    }
    return db->mSteps > kMaxStepsPerCall ? 1 : 0;
}

int Database::onBusy(void* self, int count)
{
    auto* db = static_cast<Database*>(self);
    const qint64 leftUs = qint64(kBusyTimeoutMs) * 1000 - db->mAction.waitedUs;
    if (leftUs <= 0 || db->mNoWait)
        return 0;
    const int pause = kBusyPausesMs[std::min<size_t>(size_t(count), std::size(kBusyPausesMs) - 1)];
    const auto start = std::chrono::steady_clock::now();
    const int sleepMs = int(std::min<qint64>(pause, (leftUs + 999) / 1000));
    db->mBusyWaitMs += sleepMs;
    sqlite3_sleep(sleepMs);
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    db->mAction.waitedUs += std::max<qint64>(waited.count(), 1);
    return 1;
}

void Database::startCall()
{
    mErrorCode = 0;
    mErrorMessage.clear();
    mSteps = 0;
    // What an open refuses during this call is this call's.
    SharedFolderFile::ClearRefusal();
    // Between the statements of a long write (an import of many rows), as during one.
    if (moveCheckDue()) {
        const PathState state = lookAtPath();
        if (state != PathState::Same)
            noteMoved(state == PathState::Emptied);
    }
    // Outside an action each call has a wait of its own; inside one the action's wait goes on.
    if (mAction.depth == 0)
        mAction.waitedUs = 0;
}

void Database::setError(int code, const QString& message)
{
    mErrorCode = code;
    mErrorMessage = message;
    // An open refused under this call is why it failed, whatever SQLite made of it.
    if (std::optional<SharedFolderFile::Refusal> refused = SharedFolderFile::TakeRefusal()) {
        mErrorCode = kFileRefusedCode;
        mErrorMessage = QStringLiteral("\"%1\" is %2, not a regular file; it was not opened.")
                            .arg(refused->path, SharedFolderFile::KindText(refused->kind));
        mRefused = std::move(refused);
        ++mFailures.refused;
    }
    ++mFailures.failed;
    if (isBusyCode(mErrorCode))
        ++mFailures.busy;
}

void Database::setErrorFromDb(int code)
{
    // SQLite's own refusal to make a journal for a moved file, or a statement the check above stopped.
    // (The caller rolls back once the statement is reset.)
    if (code == SQLITE_READONLY_DBMOVED || (mMoved && code == SQLITE_INTERRUPT)) {
        leave(false);
        setError(kFileMovedCode, lostMessage());
        return;
    }
    // The open file is not the database it was (another program wrote into it, or it is damaged): SQLite says so
    // of a page it cannot read, SQLCipher of a page that fails its authentication.
    if (isDamageCode(code) && mFileInode != 0) {
        leave(true);
        setError(code, lostMessage() + QStringLiteral(" (%1)").arg(QString::fromUtf8(sqlite3_errstr(code))));
        return;
    }
    setError(code == SQLITE_OK ? SQLITE_ERROR : code,
             mDb ? QString::fromUtf8(sqlite3_errmsg(mDb)) : QString::fromUtf8(sqlite3_errstr(code)));
}

void Database::BeginAction()
{
    if (mAction.depth++ == 0) {
        mAction.waitedUs = 0;
        mAction.reported = false;
        // What the user acts on is read from the file the path names, or not at all.
        if (!CheckFile())
            refuseIfMoved();
    }
}

void Database::EndAction()
{
    if (mAction.depth > 0 && --mAction.depth == 0) {
        mAction.waitedUs = 0;
        mAction.reported = false;
    }
}

bool Database::ClaimFailureReport()
{
    if (mAction.depth == 0)
        return true;
    const bool first = !mAction.reported;
    mAction.reported = true;
    return first;
}

Database::ActionState Database::SuspendAction()
{
    const ActionState state = mAction;
    mAction = ActionState();
    return state;
}

void Database::ResumeAction(const ActionState& state) { mAction = state; }

void Database::clearCache()
{
    for (sqlite3_stmt* stmt : std::as_const(mCache))
        sqlite3_finalize(stmt);
    mCache.clear();
    mCacheOrder.clear();
}

sqlite3_stmt* Database::prepare(const QString& sql)
{
    if (refuseIfMoved())
        return nullptr;
    if (!mDb) {
        setError(kRefused, QStringLiteral("The database is not connected."));
        return nullptr;
    }
    if (sqlite3_stmt* cached = mCache.value(sql))
        return cached;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(mDb, utf8.constData(), int(utf8.size()) + 1, &stmt, &tail);
    if (rc != SQLITE_OK) {
        setErrorFromDb(rc);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (!stmt) {
        setError(kRefused, QStringLiteral("The statement is empty."));
        return nullptr;
    }
    if (!onlyOneStatement(tail)) {
        sqlite3_finalize(stmt);
        setError(kRefused, QStringLiteral("Only one statement may be executed at a time."));
        return nullptr;
    }
    if (mCache.size() >= kCacheSize) {
        sqlite3_finalize(mCache.take(mCacheOrder.first()));
        mCacheOrder.removeFirst();
    }
    mCache.insert(sql, stmt);
    mCacheOrder.append(sql);
    return stmt;
}

bool Database::bindAll(sqlite3_stmt* stmt, const QList<SqlValue>& values)
{
    if (values.size() != sqlite3_bind_parameter_count(stmt)) {
        setError(SQLITE_RANGE, QStringLiteral("The statement takes %1 values, %2 were given.")
                                   .arg(sqlite3_bind_parameter_count(stmt))
                                   .arg(values.size()));
        return false;
    }
    static const char empty = 0;
    for (int i = 0; i < values.size(); ++i) {
        const SqlValue& v = values.at(i);
        int rc = SQLITE_OK;
        switch (v.kind()) {
        case SqlValue::Kind::Null: rc = sqlite3_bind_null(stmt, i + 1); break;
        case SqlValue::Kind::Integer: rc = sqlite3_bind_int64(stmt, i + 1, v.Int64Value()); break;
        case SqlValue::Kind::Real: rc = sqlite3_bind_double(stmt, i + 1, v.DoubleValue()); break;
        case SqlValue::Kind::Text: {
            // Encoded here rather than by SQLite: its UTF-16 reader pairs a lone surrogate with whatever unit
            // follows and so swallows the next character; toUtf8() writes "?" for it instead.
            const QByteArray utf8 = v.StringValue().toUtf8();
            // A non-null pointer even for "": an empty text is '' and never NULL.
            const char* data = utf8.isEmpty() ? &empty : utf8.constData();
            rc = sqlite3_bind_text(stmt, i + 1, data, int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case SqlValue::Kind::Blob: {
            const QByteArray data = v.BlobValue();
            rc = sqlite3_bind_blob(stmt, i + 1, data.constData(), int(data.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            setErrorFromDb(rc);
            return false;
        }
    }
    return true;
}

void Database::release(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

bool Database::InTransaction() const { return mDb && sqlite3_get_autocommit(mDb) == 0; }

bool Database::beginIfWriting(sqlite3_stmt* stmt)
{
    if (sqlite3_stmt_readonly(stmt) || InTransaction())
        return true;
    if (!journalIsSafe() || !fileStillNamed())
        return false;
    return mAutoCommit || runPlain("BEGIN");
}

bool Database::runPlain(const char* sql)
{
    const int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        setErrorFromDb(rc);
    return rc == SQLITE_OK;
}

bool Database::runControl(Control control)
{
    startCall();
    if (control == Control::Rollback)
        return !InTransaction() || runPlain("ROLLBACK");
    if (refuseIfMoved())
        return false;
    if (!mDb) {
        setError(kRefused, QStringLiteral("The database is not connected."));
        return false;
    }
    switch (control) {
    case Control::Begin: return InTransaction() || (journalIsSafe() && fileStillNamed() && runPlain("BEGIN"));
    // Only what reaches the file the path names is reported as stored.
    case Control::Commit:
        if (!InTransaction())
            return true;
        if (!fileStillNamed() || !runPlain("COMMIT"))
            return false;
        mFileHadContent = true;
        if (mAction.depth > 0)
            mAction.committed = true;
        return true;
    case Control::Rollback: break;
    case Control::Vacuum:
        if (InTransaction()) {
            setError(kRefused, QStringLiteral("VACUUM cannot run while a transaction is open."));
            return false;
        }
        if (!fileStillNamed())
            return false;
        // Cached statements are all reset; finishing them leaves VACUUM nothing to wait for.
        clearCache();
        return runPlain("VACUUM");
    case Control::None: break;
    }
    return true;
}

bool Database::BeginTransaction() { return runControl(Control::Begin); }
bool Database::Commit() { return runControl(Control::Commit); }
bool Database::Rollback() { return runControl(Control::Rollback); }
bool Database::Vacuum() { return runControl(Control::Vacuum); }

bool Database::Execute(const QString& sql, const QList<SqlValue>& values)
{
    const QString word = firstWord(sql);
    if (values.isEmpty()) {
        if (word == u"BEGIN")
            return BeginTransaction();
        if (word == u"COMMIT" || word == u"END")
            return Commit();
        if (word == u"ROLLBACK" && !sql.contains(QStringLiteral(" TO "), Qt::CaseInsensitive))
            return Rollback();
        if (word == u"VACUUM")
            return Vacuum();
    }
    return Select(sql, values).has_value();
}

std::optional<RecordSet> Database::Select(const QString& sql, const QList<SqlValue>& values)
{
    startCall();
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt)
        return std::nullopt;
    if (!bindAll(stmt, values) || !beginIfWriting(stmt)) {
        release(stmt);
        return std::nullopt;
    }
    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
    RecordSet result(std::move(names));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            readColumn(stmt, c, result);
    }
    if (rc != SQLITE_DONE)
        setErrorFromDb(rc);
    release(stmt);
    if (rc != SQLITE_DONE) {
        if (mMoved)
            noteMoved(); // the statement has stopped: its transaction can go now
        return std::nullopt;
    }
    return result;
}

bool Database::ForEachRow(const QString& sql, const QList<SqlValue>& values,
                          const std::function<void(const RowView&)>& row)
{
    return ForEachRowWhile(sql, values, [&row](const RowView& view) {
        row(view);
        return true;
    });
}

bool Database::ForEachRowWhile(const QString& sql, const QList<SqlValue>& values,
                               const std::function<bool(const RowView&)>& row)
{
    const bool ok = forEachRowWhile(sql, values, row);
    if (!ok && mMoved)
        noteMoved(); // the statement has stopped: its transaction can go now
    return ok;
}

bool Database::forEachRowWhile(const QString& sql, const QList<SqlValue>& values,
                               const std::function<bool(const RowView&)>& row)
{
    startCall();
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt)
        return false;
    const Released released{this, stmt};
    if (!bindAll(stmt, values) || !beginIfWriting(stmt))
        return false;
    const RowView view(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!row(view))
            return true;
    }
    if (rc != SQLITE_DONE) {
        setErrorFromDb(rc);
        return false;
    }
    return true;
}

bool Database::ForEachRowFor(const QString& sql, const QList<qint64>& keys,
                             const std::function<void(const RowView&)>& row)
{
    startCall();
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt)
        return false;
    const Released released{this, stmt};
    if (sqlite3_bind_parameter_count(stmt) != 1 || !sqlite3_stmt_readonly(stmt)) {
        setError(kRefused, QStringLiteral("The statement must read, with one value to bind."));
        return false;
    }
    const RowView view(stmt);
    for (const qint64 key : keys) {
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, key);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(view);
        if (rc != SQLITE_DONE) {
            setErrorFromDb(rc);
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> Database::ReadValueStart(const char* table, const char* column, qint64 rowid, int maxBytes)
{
    // Not all of startCall(): inside a ForEachRow function the statement's call, and its work bound, go on.
    mErrorCode = 0;
    mErrorMessage.clear();
    if (refuseIfMoved())
        return std::nullopt;
    if (!mDb) {
        setError(kRefused, QStringLiteral("The database is not connected."));
        return std::nullopt;
    }
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(mDb, "main", table, column, rowid, 0, &blob);
    QByteArray bytes;
    if (rc == SQLITE_OK) {
        bytes.resize(std::clamp(sqlite3_blob_bytes(blob), 0, std::max(maxBytes, 0)));
        rc = sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0);
    }
    if (rc != SQLITE_OK)
        setErrorFromDb(rc);
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        return std::nullopt;
    return bytes;
}

bool RowView::IsNull(int column) const { return sqlite3_column_type(mStmt, column) == SQLITE_NULL; }

bool RowView::IsText(int column) const { return sqlite3_column_type(mStmt, column) == SQLITE_TEXT; }

qint64 RowView::Int64(int column) const { return sqlite3_column_int64(mStmt, column); }

SqlValue::Kind RowView::Kind(int column) const
{
    switch (sqlite3_column_type(mStmt, column)) {
    case SQLITE_INTEGER: return SqlValue::Kind::Integer;
    case SQLITE_FLOAT: return SqlValue::Kind::Real;
    case SQLITE_TEXT: return SqlValue::Kind::Text;
    case SQLITE_BLOB: return SqlValue::Kind::Blob;
    default: return SqlValue::Kind::Null;
    }
}

SqlValue RowView::Value(int column) const
{
    switch (Kind(column)) {
    case SqlValue::Kind::Null: return SqlValue();
    case SqlValue::Kind::Integer: return SqlValue(sqlite3_column_int64(mStmt, column));
    case SqlValue::Kind::Real: return SqlValue(sqlite3_column_double(mStmt, column));
    case SqlValue::Kind::Text: return SqlValue(Utf8(column).toString());
    case SqlValue::Kind::Blob:
        return SqlValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(mStmt, column)),
                                   sqlite3_column_bytes(mStmt, column)));
    }
    return SqlValue();
}

QUtf8StringView RowView::Utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, column));
    return text ? QUtf8StringView(text, sqlite3_column_bytes(mStmt, column)) : QUtf8StringView();
}

std::optional<RecordSet> Database::FieldSchema(const QString& table)
{
    QString quoted = table;
    quoted.replace(u'"', QStringLiteral("\"\""));
    const auto info = Select(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    if (!info)
        return std::nullopt;
    RecordSet rs = *info;
    QList<SqlValue> rows;
    for (; !rs.AtEnd(); rs.MoveNext()) {
        rows.append({rs.Field(QStringLiteral("name")), rs.Field(QStringLiteral("type")),
                     SqlValue(rs.Field(QStringLiteral("pk")).Int64Value() > 0 ? 1 : 0),
                     SqlValue(rs.Field(QStringLiteral("notnull")).Int64Value() != 0 ? 1 : 0)});
    }
    return RecordSet({QStringLiteral("ColumnName"), QStringLiteral("FieldType"), QStringLiteral("IsPrimary"),
                      QStringLiteral("NotNull")},
                     rows);
}

int Database::TableCount()
{
    const auto rs = Select(QStringLiteral("SELECT count(*) AS cnt FROM sqlite_master WHERE type='table'"));
    return rs ? rs->Field(QStringLiteral("cnt")).IntegerValue() : -1;
}

} // namespace ModStandardsDb
