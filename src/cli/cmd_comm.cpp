// Network commands: the probe, one frame, file transfer and the directory listing.
#include "cli/net_options.hpp"
#include "cli/registry.hpp"
#include "comm/file_manage.hpp"
#include "comm/ping.hpp"
#include "comm/tcp_cmd.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"
#include "tools/upload.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace vesk::cli {
namespace {

TNetOptions g_ping;

TRegistrar ping("ping", [](CLI::App& app) {
    auto* sub = app.add_subcommand("ping", "Probe a gateway with one ICMP echo (100 ms)");
    AddNetOptions(sub, g_ping);
    sub->callback([] {
        // The address is checked before any probe, and a malformed one gives exit 1.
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

// A bar on the terminal while an upload runs; nothing when stderr is not a terminal.
void AttachProgressBar(tFileManage& fm) {
    // Only a terminal gets the bar, so redirected stderr never receives carriage returns.
    if (!::isatty(2)) return;
    fm.onProgress = [](int percent) {
        const int width = 40;
        // Example: 55% gives 55 * 40 / 100 = 22 '#' and 18 spaces.
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    };
    fm.onGauge = [](bool shown) {
        if (!shown) {
            // "\r\033[K" returns to column 0 and erases the line, so the next output starts on a
            // clean line.
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    };
}

TNetOptions g_send;
std::vector<std::string> g_sendHex;

TRegistrar send("send", [](CLI::App& app) {
    auto* sub = app.add_subcommand("send", "Send one command frame and print the reply as hex");
    AddNetOptions(sub, g_send);
    sub->add_option("HEX", g_sendHex, "Frame bytes in hex (\"FE 0E 90 ...\" or \"FE0E90...\")")
        ->required();
    sub->callback([] {
        std::string joined;
        // Joining with spaces lets the frame be given as many arguments ("FE 0E 90") or as one
        // ("FE0E90").
        for (const auto& h : g_sendHex)
            joined += h + " ";
        std::string frame;
        // A text with no bytes is refused like one that does not parse.
        if (!HexToBytes(joined, frame) || frame.empty()) {
            LogLine("输入参数非法");
            SetExitCode(1);
            return;
        }
        tTcpCmd cmd;
        TLineCount lines;
        std::string reply;
        {
            TLogScope scope(&lines);
            reply = cmd.execute(g_send.host, Port(g_send.cmdPort), frame, 500);
        }
        // When no reply came, the messages are tried in order. "Socket failed" appears only if the
        // send never happened and the client logged nothing.
        if (!reply.empty())
            LogLine(BytesToHex(reply));
        else if (cmd.lastSent())
            LogLine(kMsgNoReply);
        else if (lines.count == 0)
            LogLine(kMsgSocketFailed); // refused or timed out: the client itself is silent
        SetExitCode(reply.empty() ? 1 : 0);
    });
});

struct TTransferArgs {
    TNetOptions net;
    std::string remote;
    std::string file;
};
TTransferArgs g_upload, g_fetch;
std::string g_uploadKind;

// Returns the --remote option so each command can make it required or exclusive.
CLI::Option* AddTransferOptions(CLI::App* sub, TTransferArgs& a) {
    AddNetOptions(sub, a.net);
    auto* remote =
        sub->add_option("--remote", a.remote, "Name on the gateway (e.g. vesk.prj, backup/a.txt)");
    sub->add_option("FILE", a.file, "Local file")->required();
    return remote;
}

TRegistrar upload("upload", [](CLI::App& app) {
    auto* sub = app.add_subcommand("upload", "Store a file on the gateway (file service)");
    auto* remote = AddTransferOptions(sub, g_upload);
    auto* kind = sub->add_option("--kind", g_uploadKind,
                                 "firmware (as system.prj), app (as vesk.prj) or file (as "
                                 "backup/NAME), with the upload dialog's checks")
                     ->check(CLI::IsMember({"firmware", "app", "file"}));
    // Giving both is rejected at parse time; giving neither is caught in the callback.
    remote->excludes(kind);
    sub->callback([remote, kind] {
        if (kind->count() == 0 && remote->count() == 0) {
            LogLine("--remote 或 --kind 必须给出一个");
            SetExitCode(1);
            return;
        }
        // Without --kind the file goes straight to the given remote name, with none of the
        // dialog's checks.
        if (kind->count() == 0) {
            tFileManage fm;
            AttachProgressBar(fm);
            const bool ok = fm.upload(g_upload.net.host, Port(g_upload.net.filePort),
                                      g_upload.remote, g_upload.file);
            SetExitCode(ok ? 0 : 1);
            return;
        }
        TfmUpload dialog;
        // Each kind maps to a dialog kind, and "file" is the remaining case.
        dialog.kind = g_uploadKind == "firmware" ? TfmUpload::kFirmware
                      : g_uploadKind == "app"    ? TfmUpload::kApplication
                                                 : TfmUpload::kFile;
        dialog.hostAddress = g_upload.net.host;
        dialog.fileName = g_upload.file;
        dialog.filePort = Port(g_upload.net.filePort);
        AttachProgressBar(dialog.transfer);
        const TToolJob job = dialog.UploadClick();
        RunInline(job);
        // Exit 0 needs both a job from UploadClick and a successful run.
        SetExitCode(job && dialog.lastOk ? 0 : 1);
    });
});

// The default comes from TFileManageOptions, and capture_default_str shows it in the help.
uint64_t g_fetchMax = TFileManageOptions{}.downloadCapBytes;

TRegistrar fetch("fetch", [](CLI::App& app) {
    auto* sub = app.add_subcommand("fetch", "Read a file back from the gateway (file service)");
    // fetch requires --remote, unlike upload, where --kind may replace it.
    AddTransferOptions(sub, g_fetch)->required();
    sub->add_option("--max-bytes", g_fetchMax,
                    "Largest file taken; a larger one is refused (the time allowed grows with it)")
        ->capture_default_str()
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 40));
    sub->callback([] {
        TFileManageOptions options;
        options.downloadCapBytes = g_fetchMax;
        tFileManage fm(options);
        const bool ok =
            fm.download(g_fetch.net.host, Port(g_fetch.net.filePort), g_fetch.remote, g_fetch.file);
        SetExitCode(ok ? 0 : 1);
    });
});

TNetOptions g_ls;
// A PATH not given lists "/backup".
std::string g_lsPath = "/backup";

TRegistrar ls("ls", [](CLI::App& app) {
    auto* sub =
        app.add_subcommand("ls", "List a directory of the gateway (frames on the command port)");
    AddNetOptions(sub, g_ls);
    sub->add_option("PATH", g_lsPath, "Directory on the gateway")->capture_default_str();
    sub->callback([] {
        tFileManage fm;
        TStrings list;
        // Whatever names were gathered are printed even when the listing failed; only the exit
        // code shows the failure.
        const bool ok = fm.listDirectory(g_ls.host, Port(g_ls.cmdPort), g_lsPath, list);
        // One line per name, whatever bytes the gateway put in it.
        for (const auto& e : list)
            LogLine(EscapeControls(e));
        SetExitCode(ok ? 0 : 1);
    });
});

} // namespace
} // namespace vesk::cli
