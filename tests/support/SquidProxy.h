#pragma once
// A real squid on 127.0.0.1 with Basic authentication (basic_ncsa_auth over an apr1 password file, user names
// compared with their case), for the
// proxy tests. It forwards plain requests and tunnels CONNECT to any port from 1024 up; it resolves only loopback
// names. Starting takes a moment and stopping about two seconds, so a test program starts one in initTestCase and
// stops it in cleanupTestCase:
//
//   SquidProxy squid;
//   QVERIFY2(squid.start(u"proxyuser"_s, u"proxy pass"_s), qPrintable(squid.errorText()));
//   prefs.SetString(u"HTTPProxyAddress"_s, u"127.0.0.1"_s); prefs.SetInteger(u"HTTPProxyPort"_s, squid.port());
//   …
//   QVERIFY(squid.waitForLog("CONNECT localhost:", 3000));
//   QCOMPARE(squid.deniedCount(), 2);
//   squid.stop();
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace TestSupport {

class SquidProxy {
public:
    SquidProxy() = default;
    ~SquidProxy();
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;

    // A user name and password; both are written to squid's password file as UTF-8.
    using User = std::pair<QString, QString>;

    // Starts squid with one user; true once it accepts connections (bounded wait), else false with errorText().
    bool start(const QString& user, const QString& password, int readyTimeoutMs = 20000);
    // The same with several users.
    bool start(const QList<User>& users, int readyTimeoutMs = 20000);
    void stop();
    bool isRunning() const;
    quint16 port() const { return mPort; }
    QString errorText() const { return mError; }

    // The access log as it stands (squid writes a line when a request ends).
    QString accessLog() const;
    // Lines of the log that are refused challenges ("TCP_DENIED/407").
    int deniedCount() const;
    // Waits (bounded) until the log holds the text, for lines still being written.
    bool waitForLog(const QString& text, int timeoutMs) const;
    // Moves past the lines logged so far: accessLog() and deniedCount() then see only newer ones.
    void markLog();

private:
    bool writeFiles(const QList<User>& users);
    QString fullLog() const;

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<QProcess> mProcess;
    quint16 mPort = 0;
    qsizetype mLogMark = 0;
    QString mError;
};

} // namespace TestSupport
