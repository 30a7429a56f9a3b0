#pragma once
// The ICMP probe made before every TCP connection to a gateway.
#include <string>

namespace vesk {

class IPinger {
  public:
    virtual ~IPinger() = default;
    // One echo request; true only for a reply that carries data within timeoutMs.
    virtual bool Ping(const std::string& ip, int timeoutMs) = 0;
};

// The system pinger: unprivileged ICMP socket, raw socket, then the setcap'd ping tool.
IPinger& SystemPinger();

// Installs a stand-in (tests); nullptr restores the system pinger. Returns the old one.
IPinger* SetPinger(IPinger* pinger);

// One echo, 100 ms wait.
bool PingHost(const std::string& ip);

} // namespace vesk
