/*
 * Registers the discovery handlers: "search all" is answered with the address the sender reaches
 * this gateway on, and a "setip" naming that address changes the gateway's network settings and
 * echoes them.
 */
#include "common/strings.hpp"
#include "gateway/udp_service.hpp"

namespace vesk::gw {

void AddDiscoveryHandlers(TUdpService& udp, TGatewayState& state) {
    udp.addHandler([](const TDatagram& d) -> std::optional<TFrameResult> {
        if (d.text != "search all") return std::nullopt;
        return TFrameResult{"name=" + d.ownAddress, "search all"};
    });
    udp.addHandler([&state](const TDatagram& d) -> std::optional<TFrameResult> {
        if (d.text.rfind("setip ", 0) != 0) return std::nullopt;
        TStrings f;
        SplitByChar(d.text, f, ' ');
        // Form: setip, target, three IPv4 addresses passed to setNetwork, a fourth one that is
        // only checked, then an optional "on".
        const bool fields = (f.size() == 6 || (f.size() == 7 && f[6] == "on")) && IsIPv4(f[2]) &&
                            IsIPv4(f[3]) && IsIPv4(f[4]) && IsIPv4(f[5]);
        if (f.size() >= 2 && CanonicalIPv4(f[1]) == d.ownAddress && fields) {
            state.setNetwork(f[2], f[3], f[4], f.size() == 7);
            return TFrameResult{"success!", "setip " + f[2] + " " + f[3] + " " + f[4] +
                                                (f.size() == 7 ? " on" : "")};
        }
        // Claimed with no reply bytes: nothing is sent, only logged.
        return TFrameResult{"", "setip not for us or malformed, no answer"};
    });
}

} // namespace vesk::gw
