#include "tests/support/ClosedPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {
namespace {

// A TCP socket bound to the address and port (0: any free one), never listening; -1 when it cannot be bound.
int bindOnly(int family, quint16 port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        const int only = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

quint16 boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

} // namespace

ClosedPort::ClosedPort()
{
    // The same number on ::1 may be someone else's: then another number is tried.
    for (int attempt = 0; attempt < 20 && mPort == 0; ++attempt) {
        mV4 = bindOnly(AF_INET, 0);
        if (mV4 < 0)
            return;
        const quint16 port = boundPort(mV4);
        mV6 = port != 0 ? bindOnly(AF_INET6, port) : -1;
        if (port != 0 && (mV6 >= 0 || errno != EADDRINUSE)) {
            mPort = port; // ::1 held too, or the machine has no IPv6 loopback
            return;
        }
        release();
    }
}

ClosedPort::~ClosedPort() { release(); }

void ClosedPort::release()
{
    if (mV4 >= 0)
        ::close(mV4);
    if (mV6 >= 0)
        ::close(mV6);
    mV4 = -1;
    mV6 = -1;
}

} // namespace TestSupport
