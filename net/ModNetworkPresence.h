#pragma once
// Whether the machine is connected to a network. Qt may have no reachability backend here; a presence it cannot
// tell ("unknown", or no backend at all) counts as connected, so a missing backend never blocks a request.
#include <functional>

namespace ModNetworkPresence {

bool IsConnected();

// Test seam: the answer of IsConnected until reset with an empty function.
void setOverrideForTesting(std::function<bool()> isConnected);

} // namespace ModNetworkPresence
