#include "platform/NamedMutex.h"

#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gDirMutex;
QString gLockDirectory; // empty: the default

QString defaultLockDirectory()
{
    const QString runLock = QStringLiteral("/run/lock");
    if (access(QFile::encodeName(runLock).constData(), W_OK | X_OK) == 0)
        return runLock;
    return SpecialFolders::temporary();
}

// A mutex name becomes one file name: no folder separators, no hidden or parent names.
QString lockFileName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1Char('_'));
    return safe + QStringLiteral(".lock");
}

// The lock folder is shared by every user: a planted link must not make us open or create another file, so
// O_NOFOLLOW. flock needs no write access, so another user's instance can lock a file we made (and we one of
// theirs) read-only. An existing file is opened without O_CREAT: with fs.protected_regular, O_CREAT on another
// user's file in a sticky folder fails even when the file exists.
int openLockFile(const QByteArray& path)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Someone made it between the two calls: open theirs.
    }
    return -1;
}

} // namespace

NamedMutex::NamedMutex(const QString& name) : mName(name) {}

NamedMutex::~NamedMutex() { release(); }

bool NamedMutex::tryLock()
{
    if (mFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(QDir(lockDirectory()).filePath(lockFileName(mName)));
    const int fd = openLockFile(path);
    if (fd < 0)
        return false;
    // Only a regular file serves (a planted FIFO or device would not be ours to lock).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    return true;
}

void NamedMutex::release()
{
    if (mFd < 0)
        return;
    // Closing the only descriptor frees the lock. The file stays: removing it could let a waiter lock an
    // unlinked file while a newcomer locks a fresh one of the same name.
    ::close(mFd);
    mFd = -1;
}

bool NamedMutex::isHeld() const { return mFd >= 0; }

QString NamedMutex::lockDirectory()
{
    std::lock_guard lock(gDirMutex);
    return gLockDirectory.isEmpty() ? defaultLockDirectory() : gLockDirectory;
}

void NamedMutex::setLockDirectory(const QString& folder)
{
    std::lock_guard lock(gDirMutex);
    gLockDirectory = folder;
}
