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
//   QVERIFY(squid.waitForLog("CONNECT localhost:", kPatienceMs));
//   QVERIFY(squid.settleLog());
//   QCOMPARE(squid.deniedCount(), 2);
//   squid.stop();
#include "tests/support/TestSupport.h"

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

    // Starts squid with one user; true once it answers on its port (bounded wait), else false with errorText().
    bool start(const QString& user, const QString& password, int readyTimeoutMs = kPatienceMs);
    // The same with several users.
    bool start(const QList<User>& users, int readyTimeoutMs = kPatienceMs);
    void stop();
    bool isRunning() const;
    quint16 port() const { return mPort; }
    QString errorText() const { return mError; }

    // The access log as it stands (squid writes a line when a request ends, a tunnel's when it closes: a client
    // may have its reply before the line is there). The fixture's own requests are left out.
    QString accessLog() const;
    // Lines of the log that are refused challenges ("TCP_DENIED/407").
    int deniedCount() const;
    // Waits (bounded) until the log holds the text, for lines still being written.
    bool waitForLog(const QString& text, int timeoutMs) const;
    // Waits (bounded) until squid has logged the requests that ended before the call: sends a request of its own
    // and waits for its line, which squid writes after theirs. Count lines after this, not straight after a reply.
    bool settleLog(int timeoutMs = kPatienceMs);
    // Settles the log, then moves past the lines logged so far: accessLog() and deniedCount() then see only newer
    // ones. False when the log did not settle.
    bool markLog();

private:
    bool startOnce(const QList<User>& users, int readyTimeoutMs);
    bool writeFiles(const QList<User>& users);
    // squid's visible host name and service name: its port and this process, so unique on the machine.
    QString serviceName() const;
    // Sends squid a request it refuses and logs, and waits (bounded) for the reply; true when this squid answered.
    bool askSquid(const QString& what, int timeoutMs);
    QString fullLog() const;

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<QProcess> mProcess;
    quint16 mPort = 0;
    qsizetype mLogMark = 0;
    int mMarkers = 0;
    QByteArray mLastMarker; // the address of the last request askSquid had answered
    QString mError;
};

} // namespace TestSupport
