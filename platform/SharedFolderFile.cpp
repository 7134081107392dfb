#include "platform/SharedFolderFile.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SharedFolderFile {

std::optional<Kind> KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return std::nullopt;
    if (S_ISLNK(mode))
        return Kind::Link;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISFIFO(mode))
        return Kind::NamedPipe;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    return Kind::Device;
}

namespace {

thread_local std::optional<Refusal> tRefusal;

// Records the refusal and answers the failed open, with the errno that tells what was found.
int refuse(const char* path, Kind kind)
{
    tRefusal = Refusal{QFile::decodeName(path), kind};
    errno = kind == Kind::Link ? ELOOP : kind == Kind::Folder ? EISDIR : EINVAL;
    return -1;
}

// What stands at the path now, when it is not a regular file; nothing when it is one or when nothing is there.
std::optional<Kind> lookAt(const char* path)
{
    struct stat st {};
    if (::lstat(path, &st) != 0)
        return std::nullopt;
    return KindOf(st.st_mode);
}

} // namespace

int Open(const char* path, int flags, mode_t mode)
{
    // By name first, so that a device is not even opened when it stands there already.
    if (const std::optional<Kind> kind = lookAt(path))
        return refuse(path, *kind);
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        // Planted since the look: say what.
        if (const std::optional<Kind> kind = lookAt(path))
            return refuse(path, *kind);
        errno = error;
        return -1;
    }
    // On the descriptor itself: whatever was there at the open is what was opened.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (const std::optional<Kind> kind = KindOf(st.st_mode)) {
        ::close(fd);
        return refuse(path, *kind);
    }
    if (!(flags & O_NONBLOCK)) {
        const int now = ::fcntl(fd, F_GETFL);
        if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

int Open(const QString& path, int flags, mode_t mode) { return Open(QFile::encodeName(path).constData(), flags, mode); }

std::optional<Kind> NotARegularFile(const QString& path) { return lookAt(QFile::encodeName(path).constData()); }

std::optional<Refusal> TakeRefusal() { return std::exchange(tRefusal, std::nullopt); }

void ClearRefusal() { tRefusal.reset(); }

QString KindText(Kind kind)
{
    switch (kind) {
    case Kind::Link: return QStringLiteral("a symbolic link");
    case Kind::NamedPipe: return QStringLiteral("a named pipe");
    case Kind::Socket: return QStringLiteral("a socket");
    case Kind::Device: return QStringLiteral("a device");
    case Kind::Folder: return QStringLiteral("a folder");
    }
    return {};
}

// ---- Where a file is written ----------------------------------------------------------------------------------

namespace {

// The kernel's rule for following a link (fs.protected_symlinks): the follower owns it, or its folder is not both
// sticky and writable by all, or the folder's owner made it.
bool mayFollow(const struct stat& folder, const struct stat& link)
{
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return link.st_uid == ::geteuid() || (folder.st_mode & kShared) != kShared || folder.st_uid == link.st_uid;
}

// As many links, one after the other, as the kernel follows in one name.
constexpr int kMaxLinks = 40;

QList<QByteArray> parts(const QByteArray& path)
{
    QList<QByteArray> out;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            out.append(part);
    }
    return out;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

WritePlace::WritePlace(const QString& path)
{
    // Taken apart as the kernel takes it: ".." after a link is the parent of where the link led.
    const QByteArray native = QFile::encodeName(path);
    QList<QByteArray> pending =
        parts(native.startsWith('/') ? native : QFile::encodeName(QDir::currentPath()) + '/' + native);
    const auto fail = [this](Problem problem, int error) {
        mProblem = problem;
        mError = error;
        if (mFolder >= 0)
            ::close(mFolder);
        mFolder = -1;
    };
    // Moves into a folder held by descriptor; the old one is closed.
    const auto enter = [this](int fd, const QByteArray& where) {
        if (mFolder >= 0)
            ::close(mFolder);
        mFolder = fd;
        mFolderPath = where;
    };
    enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/");
    if (mFolder < 0 || pending.isEmpty()) {
        fail(Problem::Error, mFolder < 0 ? errno : EISDIR);
        return;
    }
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        const bool last = pending.isEmpty();
        if (part == "..") {
            if (last) {
                fail(Problem::Error, EISDIR);
                return;
            }
            const int up = ::openat(mFolder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) {
                fail(Problem::Error, errno);
                return;
            }
            const qsizetype cut = mFolderPath.lastIndexOf('/');
            enter(up, cut > 0 ? mFolderPath.left(cut) : QByteArray("/"));
            continue;
        }
        struct stat st {};
        if (::fstatat(mFolder, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                mName = part; // a new file
                return;
            }
            fail(Problem::Error, errno);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat folder {};
            if (::fstat(mFolder, &folder) != 0) {
                fail(Problem::Error, errno);
                return;
            }
            if (++links > kMaxLinks) {
                fail(Problem::LinkLoop, ELOOP);
                return;
            }
            if (!mayFollow(folder, st)) {
                mLink = QFile::decodeName(joined(mFolderPath, part));
                fail(Problem::ForeignLink, EACCES);
                return;
            }
            QByteArray target(PATH_MAX, '\0');
            const ssize_t size = ::readlinkat(mFolder, part.constData(), target.data(), size_t(target.size()));
            if (size < 0 || size >= target.size()) {
                fail(Problem::Error, size < 0 ? errno : ENAMETOOLONG);
                return;
            }
            target.truncate(size);
            if (target.startsWith('/'))
                enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/");
            pending = parts(target) + pending;
            if (mFolder < 0 || pending.isEmpty()) {
                fail(Problem::Error, mFolder < 0 ? errno : EISDIR);
                return;
            }
            continue;
        }
        if (last) {
            mName = part;
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            fail(Problem::Error, ENOTDIR);
            return;
        }
        // Not through a link: one put there since the look above is refused by the open.
        const int next = ::openat(mFolder, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            fail(Problem::Error, errno);
            return;
        }
        enter(next, joined(mFolderPath, part));
    }
}

WritePlace::~WritePlace()
{
    if (mFolder >= 0)
        ::close(mFolder);
}

QString WritePlace::Path() const { return QFile::decodeName(joined(mFolderPath, mName)); }

} // namespace SharedFolderFile
