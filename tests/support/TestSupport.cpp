#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QDir>

namespace TestSupport {

ScopedConfigHome::ScopedConfigHome()
    : mOld(qgetenv("XDG_CONFIG_HOME")), mHadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(mDir.path()));
}

ScopedConfigHome::~ScopedConfigHome()
{
    if (mHadOld)
        qputenv("XDG_CONFIG_HOME", mOld);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString buildDir()
{
    const QString fromEnv = qEnvironmentVariable("TESSALINE_BUILD_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Test programs live in <build>/bin.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(".."));
}

QString sourceDir() { return qEnvironmentVariable("TESSALINE_SOURCE_DIR"); }

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace TestSupport
