// The file the connection holds: the one open SQLite uses for every file, and whether the path still names the
// database the connection opened (another program may replace, remove or rewrite it, or plant something beside it).
#include "standards/ModStandardsDb_Database.h"

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ModStandardsDb {

namespace {

// The connection's own refusal, as in its other calls.
constexpr int kRefused = SQLITE_MISUSE;

// SQLite's unix layer opens every file through the one open that refuses what others may plant in a shared folder.
int sqliteOpen(const char* path, int flags, int mode) { return SharedFolderFile::Open(path, flags, mode_t(mode)); }

// It also opens the folder of a new journal, read-only, to make the journal's name last on the disk: a folder, as
// the path to the file already reached it (O_DIRECTORY: nothing else is opened).
int sqliteOpenFolder(const char* file, int* fd)
{
    QByteArray folder(file);
    const qsizetype slash = folder.lastIndexOf('/');
    folder = slash > 0 ? folder.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
    *fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return *fd >= 0 ? SQLITE_OK : SQLITE_CANTOPEN;
}

} // namespace

bool Database::useSharedFolderOpen()
{
    // Once for the process, before the first connection opens a file.
    static const bool installed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        return vfs && vfs->xSetSystemCall
               && vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&sqliteOpen)) == SQLITE_OK
               && vfs->xSetSystemCall(vfs, "openDirectory", reinterpret_cast<sqlite3_syscall_ptr>(&sqliteOpenFolder))
                      == SQLITE_OK;
    }();
    return installed;
}

QString Database::lostMessage() const
{
    return mDamaged ? QStringLiteral("Another program changed or damaged the database file: it is not the database "
                                     "opened.")
                    : QStringLiteral("Another program replaced, moved or removed the database file.");
}

bool Database::recordOpenFile()
{
    struct stat st {};
    int moved = 0;
    // SQLite opened the file by its name: the file there now must be the one it opened.
    if (::stat(mNativePath.constData(), &st) != 0
        || (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)) {
        setError(kRefused, QStringLiteral("The database file was replaced while it was being opened."));
        return false;
    }
    mFileDevice = quint64(st.st_dev);
    mFileInode = quint64(st.st_ino);
    mFileHadContent = st.st_size > 0;
    mNextMoveCheck = std::chrono::steady_clock::now();
    return true;
}

Database::PathState Database::lookAtPath() const
{
    if (!mDb || mFileInode == 0)
        return PathState::Same;
    int moved = 0;
    if (sqlite3_file_control(mDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        return PathState::Moved;
    // SQLite compares inodes alone; a file of the same inode number on another file system is another file.
    struct stat st {};
    if (::stat(mNativePath.constData(), &st) != 0 || quint64(st.st_dev) != mFileDevice
        || quint64(st.st_ino) != mFileInode)
        return PathState::Moved;
    // SQLite reads an empty file as an empty database, and would answer every read with "no such table".
    return st.st_size == 0 && mFileHadContent ? PathState::Emptied : PathState::Same;
}

bool Database::moveCheckDue()
{
    if (mMoved || !mDb || sqlite3_get_autocommit(mDb) != 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < mNextMoveCheck)
        return false;
    mNextMoveCheck = now + std::chrono::milliseconds(kMoveCheckIntervalMs);
    return true;
}

void Database::leave(bool damaged)
{
    if (mMoved)
        return;
    mMoved = true;
    mDamaged = damaged;
    // What this user action committed before reached the file that was there then.
    mStoredBeforeLeft = mAction.depth > 0 && mAction.committed;
}

void Database::noteMoved(bool damaged)
{
    leave(damaged);
    // The journal was made beside the path, where the file now there could take it for its own: the rollback
    // deletes it. The old file gets its pages back through the descriptor SQLite holds.
    if (InTransaction())
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Database::refuseIfMoved()
{
    if (!mMoved)
        return false;
    if (InTransaction())
        noteMoved();
    setError(kFileMovedCode, lostMessage());
    return true;
}

bool Database::CheckFile()
{
    if (mMoved)
        return false;
    const PathState state = lookAtPath();
    if (state == PathState::Same)
        return true;
    noteMoved(state == PathState::Emptied);
    return false;
}

bool Database::LookAtFile()
{
    if (!CheckFile())
        return false;
    if (!mDb || InTransaction() || InAction())
        return true;
    mNoWait = true;
    Select(QStringLiteral("PRAGMA schema_version"));
    mNoWait = false;
    return !mMoved;
}

bool Database::ClaimMoveReport()
{
    const bool first = mMoved && !mMoveReported;
    mMoveReported = mMoveReported || mMoved;
    return first;
}

bool Database::journalIsSafe()
{
    // SQLite makes "<file>-journal" when a write begins. In a folder every user can write to, another account
    // may have put something there: a link aimed at one of our own files, a pipe, a device. The open refuses it
    // too; looked at first, a write does not even begin.
    const QString journal = mPath + QStringLiteral("-journal");
    const std::optional<SharedFolderFile::Kind> kind = SharedFolderFile::NotARegularFile(journal);
    if (!kind)
        return true;
    mRefused = SharedFolderFile::Refusal{journal, *kind};
    ++mFailures.refused;
    setError(kFileRefusedCode, QStringLiteral("The database journal \"%1\" is %2, not a regular file.")
                                   .arg(journal, SharedFolderFile::KindText(*kind)));
    return false;
}

bool Database::fileStillNamed()
{
    if (CheckFile())
        return true;
    refuseIfMoved();
    return false;
}

} // namespace ModStandardsDb
