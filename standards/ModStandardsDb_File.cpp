// The database file, its key, creation and migration, and the connection held for the run.
#include "standards/ModStandardsDb.h"

#include "platform/RuntimeException.h"
#include "base/MachineSettings.h"
#include "base/ModFS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace ModStandardsDb {

namespace {

const QString kFileName = QStringLiteral("StandardsDB.rdb");

std::shared_ptr<Database> mStandardsDatabase;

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
    bool link = false;
    qint64 size = 0;
};

PathState lookAt(const QString& path)
{
    struct stat st {};
    PathState state;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.link = S_ISLNK(st.st_mode);
    state.size = st.st_size;
    return state;
}

// Opens an existing file without the key, then with it. nullptr when neither works.
std::shared_ptr<Database> connectExisting(const QString& path)
{
    auto db = std::make_shared<Database>(path);
    if (db->Connect())
        return db;
    QByteArray key = databaseKey();
    const bool connected = !key.isEmpty() && db->Connect(key);
    wipe(key);
    return connected ? db : nullptr;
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

void ResetForTesting() { mStandardsDatabase.reset(); }

std::shared_ptr<Database> GetStandardsDatabase()
{
    if (mStandardsDatabase)
        return mStandardsDatabase;
    const QString path = StandardsDBFile();
    if (path.isEmpty())
        return nullptr;
    const PathState state = lookAt(path);
    if (state.link)
        return nullptr; // planted: never followed, never replaced
    // A 0-byte file, or one without any table, is what an interrupted first start leaves: made anew.
    if (state.exists && state.size > 0) {
        auto db = connectExisting(path);
        if (!db)
            return nullptr; // wrong key, damaged, no access: left as it is
        if (db->TableCount() != 0) {
            mStandardsDatabase = db;
            VerifyCustomColumns();
            return mStandardsDatabase;
        }
        db->Close();
    }
    return CreateStandardsDatabase();
}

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
    if (lookAt(path).link)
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
    if (!db.Execute(statement))
        return false;
    if (db.Commit())
        return true;
    // A failed commit leaves the transaction open; a later commit would then store what was reported as failed.
    db.Rollback();
    return false;
}

} // namespace ModStandardsDb
