// Clears every physical or every virtual key binding of a gateway ("清除绑定").
#include "cli/net_options.hpp"
#include "cli/registry.hpp"
#include "comm/tcp_cmd.hpp"
#include "tools/clear_tie.hpp"

#include <cstdio>

namespace vesk::cli {
namespace {

// Filled by CLI11 while the command line is parsed, before the callback reads them.
TNetOptions g_net;
bool g_physical = false;
bool g_virtual = false;

TRegistrar reg("bindings", [](CLI::App& app) {
    auto* bindings = app.add_subcommand("bindings", "All key bindings of a gateway");
    bindings->require_subcommand(1);
    auto* clear = bindings->add_subcommand("clear", "Clear the physical (\"清除物理\") or "
                                                    "virtual (\"清除虚拟\") bindings");
    AddNetOptions(clear, g_net);
    auto* physical = clear->add_flag("--physical", g_physical, "The physical keys' bindings");
    auto* virtualKeys = clear->add_flag("--virtual", g_virtual, "The virtual keys' bindings");
    // Giving both flags is rejected at parse time; giving neither is caught inside the callback.
    physical->excludes(virtualKeys);
    clear->callback([] {
        // Exit code 2 marks a usage error, apart from 1 for a clear that failed.
        if (!g_physical && !g_virtual) {
            std::fputs("--physical or --virtual is required\n", stderr);
            SetExitCode(2);
            return;
        }
        tTcpCmd cmd;
        TfmClearTie dialog(cmd);
        dialog.cmdPort = Port(g_net.cmdPort);
        dialog.hostAddress = g_net.host;
        // Only one of the two clears runs. lastOk, set by the dialog's job, decides the exit code.
        RunInline(g_physical ? dialog.ClearPhysical() : dialog.ClearVirtual());
        SetExitCode(dialog.lastOk ? 0 : 1);
    });
});

} // namespace
} // namespace vesk::cli
