#include "standards/SetFile.h"

#include "platform/RegularFile.h"
#include "platform/RuntimeException.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>
#include <zlib.h>

namespace SetFile {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void raiseIo(const QString& what, const QString& path, int error)
{
    throw IOException(QStringLiteral("%1 \"%2\": %3").arg(what, path, errnoText(error)), error);
}

// Closes a gzip reader (and the descriptor it owns) on every way out.
struct GzReader {
    gzFile file = nullptr;
    ~GzReader()
    {
        if (file)
            gzclose_r(file);
    }
};

// Raises the failure a gzip reader has recorded.
[[noreturn]] void raiseGzipError(gzFile file, const QString& path)
{
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    if (code == Z_ERRNO)
        raiseIo(QStringLiteral("Could not read"), path, errno);
    Q_UNUSED(message);
    // zlib's own wording names its internals; the user needs to know what is wrong with the file.
    throw UnsupportedFormatException(
        code == Z_BUF_ERROR
            ? QStringLiteral("\"%1\" cannot be read: the file ends before its end.").arg(path)
            : QStringLiteral("\"%1\" cannot be read: its compressed content is damaged.").arg(path),
        code);
}

} // namespace

Reader::Reader(const QString& path, qint64 maxSize) : mPath(path), mMaxSize(maxSize)
{
    // Only a regular file: a FIFO given as the file would hang the window, a device would never end.
    const int fd = RegularFile::OpenDescriptor(path);
    if (fd < 0)
        raiseIo(QStringLiteral("Could not open"), path, errno);

    unsigned char magic[2] = {0, 0};
    const ssize_t got = ::pread(fd, magic, sizeof magic, 0);
    if (got < 0) {
        const int error = errno;
        ::close(fd);
        raiseIo(QStringLiteral("Could not read"), path, error);
    }
    if (got == 0) {
        ::close(fd);
        return;
    }
    // zlib would pass other data through unchanged; a set file is always compressed.
    if (got < 2 || magic[0] != 0x1f || magic[1] != 0x8b) {
        ::close(fd);
        throw UnsupportedFormatException(
            QStringLiteral("\"%1\" is not a custom standards set file: it is not gzip-compressed.").arg(path));
    }

    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        raiseIo(QStringLiteral("Could not read"), path, ENOMEM);
    }
    gzbuffer(file, 128 * 1024);
    mFile = file;
}

Reader::~Reader()
{
    if (mFile)
        gzclose_r(static_cast<gzFile>(mFile));
}

QByteArray Reader::ReadPiece()
{
    if (!mFile)
        return {};
    GzReader reader;
    reader.file = static_cast<gzFile>(std::exchange(mFile, nullptr)); // closed on every way out but one
    if (mRead > mMaxSize) {
        throw UnsupportedFormatException(
            QStringLiteral("\"%1\" cannot be read: the file is larger than %2 once unpacked.")
                .arg(mPath, QLocale::c().formattedDataSize(mMaxSize, 0, QLocale::DataSizeIecFormat)));
    }
    QByteArray piece(kReadChunkSize, Qt::Uninitialized);
    const int n = gzread(reader.file, piece.data(), static_cast<unsigned>(kReadChunkSize));
    if (n < 0)
        raiseGzipError(reader.file, mPath);
    if (n > 0) {
        piece.resize(n);
        mRead += n;
        mFile = std::exchange(reader.file, nullptr);
        return piece;
    }
    // gzread reports a stream cut off at its end only through its error state.
    int code = Z_OK;
    gzerror(reader.file, &code);
    if (code != Z_OK)
        raiseGzipError(reader.file, mPath);
    const int closed = gzclose_r(std::exchange(reader.file, nullptr));
    if (closed != Z_OK)
        raiseIo(QStringLiteral("Could not close"), mPath, closed == Z_ERRNO ? errno : EIO);
    return {};
}

QByteArray ReadSetFile(const QString& path, qint64 maxSize)
{
    Reader reader(path, maxSize);
    QByteArray content;
    for (QByteArray piece = reader.ReadPiece(); !piece.isEmpty(); piece = reader.ReadPiece())
        content.append(piece);
    content.squeeze();
    return content;
}

QString ReadSetFileText(const QString& path, qint64 maxSize)
{
    return QString::fromUtf8(ReadSetFile(path, maxSize));
}

void WriteSetFile(const QString& path, const QString& xml)
{
    QSaveFile file(path);
    // A folder that does not let us create the temporary file still lets us replace the file in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw IOException(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()), EIO);

    const int fd = ::dup(file.handle());
    if (fd < 0)
        raiseIo(QStringLiteral("Could not write"), path, errno);
    gzFile gz = gzdopen(fd, "wb6");
    if (!gz) {
        ::close(fd);
        raiseIo(QStringLiteral("Could not write"), path, ENOMEM);
    }
    const QByteArray utf8 = xml.toUtf8();
    const z_size_t written = gzfwrite(utf8.constData(), 1, static_cast<z_size_t>(utf8.size()), gz);
    int code = Z_OK;
    const QString gzMessage = QString::fromLatin1(gzerror(gz, &code));
    const int writeErrno = errno;
    const int closed = gzclose_w(gz);
    if (written != static_cast<z_size_t>(utf8.size()) || code != Z_OK) {
        file.cancelWriting();
        if (code == Z_ERRNO)
            raiseIo(QStringLiteral("Could not write"), path, writeErrno);
        throw IOException(QStringLiteral("Could not write \"%1\": %2").arg(path, gzMessage), EIO);
    }
    if (closed != Z_OK) {
        file.cancelWriting();
        raiseIo(QStringLiteral("Could not write"), path, closed == Z_ERRNO ? errno : EIO);
    }
    if (!file.commit())
        throw IOException(QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()), EIO);
}

} // namespace SetFile
