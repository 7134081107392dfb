#include "standards/SetFile.h"

#include "platform/Loc.h"
#include "platform/RegularFile.h"
#include "platform/RuntimeException.h"
#include "platform/SharedFolderFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

qint64 gMaxWriteSize = kMaxDecompressedSize;

QString kNoSafeReplace()
{
    return Loc::text("SetFile.kNoSafeReplace",
                     QStringLiteral("\"%1\" was not replaced and is as it was: no temporary file can be made in its "
                                    "folder (%2). A set file is replaced only through a temporary file beside it, so "
                                    "that a failed export cannot damage it; save it in a folder where you may create "
                                    "files."));
}

QString kNotAFile()
{
    return Loc::text("SetFile.kNotAFile",
                     QStringLiteral("\"%1\" is not a file but a named pipe, a device or a socket, and was left as it "
                                    "was: a set file is saved only as a file of its own."));
}

QString kLeftAsItWas() { return Loc::text("SetFile.kLeftAsItWas", QStringLiteral("The file is as it was.")); }

QString kForeignLink()
{
    return Loc::text("SetFile.kForeignLink",
                     QStringLiteral("\"%1\" is a link that another user made in a folder every user may write to. "
                                    "Such a link is not followed, so nothing was written to \"%2\"."));
}

QString kLinkLoop()
{
    return Loc::text("SetFile.kLinkLoop",
                     QStringLiteral("\"%1\" leads through a loop of links, so nothing was written."));
}

QString kTooLargeToReadBack()
{
    return Loc::text("SetFile.kTooLargeToReadBack",
                     QStringLiteral("The standards set is too large for a set file: it passes %1 once unpacked, the "
                                    "most a set file may hold to be read back. Nothing was written to \"%2\"."));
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
                .arg(mPath, Loc::dataSize(mMaxSize)));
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

qint64 MaxWriteSize() { return gMaxWriteSize; }

ScopedMaxWriteSize::ScopedMaxWriteSize(qint64 bytes) : mPrevious(std::exchange(gMaxWriteSize, bytes)) {}
ScopedMaxWriteSize::~ScopedMaxWriteSize() { gMaxWriteSize = mPrevious; }

struct Writer::State {
    static constexpr uInt kBufferSize = 256 * 1024;

    QString path; // as the caller named it, for messages
    // The folder the file is in and its name there, links followed as far as they may be.
    std::unique_ptr<SharedFolderFile::WritePlace> place;
    QByteArray temporary;   // the temporary file's name in that folder; empty once it is gone or in place
    bool replacing = false; // the target was there: a failure leaves it as it was
    int fd = -1;
    bool deflating = false;
    z_stream stream{};
    QByteArray buffer; // compressed bytes not yet written
    qint64 size = 0;   // content so far
    qint64 maxSize = 0;

    ~State() { discard(); }

    // Gives up: the temporary file goes, the target stays as it was.
    void discard()
    {
        if (deflating)
            deflateEnd(&stream);
        deflating = false;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temporary.isEmpty())
            ::unlinkat(place->Folder(), temporary.constData(), 0);
        temporary.clear();
    }

    [[noreturn]] void fail(const QString& what, int error)
    {
        discard();
        QString message = QStringLiteral("%1 \"%2\": %3.").arg(what, path, errnoText(error));
        if (replacing)
            message += QLatin1Char(' ') + kLeftAsItWas();
        throw IOException(message, error);
    }

    void makeTemporary(mode_t mode)
    {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = ".tessaline-export-";
            for (int i = 0; i < 8; ++i)
                name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
            fd =
                ::openat(place->Folder(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0) {
                temporary = name;
                return;
            }
            if (errno != EEXIST)
                break;
        }
        const int error = errno;
        // Writing the file in place instead would leave it cut off when the disk fills or the program stops.
        if (replacing)
            throw IOException(kNoSafeReplace().arg(path, errnoText(error)), error);
        raiseIo(QStringLiteral("Could not write"), path, error);
    }

    void writeBuffer()
    {
        const char* data = buffer.constData();
        qsizetype left = kBufferSize - stream.avail_out;
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("Could not write"), errno);
            }
            data += n;
            left -= n;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = kBufferSize;
    }

    // Compresses the bytes, writing the buffer whenever it is full; Z_FINISH ends the stream.
    void compress(const char* data, qsizetype n, int flush)
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(n);
        for (;;) {
            if (stream.avail_out == 0)
                writeBuffer();
            const int rc = deflate(&stream, flush);
            if (rc == Z_STREAM_END) {
                writeBuffer();
                return;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                fail(QStringLiteral("Could not write"), EIO);
            if (flush == Z_NO_FLUSH && stream.avail_in == 0 && stream.avail_out != 0)
                return;
        }
    }
};

Writer::Writer(const QString& path) : d(std::make_unique<State>())
{
    d->path = path;
    d->maxSize = MaxWriteSize();
    // A link is followed, so the file it names is replaced and the link stays; but only where the kernel would
    // follow it in a folder every user may write to: another user's link there may aim at the user's own file.
    d->place = std::make_unique<SharedFolderFile::WritePlace>(path);
    const SharedFolderFile::WritePlace& place = *d->place;
    switch (place.problem()) {
    case SharedFolderFile::WritePlace::Problem::None: break;
    case SharedFolderFile::WritePlace::Problem::ForeignLink:
        throw IOException(kForeignLink().arg(place.Link(), path), EACCES);
    case SharedFolderFile::WritePlace::Problem::LinkLoop: throw IOException(kLinkLoop().arg(path), ELOOP);
    case SharedFolderFile::WritePlace::Problem::Error: raiseIo(QStringLiteral("Could not write"), path, place.Error());
    }

    struct stat st {};
    if (::fstatat(place.Folder(), place.Name().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            raiseIo(QStringLiteral("Could not write"), path, EISDIR);
        // A link put there since it was looked up is not written through.
        if (S_ISLNK(st.st_mode))
            raiseIo(QStringLiteral("Could not write"), path, ELOOP);
        // A named pipe or a device is not a set file: it would be replaced by one.
        if (!S_ISREG(st.st_mode))
            throw IOException(kNotAFile().arg(path), EINVAL);
        // A file the user may not write is not replaced behind its back.
        if (::faccessat(place.Folder(), place.Name().constData(), W_OK, 0) != 0)
            raiseIo(QStringLiteral("Could not write"), path, errno);
        d->replacing = true;
    } else if (errno != ENOENT) {
        raiseIo(QStringLiteral("Could not write"), path, errno);
    }
    d->makeTemporary(d->replacing ? 0600 : 0666);
    if (d->replacing)
        ::fchmod(d->fd, st.st_mode & 07777);

    d->buffer.resize(State::kBufferSize);
    d->stream.next_out = reinterpret_cast<Bytef*>(d->buffer.data());
    d->stream.avail_out = State::kBufferSize;
    // 16 + window bits: a gzip header and trailer, as gzip(1) and zlib's gz functions write them.
    if (deflateInit2(&d->stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        d->fail(QStringLiteral("Could not write"), ENOMEM);
    d->deflating = true;
}

Writer::~Writer() = default;

qint64 Writer::ContentSize() const { return d->size; }

void Writer::Write(QByteArrayView content)
{
    if (!d->deflating)
        d->fail(QStringLiteral("Could not write"), EBADF);
    if (content.size() > d->maxSize - d->size) {
        d->discard();
        throw UnsupportedFormatException(kTooLargeToReadBack().arg(Loc::dataSize(d->maxSize), d->path));
    }
    d->size += content.size();
    // zlib counts in 32 bits.
    constexpr qsizetype kPiece = qsizetype(1) << 30;
    for (qsizetype at = 0; at < content.size(); at += kPiece)
        d->compress(content.data() + at, qMin(kPiece, content.size() - at), Z_NO_FLUSH);
}

void Writer::Commit()
{
    if (!d->deflating)
        d->fail(QStringLiteral("Could not write"), EBADF);
    d->compress(nullptr, 0, Z_FINISH);
    deflateEnd(&d->stream);
    d->deflating = false;
    // On the disk before it takes the old file's place: a crash then leaves the old file or the whole new one.
    if (::fsync(d->fd) != 0)
        d->fail(QStringLiteral("Could not write"), errno);
    const int fd = std::exchange(d->fd, -1);
    if (::close(fd) != 0)
        d->fail(QStringLiteral("Could not write"), errno);
    // In the folder found, whatever another program did to the names on the way to it since.
    const int folder = d->place->Folder();
    if (::renameat(folder, d->temporary.constData(), folder, d->place->Name().constData()) != 0)
        d->fail(QStringLiteral("Could not replace"), errno);
    d->temporary.clear();
    // The new name on the disk too; a folder that cannot be synced still holds it.
    const int folderFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void WriteSetFile(const QString& path, const QString& xml)
{
    Writer writer(path);
    writer.Write(xml.toUtf8());
    writer.Commit();
}

} // namespace SetFile
