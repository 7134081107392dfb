/*
 * Moves the process into its own mount namespace during static initialisation and keeps the
 * outcome in gUnavailable, where an empty text means success. Both mount functions check it first
 * and hand back its reason, so without the namespace they mount nothing. Unmount() takes off the
 * topmost mount on a folder.
 */
#include "tests/support/PrivateMounts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSupport {
namespace {

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
QString failure(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

QString enter()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return failure("no mount namespace of its own (unshare)");
    // Mounts made from now on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failure("mounts cannot be made private");
    return {};
}

// Static initialisation: before main() and before any thread exists.
const QString gUnavailable = enter();

} // namespace

QString PrivateMountsUnavailable() { return gUnavailable; }

QString MountReadOnly(const QString& folder)
{
    if (!gUnavailable.isEmpty())
        return gUnavailable;
    const QByteArray path = QFile::encodeName(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return failure("bind mount");
    // Linux ignores MS_RDONLY when a bind mount is first made, so a second call must remount it.
    // If this one fails, the writable bind mount stays until Unmount().
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return failure("read-only remount");
    return {};
}

QString MountFull(const QString& folder, qint64 bytes)
{
    if (!gUnavailable.isEmpty())
        return gUnavailable;
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0)
        return failure("tmpfs mount");
    const QByteArray filler = QFile::encodeName(QDir(folder).filePath(QStringLiteral("filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure("filler");
    const QByteArray block(4096, 'x');
    // A short write still counts as progress; the loop ends only when nothing more was written.
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // What is left is less than a block: fill it byte by byte.
    while (::write(fd, "x", 1) > 0) {
    }
    // Any failed write ends the loops, but only ENOSPC shows that the space ran out.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full ? QString() : failure("filling");
}

QString Unmount(const QString& folder)
{
    // MNT_DETACH takes the folder out of the tree at once, even while files on it are still open.
    if (::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) != 0)
        return failure("unmount");
    return {};
}

} // namespace TestSupport
