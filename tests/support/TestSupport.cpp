/*
 * Helpers that isolate a test from the user's settings, find the build and source trees, wait
 * while events are handled, rerun the test program without a session bus, and search a folder for
 * text. They report failure through false or an empty text and leave the verdict to the calling
 * test.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace TestSupport {

// Whether the variable was set is kept apart from its value, since an unset and an empty variable
// both read as empty.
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
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // time-out of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Sleeping in an event loop lets timers, sockets and queued signals run, without which the
        // condition might never change.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QString runWithoutSession(const QString& home, const QStringList& arguments, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(home));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(timeoutMs)) {
        // The second wait collects the killed child before its QProcess is destroyed.
        child.kill();
        child.waitForFinished(5000);
        return QString();
    }
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

QString fileHolding(const QString& folder, const QByteArray& text)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly) || file.readAll().contains(text))
            return file.fileName();
    }
    return QString();
}

} // namespace TestSupport
