// Network commands: the probe, one frame, file transfer and the directory listing.
#include "cli/registry.hpp"
#include "comm/ping.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"

#include <string>

namespace vesk::cli {
namespace {

struct TNetOptions {
    std::string host;
    int cmdPort = 5000;
    int filePort = 6001;
    int udpPort = 6002;
};

void AddNetOptions(CLI::App* sub, TNetOptions& o) {
    sub->add_option("--host", o.host, "Gateway IPv4 address")->required();
    sub->add_option("--cmd-port", o.cmdPort, "Command port")->check(CLI::Range(1, 65535));
    sub->add_option("--file-port", o.filePort, "File service port")->check(CLI::Range(1, 65535));
    sub->add_option("--udp-port", o.udpPort, "UDP port")->check(CLI::Range(1, 65535));
    AddCatalogueOption(sub);
}

TNetOptions g_ping;

TRegistrar ping("ping", [](CLI::App& app) {
    auto* sub = app.add_subcommand("ping", "Probe a gateway with one ICMP echo (100 ms)");
    AddNetOptions(sub, g_ping);
    sub->callback([] {
        if (!IsIPv4(g_ping.host)) {
            LogLine("输入参数非法");
            SetExitCode(1);
            return;
        }
        const bool ok = PingHost(g_ping.host);
        LogLine(g_ping.host + (ok ? " 在线" : " 无应答"));
        SetExitCode(ok ? 0 : 1);
    });
});

} // namespace
} // namespace vesk::cli
