#pragma once
// Whether the machine is connected to a network, as the system tells it. Qt may have no reachability backend here;
// a presence it cannot tell ("unknown", or no backend at all) counts as connected, so a missing backend never
// blocks a request.
//
// The system's answer is followed on the event loop's thread (Watch), where Qt's backend lives and tells of
// changes; IsConnected may then be asked from any thread (the update check asks from its own).
#include <functional>

namespace ModNetworkPresence {

// Starts following the system's network state, once. On the event loop's thread it starts at once; from another
// thread it is passed there, and until it has started the presence is unknown.
void Watch();

// False only when the system says there is no network connection.
bool IsConnected();

// Test seam: the answer of IsConnected, from any thread, until reset with an empty function.
void setOverrideForTesting(std::function<bool()> isConnected);

} // namespace ModNetworkPresence
