#include "net/ModNetworkPresence.h"

#include <QNetworkInformation>

namespace {
std::function<bool()>& overrideFunction()
{
    static std::function<bool()> f;
    return f;
}
} // namespace

namespace ModNetworkPresence {

bool IsConnected()
{
    if (overrideFunction())
        return overrideFunction()();
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return true;
    const QNetworkInformation::Reachability reachability = info->reachability();
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void setOverrideForTesting(std::function<bool()> isConnected) { overrideFunction() = std::move(isConnected); }

} // namespace ModNetworkPresence
