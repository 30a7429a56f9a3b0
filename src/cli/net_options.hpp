#pragma once
// The gateway address and ports every network command takes.
#include "cli/registry.hpp"

#include <cstdint>
#include <string>

namespace vesk::cli {

struct TNetOptions {
    std::string host;
    int cmdPort = 5000;
    int filePort = 6001;
    int udpPort = 6002;
};

inline void AddNetOptions(CLI::App* sub, TNetOptions& o) {
    sub->add_option("--host", o.host, "Gateway IPv4 address")->required();
    sub->add_option("--cmd-port", o.cmdPort, "Command port")->check(CLI::Range(1, 65535));
    sub->add_option("--file-port", o.filePort, "File service port")->check(CLI::Range(1, 65535));
    sub->add_option("--udp-port", o.udpPort, "UDP port")->check(CLI::Range(1, 65535));
    AddCatalogueOption(sub);
}

inline uint16_t Port(int p) {
    return static_cast<uint16_t>(p);
}

} // namespace vesk::cli
