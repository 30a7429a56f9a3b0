#pragma once
// The host drop-down every online tool starts with: the gateways offered and the one
// chosen (typed or picked).
#include "common/strings.hpp"

#include <string>

namespace vesk {

struct THostChoice {
    TStrings hostItems;
    std::string hostAddress;

    // Offers hosts. keepTyped keeps an address already there (the project's own list,
    // refilled on every show); otherwise, as after a search, the first host found is chosen.
    void TakeHosts(TStrings hosts, bool keepTyped) {
        hostItems = std::move(hosts);
        if (hostItems.empty() || (keepTyped && !hostAddress.empty())) return;
        hostAddress = hostItems.front();
    }
};

} // namespace vesk
