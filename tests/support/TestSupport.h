#pragma once
// Fixtures shared by the tests.
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace TestSupport {

// Points the user preferences folder (XDG_CONFIG_HOME) at a fresh temporary folder for the lifetime of the object
// and restores the previous value afterwards.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    QString path() const { return mDir.path(); }
private:
    QTemporaryDir mDir;
    QByteArray mOld;
    bool mHadOld;
};

// The build tree (set by CTest for every test) and the source tree.
QString buildDir();
QString sourceDir();

// Runs the event loop until condition() holds, at most timeoutMs; returns the last value of condition().
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

} // namespace TestSupport
