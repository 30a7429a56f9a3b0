#pragma once
// The gateway address and ports every network command takes.
#include "cli/registry.hpp"

#include <cstdint>
#include <string>

namespace vesk::cli {

struct TNetOptions : TPorts {
    std::string host;
};

inline void AddNetOptions(CLI::App* sub, TNetOptions& o) {
    sub->add_option("--host", o.host, "Gateway IPv4 address")->required();
    AddPortOptions(sub, o);
    AddCatalogueOption(sub);
}

inline uint16_t Port(int p) {
    return static_cast<uint16_t>(p);
}

} // namespace vesk::cli
