#include "tests/support/SquidProxy.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <unistd.h>

namespace TestSupport {
namespace {

// The requests the fixture sends squid itself carry this in their address; their log lines are not shown.
constexpr char kMarker[] = "tessaline-squid-marker";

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
    const QString config = QStringLiteral("http_port 127.0.0.1:%1\n"
                                          "pid_filename %2/squid.pid\n"
                                          "cache_log %2/cache.log\n"
                                          "access_log stdio:%2/access.log\n"
                                          "coredump_dir %2\n"
                                          "cache deny all\n"
                                          "pinger_enable off\n"
                                          "netdb_filename none\n"
                                          "dns_nameservers 127.0.0.1\n"
                                          "shutdown_lifetime 0 seconds\n"
                                          "visible_hostname %3\n"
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
                               .arg(dir, serviceName());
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
    // The port is found free and then given to squid. On a busy machine another program may take it in between:
    // squid then ends at once ("Address already in use"), and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(users, readyTimeoutMs))
            return true;
        if (!mError.contains(QLatin1String("Address already in use")))
            return false;
    }
    return false;
}

bool SquidProxy::startOnce(const QList<User>& users, int readyTimeoutMs)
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
    mProcess->start(QStringLiteral("squid"), {QStringLiteral("-N"), QStringLiteral("-n"), serviceName(),
                                              QStringLiteral("-f"), mDir->filePath(QStringLiteral("squid.conf"))});
    if (!mProcess->waitForStarted(readyTimeoutMs))
        return mError = QStringLiteral("squid did not start: %1").arg(mProcess->errorString()), false;
    // Ready once this squid answers on the port: whatever else may have taken the port meanwhile does not name
    // this squid in its reply.
    QDeadlineTimer deadline(readyTimeoutMs);
    while (!deadline.hasExpired()) {
        if (mProcess->state() != QProcess::Running) {
            mProcess->waitForFinished(1000);
            QFile cacheLog(mDir->filePath(QStringLiteral("cache.log")));
            mError =
                QStringLiteral("squid ended: %1\n%2")
                    .arg(QString::fromLocal8Bit(mProcess->readAll()),
                         cacheLog.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cacheLog.readAll()) : QString());
            return false;
        }
        if (askSquid(QStringLiteral("ready"), 1000))
            return true;
        QThread::msleep(50);
    }
    mError = QStringLiteral("squid did not answer within %1 ms").arg(readyTimeoutMs);
    stop();
    return false;
}

QString SquidProxy::serviceName() const
{
    // Letters and digits only, as squid wants for a service name.
    return QStringLiteral("tessalinetest%1p%2").arg(mPort).arg(QCoreApplication::applicationPid());
}

bool SquidProxy::askSquid(const QString& what, int timeoutMs)
{
    // A request squid refuses (it has no credentials) and logs with its marker; no service is ever asked.
    const QByteArray target =
        QStringLiteral("http://127.0.0.1:9/%1-%2-%3").arg(QLatin1String(kMarker), what).arg(++mMarkers).toLatin1();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, mPort);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:9\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    const QDeadlineTimer deadline(timeoutMs);
    while (!reply.contains("\r\n\r\n") && !deadline.hasExpired()) {
        const bool more = socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        reply += socket.readAll();
        if (!more)
            break;
    }
    // Only this squid names itself so: "Via: 1.1 <its visible host name> (squid/…)".
    if (!reply.contains("Via: 1.1 " + serviceName().toLatin1() + " (squid/"))
        return false;
    mLastMarker = target;
    return true;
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

QString SquidProxy::accessLog() const
{
    // Without the lines of the test's own markers.
    QStringList lines = fullLog().mid(mLogMark).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.contains(QLatin1String(kMarker)); });
    return lines.join(QLatin1Char('\n'));
}

bool SquidProxy::settleLog(int timeoutMs)
{
    if (!askSquid(QStringLiteral("settle"), timeoutMs))
        return false;
    const QString marker = QString::fromLatin1(mLastMarker) + QLatin1Char(' ');
    return waitUntil([&] { return fullLog().contains(marker); }, timeoutMs);
}

bool SquidProxy::markLog()
{
    const bool settled = settleLog();
    mLogMark = fullLog().size();
    return settled;
}

int SquidProxy::deniedCount() const { return int(accessLog().count(QLatin1String("TCP_DENIED/407"))); }

bool SquidProxy::waitForLog(const QString& text, int timeoutMs) const
{
    return waitUntil([&] { return accessLog().contains(text); }, timeoutMs);
}

} // namespace TestSupport
