// Reads files of the gateway's "/backup" back to the computer ("读取至电脑").
#include "cli/net_options.hpp"
#include "cli/registry.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"
#include "tools/read_file.hpp"

#include <cstdio>

namespace vesk::cli {
namespace {

// Implements readback by driving a TfmReadFile dialog object without a window. The callback copies
// the network options into the dialog, then either runs its refresh job and prints the entries it
// listed, or runs its read job for one entry into a directory. Both jobs run inline to completion,
// and the dialog's lastOk then decides the exit code.
TNetOptions g_net;
bool g_list = false;
std::string g_name;
std::string g_to;
bool g_force = false;

TRegistrar reg("readback", [](CLI::App& app) {
    auto* sub = app.add_subcommand("readback", "List \"/backup\" (--list) or read one entry of "
                                               "it into a directory (--name, --to)");
    AddNetOptions(sub, g_net);
    auto* list = sub->add_flag("--list", g_list, "Print the entries, one per line");
    auto* name = sub->add_option("--name", g_name, "Entry of \"/backup\" to read");
    auto* to = sub->add_option("--to", g_to, "Directory to write it into");
    sub->add_flag("--force", g_force, "Replace a file of that name in the directory");
    // --list cannot be combined with --name, and --name and --to need each other. Giving none of
    // them passes the parser and reaches the check below, which exits with 2.
    list->excludes(name);
    name->needs(to);
    to->needs(name);
    sub->callback([] {
        TfmReadFile dialog;
        dialog.hostAddress = g_net.host;
        dialog.cmdPort = Port(g_net.cmdPort);
        dialog.filePort = Port(g_net.filePort);
        if (g_list) {
            RunInline(dialog.RefreshClick());
            for (const auto& e : dialog.remoteItems)
                LogLine(EscapeControls(e));
            SetExitCode(dialog.lastOk ? 0 : 1);
            return;
        }
        if (g_name.empty()) {
            std::fputs("--list or --name with --to is required\n", stderr);
            SetExitCode(2);
            return;
        }
        dialog.remoteName = g_name;
        dialog.targetDir = g_to;
        // Answers the dialog's overwrite question without asking: it returns g_force. Without
        // --force, the question and the path are logged instead and the existing file is declined.
        dialog.confirmOverwrite = [](const std::string& path) {
            if (!g_force)
                LogLine(std::string(TfmReadFile::kOverwriteQuestion) + " " + path +
                        " (--force 覆盖)");
            return g_force;
        };
        const TToolJob job = dialog.ReadClick();
        RunInline(job);
        SetExitCode(job && dialog.lastOk ? 0 : 1);
    });
});

} // namespace
} // namespace vesk::cli
