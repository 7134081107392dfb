#pragma once
// Fixtures shared by the tests.
#include <QString>
#include <QTemporaryDir>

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

} // namespace TestSupport
