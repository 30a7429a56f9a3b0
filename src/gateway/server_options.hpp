#pragma once
// How the virtual gateway is set up; "fail" can change while it runs.
#include "comm/vesk_protocol.hpp"
#include "gateway/fail_mode.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk::gw {

struct TServerOptions {
    std::string bind = "127.0.0.1";
    int cmdPort = kCommandPort; // 0: any free port (the ready line tells which)
    int filePort = kFilePort;
    int udpPort = kUdpPort;
    std::string announce;   // the address "search all" is answered with; empty: the bound one
    std::string serialFile; // served as serial.json; empty: the default list
    std::string stateDir = "vesk-gateway-state";
    std::string controlPath; // empty: stateDir/control.sock
    int controlPort = 6003;  // control lines over TCP, on 127.0.0.1 only; -1: none
    TFailMode fail = TFailMode::None;
    int splitMs = 50;
    int slowMs = 700;
    int trickleMs = 1000;      // between the bytes of a reply or file in trickle mode
    uint64_t closeAfter = 460; // bytes of an upload taken before closing in close-mid
    int idleMs = 30000;        // file-service connections without traffic are closed
    // A read ends with the data and the connection stays open, as on a real gateway (the
    // editor stops after its quiet time); quickClose closes it at once (fast tests).
    bool quickClose = false;
    bool readStdin = true;
    bool exitOnEof = false;
    size_t maxConnections = 128;
    uint64_t maxUpload = 512ull << 20;
};

} // namespace vesk::gw
