// The database file, its key, creation and migration, and the connection held for the run.
#include "standards/ModStandardsDb.h"

#include "platform/RuntimeException.h"
#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "base/ModFS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ModStandardsDb {

namespace {

const QString kFileName = QStringLiteral("StandardsDB.rdb");

std::shared_ptr<Database> mStandardsDatabase;
QString mRefusedFile;
bool mFileInUse = false;
OpenProblem mProblem = OpenProblem::None;
QString mProblemPath;
// What stood at the problem's path when the problem was found (the file, the thing in the way, or nothing).
struct Look {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    struct timespec changed {};
    bool operator==(const Look& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && mode == o.mode && size == o.size
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};
Look mProblemLook;

Look lookAtPath(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_ctim};
}
// A held file was replaced, removed or moved during the run: where none is found now, none is made, so the
// window's word that there is none stays true.
bool mFileLost = false;

void setProblem(OpenProblem problem, const QString& path)
{
    mProblem = problem;
    mProblemPath = path;
    mProblemLook = lookAtPath(path);
}

void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

// The setting is Base64 of a Base64 text; decoding both gives the key. Done only when connecting, and the
// intermediate copies are wiped. Empty when the setting is missing or not Base64.
QByteArray databaseKey()
{
    QByteArray setting = MachineSettings::StandardsDatabaseKey().trimmed().toLatin1();
    auto outer = QByteArray::fromBase64Encoding(setting, QByteArray::AbortOnBase64DecodingErrors);
    wipe(setting);
    if (!outer) {
        wipe(outer.decoded);
        return {};
    }
    auto inner = QByteArray::fromBase64Encoding(outer.decoded, QByteArray::AbortOnBase64DecodingErrors);
    wipe(outer.decoded);
    if (!inner) {
        wipe(inner.decoded);
        return {};
    }
    return inner.decoded;
}

struct PathState {
    bool exists = false;
    // What stands there when it is not a regular file (a link is not followed).
    std::optional<SharedFolderFile::Kind> notRegular;
    qint64 size = 0;
    bool link() const { return notRegular == SharedFolderFile::Kind::Link; }
};

PathState lookAt(const QString& path)
{
    struct stat st {};
    PathState state;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.notRegular = SharedFolderFile::KindOf(st.st_mode);
    state.size = st.st_size;
    return state;
}

// Something other than a regular file where the connection opens one (the file, its journal): named, not judged.
std::optional<SharedFolderFile::Refusal> mInTheWay;

// Opens an existing file without the key, then with it. nullptr when neither works; unreadable then tells
// whether the file could not even be opened (no access, another program holding it: mFileInUse, something in the
// way: mInTheWay), rather than opened and not understood.
std::shared_ptr<Database> connectExisting(const QString& path, bool& unreadable)
{
    auto db = std::make_shared<Database>(path);
    if (db->Connect())
        return db;
    if (db->ErrorCode() == Database::kFileRefusedCode) {
        mInTheWay = db->RefusedFile();
        unreadable = true;
        return nullptr;
    }
    // Held by another program: not read, so not judged; the key would only wait for the same lock again.
    if (db->Failures().busy > 0) {
        mFileInUse = true;
        unreadable = true;
        return nullptr;
    }
    unreadable = (db->ErrorCode() & 0xff) == SQLITE_CANTOPEN;
    QByteArray key = databaseKey();
    if (key.isEmpty()) {
        unreadable = true; // not judged: without the setting no keyed file can be read
        return nullptr;
    }
    const bool connected = db->Connect(key);
    wipe(key);
    if (connected)
        return db;
    mFileInUse = db->Failures().busy > 0;
    if (db->ErrorCode() == Database::kFileRefusedCode)
        mInTheWay = db->RefusedFile();
    unreadable = mFileInUse || (db->ErrorCode() & 0xff) == SQLITE_CANTOPEN;
    return nullptr;
}

// Whether the file holds nothing at all: what an interrupted first start leaves. -1 when that cannot be read.
int schemaRows(Database& db)
{
    const auto rs = db.Select(QStringLiteral("SELECT count(*) AS n FROM sqlite_master"));
    return rs ? rs->Field(QStringLiteral("n")).IntegerValue() : -1;
}

// The file found in place and not used, and why.
void refuse(const QString& path, const QString& reason)
{
    mRefusedFile = path;
    setProblem(OpenProblem::Refused, path);
    ModDebugLog::DebugMessage(QStringLiteral("The standards database %1 was left unused: %2").arg(path, reason), 1);
}

bool hasColumn(Database& db, const QString& table, const QString& column)
{
    auto schema = db.FieldSchema(table);
    if (!schema)
        return false;
    for (; !schema->AtEnd(); schema->MoveNext()) {
        if (schema->Field(QStringLiteral("ColumnName")).StringValue().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

const QStringList& CreationStatements()
{
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE StandardAbbreviations (Abbreviation varchar PRIMARY KEY UNIQUE,Name Varchar,"
                       "AllowCustomNumbering INTEGER,LastUpdated timestamp)"),
        QStringLiteral("CREATE TABLE StandardLevels (Abbreviation varchar,Level integer,Name varchar,"
                       "NumberingFormat varchar,PRIMARY KEY (Abbreviation,Level))"),
        QStringLiteral("CREATE TABLE Standards (ID varchar NOT NULL PRIMARY KEY,Parent_ID varchar,Group_ID varchar,"
                       "Abbreviation varchar,Grade varchar,Subject varchar,Level integer,HeadingID varchar,"
                       "Title varchar,Content varchar,LastUpdated timestamp,Year varchar,Prefix varchar,"
                       "Number varchar)"),
        QStringLiteral("CREATE INDEX ParentIDIdx ON Standards(Parent_ID)"),
        QStringLiteral("CREATE INDEX GradeAbbr ON Standards(Abbreviation,Grade)"),
        QStringLiteral("CREATE INDEX SubjAbbr ON Standards(Abbreviation,Subject)"),
        QStringLiteral("CREATE INDEX grpAbbr ON Standards(Abbreviation,Group_ID)"),
        QStringLiteral("CREATE INDEX subjIdx ON Standards(Subject)"),
    };
    return statements;
}

QString StandardsDBFile()
{
    const QString folder = ModFS::GetKVTSharedDocsFolder();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(kFileName);
}

std::shared_ptr<Database> HeldStandardsDatabase() { return mStandardsDatabase; }

void ResetForTesting()
{
    mStandardsDatabase.reset();
    mRefusedFile.clear();
    mFileInUse = false;
    mInTheWay.reset();
    mFileLost = false;
    setProblem(OpenProblem::None, QString());
}

namespace {

// Opens the file StandardsDBFile() names, with every check, and holds the connection. A missing file (or one that
// holds nothing at all) is made anew only when asked.
std::shared_ptr<Database> openHeld(bool createWhenMissing)
{
    mRefusedFile.clear();
    mFileInUse = false;
    mInTheWay.reset();
    setProblem(OpenProblem::None, QString());
    const QString path = StandardsDBFile();
    if (path.isEmpty()) {
        // The maker's folder could not be had: a link planted there is never followed.
        const QString folder = ModFS::KVTSharedDocsFolderPath();
        setProblem(!folder.isEmpty() && ModFS::IsForeignLink(folder) ? OpenProblem::LinkedFolder
                                                                     : OpenProblem::NoFolder,
                   folder);
        return nullptr;
    }
    const PathState state = lookAt(path);
    if (state.link()) {
        setProblem(OpenProblem::LinkedFile, path); // planted: never followed, never replaced
        return nullptr;
    }
    // A pipe, a device, a socket or a folder: neither opened nor replaced.
    if (state.notRegular) {
        mInTheWay = SharedFolderFile::Refusal{path, *state.notRegular};
        setProblem(OpenProblem::NotAFile, path);
        return nullptr;
    }
    // A 0-byte file, or one that holds nothing at all, is what an interrupted first start leaves: made anew.
    if (state.exists && state.size > 0) {
        bool unreadable = false;
        auto db = connectExisting(path, unreadable);
        if (!db) {
            // Wrong key, damaged, no access: left as it is.
            if (mInTheWay)
                setProblem(OpenProblem::NotAFile, mInTheWay->path);
            else if (!unreadable)
                refuse(path, QStringLiteral("it opens neither with nor without the key."));
            else
                setProblem(mFileInUse ? OpenProblem::InUse : OpenProblem::Unopened, path);
            return nullptr;
        }
        const FailureWatch checks(*db);
        const int rows = schemaRows(*db);
        if (rows != 0) {
            // Checked before anything else runs on it: the migration below already writes.
            const QString problem = rows < 0 ? db->ErrorMessage() : SchemaProblem(*db);
            // Nor do checks kept from reading by something planted beside the file.
            if (checks.Refused() && db->RefusedFile()) {
                db->Close();
                mInTheWay = db->RefusedFile();
                setProblem(OpenProblem::NotAFile, mInTheWay->path);
                return nullptr;
            }
            // Checks that another program's lock kept from reading the file judge nothing.
            if (checks.Busy()) {
                db->Close();
                mFileInUse = true;
                setProblem(OpenProblem::InUse, path);
                return nullptr;
            }
            if (!problem.isEmpty()) {
                db->Close();
                refuse(path, problem);
                return nullptr;
            }
            mStandardsDatabase = db;
            VerifyCustomColumns();
            return mStandardsDatabase;
        }
        db->Close();
    }
    if (!createWhenMissing) {
        setProblem(OpenProblem::Missing, path);
        return nullptr;
    }
    auto made = CreateStandardsDatabase();
    if (!made)
        setProblem(OpenProblem::Unopened, path);
    return made;
}

} // namespace

std::shared_ptr<Database> GetStandardsDatabase()
{
    if (mStandardsDatabase)
        return mStandardsDatabase;
    return openHeld(!mFileLost);
}

std::shared_ptr<Database> ReopenStandardsDatabase()
{
    if (mStandardsDatabase && !mStandardsDatabase->Moved())
        return mStandardsDatabase;
    if (mStandardsDatabase) {
        // Let go of the file that is no longer there (or no longer at the path, or no longer the database it
        // was): nothing more goes into it.
        ModDebugLog::DebugMessage(
            QStringLiteral("The standards database %1 was %2 by another program; opening what "
                           "the path names now.")
                .arg(mStandardsDatabase->DatabaseFile(), mStandardsDatabase->Damaged()
                                                             ? QStringLiteral("changed or damaged")
                                                             : QStringLiteral("replaced, moved or removed")),
            1);
        mStandardsDatabase->Close();
        mStandardsDatabase.reset();
        mFileLost = true;
    }
    return openHeld(false);
}

OpenProblem StandardsDBProblem() { return mProblem; }

QString StandardsDBProblemPath() { return mProblemPath; }

std::optional<SharedFolderFile::Refusal> StandardsDBInTheWay()
{
    return mProblem == OpenProblem::NotAFile ? mInTheWay : std::nullopt;
}

bool StandardsDBProblemChanged()
{
    return mProblem != OpenProblem::None && !(lookAtPath(mProblemPath) == mProblemLook);
}

QString RefusedStandardsDBFile() { return mRefusedFile; }

bool StandardsDBFileInUse() { return mFileInUse; }

Database& RequireDatabase()
{
    auto db = GetStandardsDatabase();
    if (!db)
        throw NilObjectException(QStringLiteral("The standards database is not available."));
    // The module holds it for the run, so the reference stays valid.
    return *db;
}

std::shared_ptr<Database> CreateStandardsDatabase(const QString& folder)
{
    const QString path = !folder.isEmpty() && QFileInfo(folder).isDir() ? QDir(folder).filePath(kFileName)
                                                                          : StandardsDBFile();
    if (path.isEmpty())
        return nullptr;
    if (lookAt(path).link())
        return nullptr;
    // unlink() removes a link itself, never its target; a journal left beside an old file belongs to it.
    ::unlink(QFile::encodeName(path).constData());
    ::unlink(QFile::encodeName(path + QStringLiteral("-journal")).constData());

    auto db = std::make_shared<Database>(path);
    db->SetAutoCommit(false);
    QByteArray key = databaseKey();
    const bool created = db->CreateDatabaseFile(key);
    wipe(key);
    if (!created)
        return nullptr;
    for (const QString& statement : CreationStatements())
        db->Execute(statement);
    db->Commit();
    mStandardsDatabase = db;
    return db;
}

void VerifyCustomColumns()
{
    auto db = mStandardsDatabase;
    if (!db)
        return;
    bool changed = false;
    if (!hasColumn(*db, QStringLiteral("Standards"), QStringLiteral("Prefix"))) {
        db->Execute(QStringLiteral("ALTER TABLE Standards ADD COLUMN Prefix VARCHAR"));
        db->Execute(QStringLiteral("ALTER TABLE Standards ADD COLUMN Number VARCHAR"));
        db->Execute(QStringLiteral("ALTER TABLE StandardLevels ADD COLUMN NumberingFormat VARCHAR"));
        changed = true;
    }
    if (!hasColumn(*db, QStringLiteral("StandardAbbreviations"), QStringLiteral("AllowCustomNumbering"))) {
        db->Execute(QStringLiteral("ALTER TABLE StandardAbbreviations ADD COLUMN AllowCustomNumbering INTEGER"));
        changed = true;
    }
    if (changed)
        db->Commit();
}

SqlValue SelectValue(const QString& sql, const QList<SqlValue>& values, const QString& column)
{
    const auto rs = RequireDatabase().Select(sql, values);
    return rs ? rs->Field(column) : SqlValue();
}

bool ExecuteAndCommit(const SqlStatement& statement)
{
    Database& db = RequireDatabase();
    // A failed statement or commit leaves the transaction open: the file would stay locked against the scanning
    // program, and a later commit would store what was reported as failed.
    if (db.Execute(statement) && db.Commit())
        return true;
    db.Rollback();
    return false;
}

WriteOutcome WriteIfFound(Database& db, const SqlStatement& presence, const std::function<bool()>& write)
{
    return WriteIfFound(db, presence,
                        [&](const RecordSet&) { return write() ? WriteOutcome::Done : WriteOutcome::Failed; });
}

WriteOutcome WriteIfFound(Database& db, const SqlStatement& presence,
                          const std::function<WriteOutcome(const RecordSet& found)>& write)
{
    // The read holds the file's shared lock until the transaction ends, so no other connection commits in
    // between: what it found is still there when the write runs (a writer already waiting to commit makes the
    // write fail as busy instead).
    if (!db.BeginTransaction())
        return WriteOutcome::Failed;
    try {
        const auto found = db.Select(presence);
        if (found && found->AtEnd()) {
            db.Rollback();
            return WriteOutcome::Gone;
        }
        const WriteOutcome outcome = found ? write(*found) : WriteOutcome::Failed;
        if (outcome == WriteOutcome::Done && db.Commit())
            return outcome;
        db.Rollback();
        return outcome == WriteOutcome::Done ? WriteOutcome::Failed : outcome;
    } catch (...) {
        db.Rollback(); // not left open for a later commit
        throw;
    }
}

EditOutcome<QString> EditOneValue(Database& db, const SqlStatement& read, const QString& opened, const QString& edited,
                                  const std::function<bool()>& write)
{
    EditOutcome<QString> edit;
    edit.outcome = WriteIfFound(db, read, [&](const RecordSet& found) {
        edit.stored = found.IdxField(0).StringValue();
        edit.changedElsewhere = edit.stored != opened;
        switch (CompareEdit(opened, edited, edit.stored)) {
        case EditedValue::Keep: return WriteOutcome::Done;
        case EditedValue::Conflict: return WriteOutcome::Changed;
        case EditedValue::Write: break;
        }
        if (!write())
            return WriteOutcome::Failed;
        edit.stored = edited;
        return WriteOutcome::Done;
    });
    return edit;
}

} // namespace ModStandardsDb
