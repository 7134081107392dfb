#pragma once
// The custom standards set file (.kvcs): one gzip stream (RFC 1952) whose content is the set's XML in UTF-8.
//
// Failures are raised in the kinds the file error dialog sorts:
//   IOException                 the file could not be opened, read or written (errno as the error number);
//   UnsupportedFormatException  not a gzip stream, a damaged or cut-off stream, or content over the size limit
//                               (reading), content the reader would refuse as too large (writing).
// An empty file reads as empty content, which the XML reader then refuses as a malformed document.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace SetFile {

// Decompressed content is read in pieces of this size.
inline constexpr qsizetype kReadChunkSize = 1048576;
// Content larger than this is refused before it is all in memory.
inline constexpr qint64 kMaxDecompressedSize = qint64(1) << 30;

// Reads a set file's decompressed content piece by piece, so that it is never held whole. The constructor opens
// the file and checks it is a gzip stream; ReadPiece hands the next piece (at most kReadChunkSize bytes) and an
// empty piece at the end, once the stream has been found whole. Both raise as ReadSetFile does, ReadPiece also
// part-way: a damaged or cut-off stream, or content past maxSize.
class Reader {
public:
    explicit Reader(const QString& path, qint64 maxSize = kMaxDecompressedSize);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    QByteArray ReadPiece();

private:
    QString mPath;
    qint64 mMaxSize;
    qint64 mRead = 0;
    void* mFile = nullptr; // the gzip reader; null for an empty file or once the end has been read
};

// The decompressed bytes of a set file. The pieces are joined as bytes, so a UTF-8 sequence that straddles a
// piece boundary stays whole; decode once, or hand the bytes to the XML reader as they are.
QByteArray ReadSetFile(const QString& path, qint64 maxSize = kMaxDecompressedSize);
// The same, decoded from UTF-8 once.
QString ReadSetFileText(const QString& path, qint64 maxSize = kMaxDecompressedSize);

// The most decompressed content the writer puts in one file: what the reader takes back, so that every file
// written can be imported again.
qint64 MaxWriteSize();
// Lowers (or raises) that limit while it lives, so tests can show a refusal with small files.
class ScopedMaxWriteSize {
public:
    explicit ScopedMaxWriteSize(qint64 bytes);
    ~ScopedMaxWriteSize();
    ScopedMaxWriteSize(const ScopedMaxWriteSize&) = delete;
    ScopedMaxWriteSize& operator=(const ScopedMaxWriteSize&) = delete;

private:
    qint64 mPrevious;
};

// Writes a set file as its content is made: the content is compressed as it comes (gzip, level 6) into a
// temporary file beside the file named, which takes that file's place only once all of it is written and on the
// disk (Commit). Until then, and after any failure, the file named is exactly as it was, and the temporary file
// goes when the writer does. The file is never written in place: where no temporary file can be made beside it
// (a folder the user may not create files in, a full disk), nothing is written and IOException says why.
// A symbolic link is followed (the file it names is replaced, the link stays) only where the kernel follows one in
// a folder every user may write to (fs.protected_symlinks): a link the user owns, one the folder's owner made, or
// any link in a folder that is not both sticky and writable by all. Another user's link there, and a loop of
// links, are refused with IOException, and nothing is written.
class Writer {
public:
    // Makes the temporary file. Raises IOException when the file cannot be written.
    explicit Writer(const QString& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Appends content. Raises IOException when writing fails, and UnsupportedFormatException (naming the limit)
    // when the content would pass MaxWriteSize() in all; nothing of the file is then kept.
    void Write(QByteArrayView content);
    // Ends the stream and puts the file in place of the one named. Raises IOException when that fails.
    void Commit();
    // The content written so far.
    qint64 ContentSize() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Writes the text as UTF-8 through a Writer: the whole file or nothing.
void WriteSetFile(const QString& path, const QString& xml);

} // namespace SetFile
