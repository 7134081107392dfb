#include "tests/support/SquidProxy.h"

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <unistd.h>

namespace TestSupport {
namespace {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
        && file.setPermissions(permissions);
}

} // namespace

SquidProxy::~SquidProxy() { stop(); }

bool SquidProxy::writeFiles(const QList<User>& users)
{
    // One "name:apr1-hash" line per user; the hash is of the password's UTF-8 bytes (the program's arguments
    // are passed as UTF-8).
    QByteArray passwd;
    for (const auto& [user, password] : users) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-apr1"), password});
        if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0) {
            mError = QStringLiteral("openssl passwd failed");
            openssl.kill();
            openssl.waitForFinished(1000);
            return false;
        }
        passwd += user.toUtf8() + ':' + openssl.readAllStandardOutput().trimmed() + '\n';
    }
    // Started as root, squid runs as the user "proxy": it must read the password file and write its logs here.
    const bool root = ::geteuid() == 0;
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | (root ? (QFileDevice::ReadGroup | QFileDevice::ReadOther) : QFileDevice::Permissions());
    const QString dir = mDir->path();
    if (root && !QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)))
        return mError = QStringLiteral("cannot open up %1").arg(dir), false;
    const QString config = QStringLiteral(
        "http_port 127.0.0.1:%1\n"
        "visible_hostname localhost\n"
        "pid_filename %2/squid.pid\n"
        "cache_log %2/cache.log\n"
        "access_log stdio:%2/access.log\n"
        "coredump_dir %2\n"
        "cache deny all\n"
        "pinger_enable off\n"
        "netdb_filename none\n"
        "dns_nameservers 127.0.0.1\n"
        "shutdown_lifetime 0 seconds\n"
        "auth_param basic program /usr/lib/squid/basic_ncsa_auth %2/passwd\n"
        "auth_param basic realm Tessaline test proxy\n"
        "auth_param basic children 2\n"
        "auth_param basic casesensitive on\n"
        "acl authenticated proxy_auth REQUIRED\n"
        "acl SSL_ports port 1024-65535\n"
        "acl CONNECT method CONNECT\n"
        "http_access deny CONNECT !SSL_ports\n"
        "http_access allow authenticated\n"
        "http_access deny all\n")
                               .arg(mPort)
                               .arg(dir);
    if (!writeFile(dir + QStringLiteral("/passwd"), passwd, readable)
        || !writeFile(dir + QStringLiteral("/squid.conf"), config.toUtf8(), readable))
        return mError = QStringLiteral("cannot write squid's files in %1").arg(dir), false;
    return true;
}

bool SquidProxy::start(const QString& user, const QString& password, int readyTimeoutMs)
{
    return start(QList<User>{{user, password}}, readyTimeoutMs);
}

bool SquidProxy::start(const QList<User>& users, int readyTimeoutMs)
{
    stop();
    mError.clear();
    mLogMark = 0;
    mDir = std::make_unique<QTemporaryDir>();
    mPort = freeLoopbackPort();
    if (!mDir->isValid() || mPort == 0)
        return mError = QStringLiteral("no folder or no free port for squid"), false;
    if (!writeFiles(users))
        return false;
    mProcess = std::make_unique<QProcess>();
    mProcess->setProcessChannelMode(QProcess::MergedChannels);
    // Its own service name: other squids on the machine (other test programs) keep theirs.
    mProcess->start(QStringLiteral("squid"),
                    {QStringLiteral("-N"), QStringLiteral("-n"), QStringLiteral("tessalinetest%1").arg(mPort),
                     QStringLiteral("-f"), mDir->filePath(QStringLiteral("squid.conf"))});
    if (!mProcess->waitForStarted(5000))
        return mError = QStringLiteral("squid did not start: %1").arg(mProcess->errorString()), false;
    QDeadlineTimer deadline(readyTimeoutMs);
    while (!deadline.hasExpired()) {
        if (mProcess->state() != QProcess::Running) {
            mError = QStringLiteral("squid ended: %1\n%2")
                         .arg(QString::fromLocal8Bit(mProcess->readAll()), fullLog());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, mPort);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    mError = QStringLiteral("squid did not accept connections within %1 ms").arg(readyTimeoutMs);
    stop();
    return false;
}

void SquidProxy::stop()
{
    if (mProcess && mProcess->state() != QProcess::NotRunning) {
        mProcess->terminate();
        if (!mProcess->waitForFinished(10000)) {
            mProcess->kill();
            mProcess->waitForFinished(5000);
        }
    }
    mProcess.reset();
}

bool SquidProxy::isRunning() const { return mProcess && mProcess->state() == QProcess::Running; }

QString SquidProxy::fullLog() const
{
    if (!mDir)
        return {};
    QFile log(mDir->filePath(QStringLiteral("access.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString SquidProxy::accessLog() const { return fullLog().mid(mLogMark); }

void SquidProxy::markLog() { mLogMark = fullLog().size(); }

int SquidProxy::deniedCount() const { return int(accessLog().count(QLatin1String("TCP_DENIED/407"))); }

bool SquidProxy::waitForLog(const QString& text, int timeoutMs) const
{
    return waitUntil([&] { return accessLog().contains(text); }, timeoutMs);
}

} // namespace TestSupport
