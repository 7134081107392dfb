#pragma once
// A named system-wide mutex: flock on <lock dir>/<name>.lock. Children never inherit the lock (O_CLOEXEC) and
// a holder that dies frees it.
#include <QString>

class NamedMutex {
public:
    explicit NamedMutex(const QString& name);
    ~NamedMutex(); // releases the lock if held
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool tryLock();   // true when this object now holds the mutex
    void release();
    bool isHeld() const; // held by this object
    QString name() const { return mName; }

    // Default /run/lock when writable, else the temporary folder. Tests point it at a folder of their own.
    static QString lockDirectory();
    static void setLockDirectory(const QString& folder); // empty restores the default

private:
    QString mName;
    int mFd = -1;
};
