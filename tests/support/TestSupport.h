#pragma once
// Fixtures shared by the tests.
#include <QString>
#include <QStringList>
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

// How long a test waits for something that is bound to happen (a reply, a process, a thread's outcome). A wait
// ends as soon as its event comes, so a long bound costs a passing test nothing, and a machine busy with other
// work (a sanitizer build, other builds and tests alongside) can be many times slower than an idle one. A case
// that waits for a time-out to fire may shorten that time-out, for itself only; no other case may depend on it.
constexpr int kPatienceMs = 30000;

// Runs the event loop until condition() holds, at most timeoutMs; returns the last value of condition().
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// Runs this test program again with the arguments, in a home folder of its own and with a D-Bus session address
// that leads nowhere (so no keyring answers), for at most timeoutMs; its standard output, trimmed (a null text
// when it did not finish in time).
QString runWithoutSession(const QString& home, const QStringList& arguments, int timeoutMs);
// The first file below folder (hidden ones too) that holds text; empty when none does.
QString fileHolding(const QString& folder, const QByteArray& text);

} // namespace TestSupport
