/*
 * Opens regular files for reading and loads them whole, answering with a Status or with errno.
 * OpenDescriptor checks the type and clears the non-blocking flag, Open puts its descriptor into a
 * QFile after a size check, and ReadAll chains Open and ReadWhole. The size limit is tested at the
 * open, before the read and on the bytes that arrived.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

bool IsRegularFile(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// 0 for a regular file, else the errno that tells what it is instead.
int notRegularError(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

} // namespace

int OpenDescriptor(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // By name first, so a device is never opened at all.
    if (::stat(native.constData(), &info) != 0)
        return -1;
    if (const int error = notRegularError(info)) {
        errno = error;
        return -1;
    }
    // O_NOCTTY keeps a terminal from becoming the controlling one if it took the name after the
    // stat above.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Stays 0 only when fstat works, the type is regular and the flag change succeeds; the chain
    // stops at the first failure.
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if ((error = notRegularError(info)) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        // Set after close(), which may change errno itself.
        errno = error;
        return -1;
    }
    return fd;
}

Status Open(const QString& path, qint64 maxBytes, QFile& file)
{
    const int fd = OpenDescriptor(path);
    if (fd < 0)
        return errno == EISDIR || errno == EINVAL ? Status::NotRegular : Status::Unreadable;
    struct stat info {};
    Status status = Status::Ok;
    if (::fstat(fd, &info) != 0)
        status = Status::Unreadable;
    else if (info.st_size > maxBytes)
        status = Status::TooLarge;
    else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        status = Status::Unreadable;
    // The descriptor passes to file only when its open succeeds; until then it must be closed
    // here.
    if (status != Status::Ok && !file.isOpen())
        ::close(fd);
    return status;
}

Status ReadWhole(QFile& file, qint64 maxBytes, QByteArray& bytes)
{
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        return Status::Unreadable;
    if (info.st_size > maxBytes)
        return Status::TooLarge;
    // One byte more than allowed tells a file that grew since its size was looked at.
    QByteArray contents = file.read(maxBytes + 1);
    // read() gives an empty array for an empty file and for a failure alike, so error() has to
    // tell them apart.
    if (file.error() != QFileDevice::NoError)
        return Status::Unreadable;
    // With maxBytes 10, up to 11 bytes are asked for: 10 pass, 11 are refused.
    if (contents.size() > maxBytes)
        return Status::TooLarge;
    // Assigned only on success, so with another status the caller's array keeps its contents.
    bytes = std::move(contents);
    return Status::Ok;
}

Status ReadAll(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    QFile file;
    const Status status = Open(path, maxBytes, file);
    return status == Status::Ok ? ReadWhole(file, maxBytes, bytes) : status;
}

} // namespace RegularFile
