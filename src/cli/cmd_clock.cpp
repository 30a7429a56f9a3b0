// The gateway's clock: read it, or set it to the computer's time (or a given one).
#include "cli/net_options.hpp"
#include "cli/registry.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "tools/set_time.hpp"

#include <string>

namespace vesk::cli {
namespace {

// Each subcommand has its own option set, so get and set do not share parsed values.
TNetOptions g_get, g_set;

// The window shows nothing for a clock read without a time; a terminal gets the reason.
void SayWhyNot(const tTcpCmd& cmd, const TfmSetTime& dialog) {
    // The order picks one reason: a reply with some bytes, then a frame that went out with no
    // answer, then a socket that never sent.
    if (dialog.lastReply == TfmSetTime::TReply::Impossible) return; // logged with its bytes
    if (dialog.lastReplyBytes > 0)
        LogLine(kMsgBadReply + std::to_string(dialog.lastReplyBytes) + " 字节");
    else if (cmd.lastSent())
        LogLine(kMsgNoReply);
    else
        LogLine(kMsgSocketFailed);
}
std::string g_time;

TRegistrar reg("clock", [](CLI::App& app) {
    auto* clock = app.add_subcommand("clock", "The gateway's clock (\"时间校准\")");
    clock->require_subcommand(1);
    auto* get = clock->add_subcommand("get", "Print the gateway's time (YYYY-MM-DD HH:MM:SS)");
    AddNetOptions(get, g_get);
    get->callback([] {
        tTcpCmd cmd;
        TfmSetTime dialog(cmd);
        dialog.cmdPort = Port(g_get.cmdPort);
        dialog.hostAddress = g_get.host;
        // lines counts what the dialog logs while reading, so an extra reason is printed only when
        // the dialog itself logged nothing.
        TLineCount lines;
        {
            TLogScope scope(&lines);
            RunInline(dialog.ReadClock());
        }
        const bool ok = dialog.lastReply == TfmSetTime::TReply::Good;
        if (ok)
            LogLine(FormatLocalTime(dialog.hostTime));
        else if (lines.count == 0)
            SayWhyNot(cmd, dialog);
        SetExitCode(ok ? 0 : 1);
    });
    auto* set = clock->add_subcommand(
        "set", "Set the gateway's clock (\"校准\"), then print the time read back");
    AddNetOptions(set, g_set);
    set->add_option("--time", g_time, "\"YYYY-MM-DD HH:MM:SS\" (default: the computer's time)");
    set->callback([] {
        tTcpCmd cmd;
        TfmSetTime dialog(cmd);
        dialog.cmdPort = Port(g_set.cmdPort);
        dialog.hostAddress = g_set.host;
        // A --time that does not parse stops the command with exit 1 before any connection is
        // made.
        if (!g_time.empty()) {
            TLocalTime t;
            if (!ParseLocalTime(g_time, t)) {
                LogLine("输入参数非法");
                SetExitCode(1);
                return;
            }
            // Replacing now makes Calibrate send the given time instead of the computer's.
            dialog.now = [t] { return t; };
        }
        TLineCount lines;
        {
            TLogScope scope(&lines);
            RunInline(dialog.Calibrate());
        }
        // Success needs both the set acknowledged and a good time read back.
        const bool ok = dialog.lastSetOk && dialog.lastReply == TfmSetTime::TReply::Good;
        if (ok)
            LogLine(FormatLocalTime(dialog.hostTime));
        else if (dialog.lastSetOk)
            SayWhyNot(cmd, dialog); // set, but the read back brought no time
        SetExitCode(ok ? 0 : 1);
    });
});

} // namespace
} // namespace vesk::cli
