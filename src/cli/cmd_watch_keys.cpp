// Watches a gateway's key reports ("按键检测"): one line per key pressed.
#include "cli/net_options.hpp"
#include "cli/registry.hpp"
#include "common/log.hpp"
#include "tools/key_check.hpp"

#include <chrono>
#include <thread>

namespace vesk::cli {
namespace {

// Implements watch-keys on a TfmKeyCheck dialog object. The callback checks the host and shows the
// dialog to connect. It then polls at the dialog's own interval, printing one line per key report
// through onKey. It stops when the count is reached, the time runs out or the connection drops.
TNetOptions g_net;
int g_count = 0;
double g_seconds = 0;

TRegistrar reg("watch-keys", [](CLI::App& app) {
    auto* sub = app.add_subcommand("watch-keys", "Print \"面板 P 按键 K\" for every key report");
    AddNetOptions(sub, g_net);
    sub->add_option("--count", g_count, "Stop after this many reports (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--seconds", g_seconds,
                    "Stop after this long (0: no limit); fewer than --count reports by then fail")
        ->check(CLI::NonNegativeNumber);
    sub->callback([] {
        if (!IsIPv4(g_net.host)) {
            LogLine("输入参数非法");
            SetExitCode(1);
            return;
        }
        TfmKeyCheck dialog;
        dialog.cmdPort = Port(g_net.cmdPort);
        dialog.hostAddress = g_net.host;
        dialog.afterConnectMs = 0;
        int seen = 0;
        // seen lives in the callback's frame, which outlasts every Poll that can call onKey.
        dialog.onKey = [&seen](int panel, int key) {
            LogLine("面板 " + std::to_string(panel) + " 按键 " + std::to_string(key));
            ++seen;
        };
        RunInline(dialog.FormShow());
        // A connection that failed when the dialog was shown ends at once with 1, before any
        // polling.
        if (!dialog.Polling()) {
            SetExitCode(1);
            return;
        }
        using TClock = std::chrono::steady_clock;
        // The double number of seconds becomes a clock duration, so 2.5 waits 2.5 s. With 0 the
        // deadline is never consulted.
        const auto end = TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                             std::chrono::duration<double>(g_seconds));
        for (;;) {
            dialog.Poll();
            // The count is checked right after Poll and before the connection state. Reports
            // delivered by the last poll therefore still count, even if the link then drops.
            if (g_count > 0 && seen >= g_count) break;
            if (!dialog.Polling()) {
                SetExitCode(1); // "连接被断开!" is in the log
                return;
            }
            if (g_seconds > 0 && TClock::now() >= end) {
                // A wait for a number of reports that ran out of time has failed.
                if (g_count > 0) {
                    LogLine("等待按键超时: 收到 " + std::to_string(seen) + " 个, 需要 " +
                            std::to_string(g_count) + " 个");
                    dialog.FormHide();
                    SetExitCode(1);
                    return;
                }
                // With no count given, running out of time is a normal end.
                break;
            }
            // Waits the dialog's poll interval between polls, so the loop does not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(TfmKeyCheck::kPollMs));
        }
        dialog.FormHide();
        SetExitCode(0);
    });
});

} // namespace
} // namespace vesk::cli
