#pragma once
// What another user or program may leave in a folder every user can write to, where the program expects a file of
// its own: a named pipe, a device (root only) or a socket. PipeReleaser frees a call that the old behaviour would
// hold for ever on such a pipe: once it sees a thread of this process asleep on the pipe it plays the missing other
// side (a writer for a blocked reader, a reader for a blocked writer) until the call returns, and says that it had
// to. Header-only.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

enum class Planted { Pipe, Device, Socket };

inline const char* plantedName(Planted what)
{
    switch (what) {
    case Planted::Pipe: return "a named pipe";
    case Planted::Device: return "a device";
    case Planted::Socket: return "a socket";
    }
    return "";
}

// Whether this process can plant it: a device node needs root.
inline bool canPlant(Planted what) { return what != Planted::Device || ::geteuid() == 0; }

// Plants it at path, open to every user as another user's would be. False when that failed.
inline bool plant(Planted what, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    switch (what) {
    case Planted::Pipe: return ::mkfifo(native.constData(), 0666) == 0 && ::chmod(native.constData(), 0666) == 0;
    // The zero device: every read succeeds and never ends.
    case Planted::Device: return ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    case Planted::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(native.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket file stays, with no one listening
        return bound;
    }
    }
    return false;
}

// True while the path holds the kind planted there (not replaced by a file, not removed).
inline bool stillPlanted(Planted what, const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    switch (what) {
    case Planted::Pipe: return S_ISFIFO(st.st_mode);
    case Planted::Device: return S_ISCHR(st.st_mode);
    case Planted::Socket: return S_ISSOCK(st.st_mode);
    }
    return false;
}

// Lives around a call that may block on the pipe at path. It looks every 20 ms whether another thread of this
// process sleeps in the kernel waiting for the pipe's other side (opening it, or reading or writing it), as
// /proc/self/task/*/wchan tells; when it does, it opens the other end now and then (without blocking itself) until
// the call has returned, and released() then tells that the call had waited. How fast the machine is does not
// matter: a call that opens without blocking is never seen asleep there, however long it takes. Only where the
// kernel does not tell does it fall back on time, past kPatienceMs.
class PipeReleaser {
public:
    explicit PipeReleaser(const QString& path)
        : mPath(QFile::encodeName(path)), mThread([this] {
              const auto start = std::chrono::steady_clock::now();
              std::unique_lock<std::mutex> lock(mMutex);
              while (!mFinished) {
                  mDone.wait_for(lock, std::chrono::milliseconds(20), [this] { return mFinished; });
                  if (mFinished)
                      break;
                  lock.unlock();
                  const Sleeper seen = sleeperOnPipe();
                  const bool release = seen == Sleeper::Yes
                                       || (seen == Sleeper::Untold
                                           && std::chrono::steady_clock::now() - start
                                                  > std::chrono::milliseconds(kPatienceMs));
                  if (release)
                      playOtherSide();
                  lock.lock();
                  mReleased = mReleased || release;
              }
          })
    {
    }
    ~PipeReleaser() { finish(); }
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

    // The call has returned; true when it had to be released.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mFinished = true;
        }
        mDone.notify_all();
        if (mThread.joinable())
            mThread.join();
        return mReleased;
    }

private:
    enum class Sleeper { No, Yes, Untold };

    // Whether a thread of this process other than the releaser's is asleep on the pipe: in the kernel's wait for a
    // FIFO's other side to open (no other FIFO is opened during a call), or in a read or write of a descriptor that
    // names the pipe's path. Untold when the kernel hides where a sleeping thread sleeps.
    Sleeper sleeperOnPipe() const
    {
        const QString own = QString::number(::gettid());
        const QString tasks = QStringLiteral("/proc/self/task");
        bool hidden = false;
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (tid == own)
                continue;
            QFile wchanFile(tasks + u'/' + tid + QStringLiteral("/wchan"));
            const QByteArray wchan = wchanFile.open(QIODevice::ReadOnly) ? wchanFile.readAll().trimmed() : "";
            if (wchan.isEmpty() || wchan == "0") {
                // A running thread has no place it sleeps; a sleeping one without it is hidden from us.
                QFile statFile(tasks + u'/' + tid + QStringLiteral("/stat"));
                const QByteArray stat = statFile.open(QIODevice::ReadOnly) ? statFile.readAll() : "";
                const qsizetype afterName = stat.lastIndexOf(')');
                if (afterName >= 0 && stat.size() > afterName + 2 && stat[afterName + 2] == 'S')
                    hidden = true;
                continue;
            }
            if (wchan == "wait_for_partner" || wchan == "fifo_open")
                return Sleeper::Yes;
            if (!wchan.contains("pipe_"))
                continue;
            // The first argument of the system call it sleeps in is the descriptor read or written.
            QFile syscallFile(tasks + u'/' + tid + QStringLiteral("/syscall"));
            if (!syscallFile.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> fields = syscallFile.readAll().split(' ');
            if (fields.size() < 2)
                continue;
            bool ok = false;
            const qulonglong fd = fields[1].toULongLong(&ok, 16);
            char target[4096];
            const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
            const ssize_t length = ok ? ::readlink(link.constData(), target, sizeof target) : -1;
            if (length > 0 && QByteArray(target, length) == mPath)
                return Sleeper::Yes;
        }
        return hidden ? Sleeper::Untold : Sleeper::No;
    }

    void playOtherSide()
    {
        // A writer for a reader held in open(): it sees the end of the pipe once this end closes.
        const int writer = ::open(mPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        // A reader for a writer held by a full pipe.
        const int reader = ::open(mPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) {
            char buffer[65536];
            while (::read(reader, buffer, sizeof buffer) > 0) {
            }
            ::close(reader);
        }
    }

    QByteArray mPath;
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mFinished = false;
    bool mReleased = false;
    std::thread mThread; // last: starts once the members it uses exist
};

} // namespace TestSupport
