/*
 * Supplies the installation's keys, the crash count and fixed proxy values. The first request for
 * a key loads both: the machine key is read from the shared folder, or generated and written there
 * when no file exists, and then the user key is taken from its preference file. A failure with the
 * machine key ends the loading before the user key is reached. The keys live in variables guarded
 * by one mutex, while the crash count has a mutex and a preference store of its own.
 */
#include "shell/ModInstallationKey.h"

#include "platform/ModIdentity.h"
#include "platform/RuntimeException.h"
#include "platform/SharedFolderFile.h"
#include "platform/SystemInfo.h"
#include "prefs/XMLPreferences.h"
#include "base/Exceptions.h"
#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"
#include "base/ModFS.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ModInstallationKey {
namespace {

// Recursive because ensureLoaded() holds it while LoadInstallationKeys() locks it again; a plain
// mutex would deadlock there.
std::recursive_mutex gMutex;
// Set after a failed load too, so the getters do not try again. A direct call of
// LoadInstallationKeys() loads again whatever this says.
bool mLoaded = false;
QString mMachineKey;
QString mUserKey;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }
    // Gives up ownership: the member becomes -1, so the destructor does not close the descriptor a
    // second time.
    int release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd;
};

[[noreturn]] void raise(const QString& what, const QByteArray& path, int error)
{
    throw IOException(QStringLiteral("%1 \"%2\": %3")
                          .arg(what, QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error))),
                      error);
}

// The shared folder is writable by every user: the key is read only from a regular file reached without
// following a link (SharedFolderFile::Open), and only as much of it as a key can be.
QString readMachineKey(const QByteArray& path)
{
    Fd fd(SharedFolderFile::Open(path.constData(), O_RDONLY));
    if (fd.get() < 0) {
        // The refusal is asked for first because it can say what stands at the path. Only without
        // one does errno explain the failure.
        if (const std::optional<SharedFolderFile::Refusal> refused = SharedFolderFile::TakeRefusal())
            throw IOException(QStringLiteral("The machine key file \"%1\" is %2, not a regular file.")
                                  .arg(refused->path, SharedFolderFile::KindText(refused->kind)));
        raise(QStringLiteral("Cannot open the machine key file"), path, errno);
    }
    // Examines the open descriptor rather than the path, so the size belongs to the very file that
    // is read, even if the name is given to another file meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        raise(QStringLiteral("Cannot examine the machine key file"), path, errno);
    // Checked before the buffer is allocated: 1024 bytes are accepted, 1025 are refused.
    if (st.st_size > kMaxMachineKeyFileSize)
        throw IOException(QStringLiteral("The machine key file \"%1\" is too large.").arg(QFile::decodeName(path)));
    QByteArray content(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // read() may deliver less than asked for, so it is repeated until the size seen by fstat is
    // reached. A call interrupted by a signal is simply made again.
    while (done < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + done, static_cast<size_t>(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise(QStringLiteral("Cannot read the machine key file"), path, errno);
        if (n == 0)
            break;
        done += n;
    }
    // When the file shrank after fstat, reading ends early; this cuts off the part of the buffer
    // that was never filled.
    content.truncate(done);
    return QString::fromLatin1(content);
}

// Creates the file, never over an existing one or through a link. False when another process made it first.
bool createMachineKeyFile(const QByteArray& path, const QString& key)
{
    // O_EXCL makes the creation fail when the name exists, so of two processes starting together
    // only one writes a key. The umask can take rights away from 0666, which is why
    // loadMachineKey() widens them afterwards.
    Fd fd(SharedFolderFile::Open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (fd.get() < 0) {
        // Made meanwhile, or something else put there: read as an existing file, which refuses the latter.
        if (errno == EEXIST || SharedFolderFile::TakeRefusal())
            return false;
        raise(QStringLiteral("Cannot create the machine key file"), path, errno);
    }
    const QByteArray bytes = key.toLatin1();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            raise(QStringLiteral("Cannot write the machine key file"), path, errno);
        done += n;
    }
    // Some file systems report a failed write only on close, so its result counts. Releasing first
    // keeps the destructor from closing the same number again.
    if (::close(fd.release()) != 0)
        raise(QStringLiteral("Cannot write the machine key file"), path, errno);
    return true;
}

void loadMachineKey(const QString& folder)
{
    const QString file = QDir(folder).filePath(QLatin1String(kMachineKeyFileName));
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    // lstat looks at a link itself and not at its target, so even a link that leads nowhere counts
    // as present and goes to readMachineKey() instead of being taken for a missing file.
    if (::lstat(path.constData(), &st) == 0) {
        mMachineKey = readMachineKey(path);
        return;
    }
    mMachineKey = ModIdentity::GenerateGUID();
    if (!createMachineKeyFile(path, mMachineKey)) {
        // Another user's first run made it a moment ago: theirs is the machine's key.
        mMachineKey = readMachineKey(path);
        return;
    }
    ModFS::SetFullPrivelegesForAllUsers(file);
}

void loadUserKey()
{
    XMLPreferences prefs(QStringLiteral("UserKey"), false, true, false);
    // A new GUID is generated on every call but serves only as the default. Writing the result
    // back makes a first run's key permanent and leaves an existing key as it is.
    mUserKey = prefs.GetString(QStringLiteral("UserKey"), ModIdentity::GenerateGUID());
    prefs.SetString(QStringLiteral("UserKey"), mUserKey);
    prefs.Save();
}

void ensureLoaded()
{
    // Held over both the test and the load, so a second thread waits for the first one's result
    // instead of loading again.
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (!mLoaded)
        LoadInstallationKeys();
}

} // namespace

void LoadInstallationKeys()
{
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("ModInstallationKey.LoadInstallationKeys entered"));
    try {
        const QString folder = ModFS::GetKVTSharedDocsFolder();
        if (folder.isEmpty())
            throw FileHandlingException(QStringLiteral("No shared folder."));
        loadMachineKey(folder);
        loadUserKey();
    } catch (const RuntimeException& e) {
        // Not shown (the keys only go with the web services' requests), but named where support looks.
        ModDebugLog::DebugMessage(QStringLiteral("The installation keys were not loaded: %1").arg(e.Message()), 1);
    } catch (const std::exception&) {
    }
    mLoaded = true;
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("ModInstallationKey.LoadInstallationKeys exited"));
}

QString MachineKey()
{
    ensureLoaded();
    // Taken again for the copy, because the lock in ensureLoaded() has ended and another thread
    // may be loading or resetting.
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    return mMachineKey;
}

QString UserKey()
{
    ensureLoaded();
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    return mUserKey;
}

QString OSPlatform()
{
    ensureLoaded();
    const QString version = SystemInfo::osVersionText();
    return version.isEmpty() ? SystemInfo::osName() : SystemInfo::osName() + QLatin1Char(' ') + version;
}

void ResetForTesting()
{
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    mLoaded = false;
    mMachineKey.clear();
    mUserKey.clear();
}

} // namespace ModInstallationKey

namespace ModCrashCount {
namespace {
std::mutex gMutex;
std::unique_ptr<XMLPreferences> mCrashCount;
} // namespace

qint32 GetCrashCount(bool reset)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!mCrashCount)
        mCrashCount = std::make_unique<XMLPreferences>(QStringLiteral("CrashCount"), false, true, false);
    // Read before the reset, so a stored 3 with reset true returns 3 and leaves 0 behind. The
    // store object is kept for later calls.
    const qint32 count = mCrashCount->GetInteger(QStringLiteral("CrashCount"), 0);
    if (reset) {
        mCrashCount->SetInteger(QStringLiteral("CrashCount"), 0);
        mCrashCount->Save();
    }
    return count;
}

void ResetForTesting()
{
    std::lock_guard<std::mutex> lock(gMutex);
    mCrashCount.reset();
}

} // namespace ModCrashCount

namespace ModDeploymentPreferences {
QString ProxyServer() { return {}; }
qint32 ProxyPort() { return 0; }
QString ProxyUsername() { return {}; }
QString ProxyPassword() { return {}; }
} // namespace ModDeploymentPreferences
