#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

bool IsRegularFile(const QString& path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

Status Open(const QString& path, qint64 maxBytes, QFile& file)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0)
        return Status::Unreadable;
    if (!S_ISREG(info.st_mode))
        return Status::NotRegular;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Status::Unreadable;
    Status status = Status::Ok;
    if (::fstat(fd, &info) != 0)
        status = Status::Unreadable;
    else if (!S_ISREG(info.st_mode))
        status = Status::NotRegular;
    else if (info.st_size > maxBytes)
        status = Status::TooLarge;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0
             || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        status = Status::Unreadable;
    if (status != Status::Ok && !file.isOpen())
        ::close(fd);
    return status;
}

Status ReadAll(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    QFile file;
    const Status status = Open(path, maxBytes, file);
    if (status != Status::Ok)
        return status;
    // One byte more than allowed tells a file that grew since it was opened.
    QByteArray contents = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Status::Unreadable;
    if (contents.size() > maxBytes)
        return Status::TooLarge;
    bytes = std::move(contents);
    return Status::Ok;
}

} // namespace RegularFile
