#pragma once
// Opening a file the user picked, without being held up by what it turns out to be. Only a regular file is
// opened: a named pipe blocks open() until some writer comes, and a device such as /dev/zero never ends. The type
// is checked by name before the open, and again on the opened descriptor (the name may have been given to
// something else in between), and the open itself never waits (O_NONBLOCK). Links are followed: the user chose
// the name, in a folder of their own. (Files in folders that every user may write take platform routines that
// refuse links.)
//
//   QFile file;
//   switch (RegularFile::Open(path, kMaxBytes, file)) { case RegularFile::Status::Ok: … file.read(…) … }
#include <QByteArray>
#include <QFile>
#include <QString>

namespace RegularFile {

enum class Status {
    Ok,
    Unreadable, // missing, no permission, or a read failed
    NotRegular, // a directory, named pipe, socket or device
    TooLarge    // more than the caller's limit
};

// True when the name leads to a regular file now (for choosers; the open checks again).
bool IsRegularFile(const QString& path);

// A descriptor open for reading on the regular file the name leads to, in blocking mode once open; -1 otherwise,
// with errno set (EISDIR for a folder, EINVAL for a named pipe, socket or device). For readers that need the
// descriptor itself (zlib).
int OpenDescriptor(const QString& path);

// Opens the file for reading when it is a regular file of at most maxBytes; file is then open (reads block as
// usual for a regular file) and its size() is the size at the open.
Status Open(const QString& path, qint64 maxBytes, QFile& file);

// The whole of a file opened already, when it holds at most maxBytes: the size on its descriptor is checked first,
// and never more than one byte past maxBytes is read, so a file that grew since its size was checked is TooLarge.
Status ReadWhole(QFile& file, qint64 maxBytes, QByteArray& bytes);

// The whole file, read through Open; a file that grew past maxBytes since it was opened is TooLarge too.
Status ReadAll(const QString& path, qint64 maxBytes, QByteArray& bytes);

} // namespace RegularFile
