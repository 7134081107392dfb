#pragma once
// The custom standards set file (.kvcs): one gzip stream (RFC 1952) whose content is the set's XML in UTF-8.
//
// Failures are raised in the kinds the file error dialog sorts:
//   IOException                 the file could not be opened, read or written (errno as the error number);
//   UnsupportedFormatException  not a gzip stream, a damaged or cut-off stream, or content over the size limit.
// An empty file reads as empty content, which the XML reader then refuses as a malformed document.
#include <QByteArray>
#include <QString>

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

// Writes the text as UTF-8 in one gzip stream (compression level 6), replacing the file only when the whole
// stream has been written.
void WriteSetFile(const QString& path, const QString& xml);

} // namespace SetFile
