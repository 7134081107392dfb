#pragma once
// Files in folders that other users and programs may write to: the maker's shared folder, where the standards
// database, its journal and the machine key file live, and the folders a set file is exported to. Anyone can plant
// something there under the name the program will use: a named pipe (open() waits for a writer, for ever), a
// device (never ends), a socket, a folder, or a link aimed at one of the user's own files.
//
// Open() is the one way such a file is opened, by the program and by SQLite on its behalf (the store hands it to
// SQLite's unix layer as its "open" system call, so the database, its journal and every file SQLite makes beside
// it go through it too). It never waits (O_NONBLOCK), never follows a link in the last part of the name
// (O_NOFOLLOW), and keeps the descriptor only when fstat finds a regular file on it, so nothing planted between a
// look and the open gets through; O_NONBLOCK is cleared before the descriptor is handed back. Anything else fails
// with errno set (ELOOP for a link, EISDIR for a folder, EINVAL for the rest), and the calling thread's last
// refusal names the file and says what it is, for the caller's message.
//
// WritePlace finds where a file the user named is to be written, following a link only where the kernel's own
// rule for such folders (fs.protected_symlinks) would: a link the user owns, a link the owner of its folder made,
// or any link in a folder that is not both sticky and writable by all. Another user's link there, and a loop of
// links, are refused. The folder is held open, so the name found is written in that folder and no other.
//
//   const int fd = SharedFolderFile::Open(path, O_RDONLY);
//   if (fd < 0) { if (auto refused = SharedFolderFile::TakeRefusal()) tell(refused->path, refused->kind); … }
#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace SharedFolderFile {

// What stands where a regular file was expected.
enum class Kind { Link, NamedPipe, Socket, Device, Folder };

struct Refusal {
    QString path;
    Kind kind = Kind::Link;
};

// open(2) of a regular file that is not a link, never blocking; -1 with errno otherwise (see above). O_CLOEXEC and
// O_NOCTTY are always added.
int Open(const char* path, int flags, mode_t mode = 0);
int Open(const QString& path, int flags, mode_t mode = 0);

// What stands at the path when it is not a regular file (a link is not followed); nothing when there is a regular
// file or nothing at all.
std::optional<Kind> NotARegularFile(const QString& path);
// What a file of this mode (st_mode) is when it is not a regular file; nothing for a regular file.
std::optional<Kind> KindOf(mode_t mode);

// The last refusal of Open() on this thread, cleared as it is taken.
std::optional<Refusal> TakeRefusal();
// Forgets it, so that what the next call takes is its own.
void ClearRefusal();

// In words, for messages in English ("a named pipe").
QString KindText(Kind kind);

class WritePlace {
public:
    enum class Problem {
        None,
        ForeignLink, // Link() is another user's link in a folder every user may write to
        LinkLoop,    // more links than the kernel follows, one after the other
        Error        // Error() is the errno of the lookup that failed
    };

    explicit WritePlace(const QString& path);
    ~WritePlace();
    WritePlace(const WritePlace&) = delete;
    WritePlace& operator=(const WritePlace&) = delete;

    Problem problem() const { return mProblem; }
    QString Link() const { return mLink; }
    int Error() const { return mError; }
    // The folder the file is in or goes into (a descriptor for the *at() calls, kept open while this lives), and
    // its name there; the file may not exist yet.
    int Folder() const { return mFolder; }
    const QByteArray& Name() const { return mName; }
    // The file's path as found, without links.
    QString Path() const;

private:
    int mFolder = -1;
    QByteArray mFolderPath;
    QByteArray mName;
    Problem mProblem = Problem::None;
    QString mLink;
    int mError = 0;
};

} // namespace SharedFolderFile
