/*
 * Brings up two fake services, one over HTTPS and one over HTTP, then points the hosts at them;
 * stop() drops the overrides before destroying the services they name.
 */
#include "tests/support/NetTestBench.h"

#include "base/MachineSettings.h"

namespace TestSupport {

bool NetTestBench::start()
{
    if (!certs.make()) {
        mError = certs.errorText();
        return false;
    }
    certs.installTestCa();
    https = std::make_unique<FakeVendorService>(FakeVendorService::Transport::Https);
    https->setCertificate(certs.serverCertificate(), certs.serverKey());
    http = std::make_unique<FakeVendorService>(FakeVendorService::Transport::Http);
    if (!https->listen() || !http->listen()) {
        mError = QStringLiteral("the fake services could not listen on 127.0.0.1");
        return false;
    }
    // Reached only once both services listen, so a failed start() does not redirect the hosts.
    pointHostsAt(*https, http.get());
    return true;
}

void NetTestBench::stop()
{
    MachineSettings::clearOverrides();
    https.reset();
    http.reset();
}

void NetTestBench::reset()
{
    if (https)
        https->reset();
    if (http)
        http->reset();
}

} // namespace TestSupport
