#include "base/ModFS.h"

#include "base/Exceptions.h"
#include "base/MachineSettings.h"
#include "base/ModDebugTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ModFS {
namespace {

const QString kMakerFolder = QStringLiteral("Korvath");

[[noreturn]] void raiseErrno(const QString& what, const QString& path)
{
    const int error = errno;
    throw IOException(QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))),
                      error);
}

bool isForeignLink(const struct stat& st)
{
    return S_ISLNK(st.st_mode) && st.st_uid != 0 && st.st_uid != ::geteuid();
}

// A planted link in the world-writable shared folder must not redirect our files: only a link that root or
// this user made is followed.
void refuseForeignLink(const QString& path, const struct stat& st)
{
    if (isForeignLink(st))
        throw FileHandlingException(QStringLiteral("%1 is a link made by another user").arg(path));
}

} // namespace

QString GetSharedDocumentsFolder()
{
    const QString folder = MachineSettings::SharedDocumentsFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw FileHandlingException(QStringLiteral("SpecialFolder.SharedAppData not found!"));
    return QDir(folder).absolutePath();
}

QString KVTSharedDocsFolderPath()
{
    try {
        return QDir(GetSharedDocumentsFolder()).filePath(kMakerFolder);
    } catch (const std::exception&) {
        return QString();
    }
}

QString GetKVTSharedDocsFolder()
{
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("GetKVTSharedDocsFolder entered"));
    QString result;
    try {
        const QString path = QDir(GetSharedDocumentsFolder()).filePath(kMakerFolder);
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0) {
            // An existing folder is used as it is: its permissions are not touched.
            refuseForeignLink(path, st);
        } else if (errno == ENOENT) {
            if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
                raiseErrno(QStringLiteral("Could not create the folder"), path);
            if (::lstat(native.constData(), &st) != 0)
                raiseErrno(QStringLiteral("Could not find the folder"), path);
            refuseForeignLink(path, st);
            // The umask narrowed mkdir's mode; every user must be able to write here. A folder named without
            // a leading point has no hidden attribute on Linux, so nothing more is done to hide it.
            SetFullPrivelegesForAllUsers(path);
        } else {
            raiseErrno(QStringLiteral("Could not look at"), path);
        }
        ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("GetKVTSharedDocsFolder completed succcessfully"));
        result = path;
    } catch (const std::exception&) {
        ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("GetKVTSharedDocsFolder exited with exception"));
    }
    return result;
}

void SetFullPrivelegesForAllUsers(const QString& path)
{
    if (path.isEmpty())
        throw NilObjectException(QStringLiteral("SetFullPrivelegesForAllUsers: no item"));
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW: a link planted in place of the item makes the open fail instead of changing its target.
    // O_NONBLOCK: a planted FIFO must not hang the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        raiseErrno(QStringLiteral("Could not open"), path);
    struct stat st {};
    int rc = ::fstat(fd, &st);
    if (rc == 0)
        rc = ::fchmod(fd, S_ISDIR(st.st_mode) ? 0777 : 0666);
    const int error = errno;
    ::close(fd);
    errno = error;
    if (rc != 0)
        raiseErrno(QStringLiteral("Could not change the permissions of"), path);
}

bool IsForeignLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && isForeignLink(st);
}

QString GenerateExceptionMessage(const RuntimeException& exception, const QString& message)
{
    // I/O errors get no wording of their own; the hook gives the file error dialogs one place to change that.
    Q_UNUSED(exception);
    return message;
}

} // namespace ModFS
