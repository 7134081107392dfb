#pragma once
// A loopback port where nothing listens, for as long as the object lives: a connection to it is refused at once.
// A port found free and closed again may be taken by another program before the test uses it (a busy machine runs
// many test programs that open ports); this one stays bound, without listening, on 127.0.0.1 and, where the
// machine has it, on ::1, so "localhost" finds it closed under either address.
//
//   ClosedPort closed;
//   QVERIFY(closed.port() != 0);
//   MachineSettings::setOverride(u"WebServicesHost"_s, closed.hostAndPort());
#include <QString>

namespace TestSupport {

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // 0 when no port could be held.
    quint16 port() const { return mPort; }
    QString hostAndPort() const { return QStringLiteral("localhost:%1").arg(mPort); }

private:
    void release();

    int mV4 = -1;
    int mV6 = -1;
    quint16 mPort = 0;
};

} // namespace TestSupport
