// vesk-gateway: plays a gateway on the local machine for tests, demos and installers.
// Without a subcommand it serves; "press", "state", "clock", "trace", "fail" and "quit" talk
// to a running instance through its control socket.
#include "common/paths.hpp"
#include "gateway/gateway_server.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::gw;

namespace {

// Sends one line to a running gateway and prints its answer.
int Control(const std::string& path, const std::string& line) {
    // Connects to the Unix socket and sends the line with a newline. It reads until the peer
    // closes, a read fails, or 5 s pass with no data, then prints whatever arrived.
    sockaddr_un ua{};
    ua.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so the path must be shorter than the buffer.
    if (path.size() >= sizeof ua.sun_path) {
        std::cerr << "control path too long: " << path << "\n";
        return 1;
    }
    std::memcpy(ua.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&ua), sizeof ua) != 0) {
        std::cerr << "no gateway listening at " << path << "\n";
        if (fd >= 0) ::close(fd);
        return 1;
    }
    const std::string text = line + "\n";
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // process.
    bool ok =
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    std::string reply;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts up to 5000 ms; the timeout restarts after every chunk received.
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    std::cout << reply << std::flush;
    // Exit 0 only when the whole line was sent and the reply is non-empty and does not start with
    // "error".
    return ok && reply.rfind("error", 0) != 0 && !reply.empty() ? 0 : 1;
}

} // namespace

// With one of the subcommands it sends a control line to a running gateway and exits with that
// result; with none it builds and runs the server.
int main(int argc, char** argv) {
    CLI::App app{"vesk-gateway - a virtual Vesk gateway (TCP frames, file service, UDP)"};
    // Fallthrough lets options of the main app, such as --state or --control, follow a subcommand
    // so that the control path can be chosen.
    app.fallthrough();
    TServerOptions o;
    std::string fail = "none";
    app.add_option("--bind", o.bind, "Address to bind")->capture_default_str();
    app.add_option("--cmd-port", o.cmdPort, "Command frame port (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--file-port", o.filePort, "File service port (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--udp-port", o.udpPort, "UDP search/setip port (0: any free port)")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--announce", o.announce,
                   "Address \"search all\" is answered with (default: the bound one)")
        ->check(CLI::ValidIPV4);
    app.add_option("--serial", o.serialFile, "File served as serial.json (default: a small list)")
        ->check(CLI::ExistingFile);
    app.add_option("--state", o.stateDir, "State directory (files/, state.json, control.sock)")
        ->capture_default_str();
    app.add_option("--control", o.controlPath, "Control socket (default: STATE/control.sock)");
    app.add_option("--control-port", o.controlPort,
                   "TCP port for control lines, on 127.0.0.1 only (0: any free port, -1: none)")
        ->capture_default_str()
        ->check(CLI::Range(-1, 65535));
    // The validator returns an empty string for an accepted mode and an error message otherwise,
    // as CLI11 expects.
    app.add_option(
           "--fail", fail,
           "Failure mode: none, silent, split, close-mid, garbage, slow, corrupt, endless,\n"
           "trickle")
        ->capture_default_str()
        ->check([](const std::string& v) {
            TFailMode m;
            return ParseFailMode(v, m) ? std::string() : "unknown failure mode " + v;
        });
    app.add_option("--split-ms", o.splitMs, "Pause between the two chunks of a split reply")
        ->capture_default_str();
    app.add_option("--slow-ms", o.slowMs, "Delay of every reply in slow mode")
        ->capture_default_str();
    app.add_option("--trickle-ms", o.trickleMs, "Pause between the bytes sent in trickle mode")
        ->capture_default_str()
        ->check(CLI::Range(1, 60000));
    app.add_option("--close-after", o.closeAfter,
                   "Bytes of an upload taken before closing in close-mid mode")
        ->capture_default_str();
    app.add_option("--idle-ms", o.idleMs, "Close file connections idle this long (0: never)")
        ->capture_default_str();
    app.add_option("--max-connections", o.maxConnections,
                   "Open connections kept; the longest idle one is closed for a new one")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    app.add_flag("--quick-close", o.quickClose,
                 "Close a file read's connection once the data has left (a real gateway "
                 "keeps it open)");
    app.add_flag("--exit-on-eof", o.exitOnEof, "Stop when standard input ends");
    bool noStdin = false;
    app.add_flag("--no-stdin", noStdin, "Do not read commands from standard input");

    std::string controlLine;
    auto* press = app.add_subcommand(
        "press", "Press a panel key: its binding runs and a key report goes to every connection");
    int panel = 0, key = 0;
    press->add_option("PANEL", panel)->required()->check(CLI::Range(0, 255));
    press->add_option("KEY", key)->required()->check(CLI::Range(0, 255));
    auto* state = app.add_subcommand("state", "Print the state of a running gateway");
    auto* failCmd = app.add_subcommand("fail", "Switch the failure mode of a running gateway");
    std::string newMode;
    failCmd->add_option("MODE", newMode)->required();
    auto* clockCmd = app.add_subcommand(
        "clock", "Show, set (set YYYY-MM-DD HH:MM[:SS]), run (run FACTOR) or step (step "
                 "DURATION, e.g. 90s, 10m, 2h, 1d) the clock of a running gateway");
    std::vector<std::string> clockWords;
    clockCmd->add_option("WORDS", clockWords);
    auto* traceCmd = app.add_subcommand("trace", "Log every action as it happens (on|off)");
    std::string traceMode;
    traceCmd->add_option("MODE", traceMode)->required()->check(CLI::IsMember({"on", "off"}));
    auto* quit = app.add_subcommand("quit", "Stop a running gateway");
    // Zero or one subcommand; zero means serve.
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints help or the parse error and returns the matching exit code.
        return app.exit(e);
    }
    // Without --control, the socket sits in the state directory as control.sock.
    const std::string controlPath =
        o.controlPath.empty() ? JoinPath(o.stateDir, "control.sock") : o.controlPath;
    if (press->parsed())
        return Control(controlPath, "press " + std::to_string(panel) + " " + std::to_string(key));
    if (state->parsed()) return Control(controlPath, "state");
    if (failCmd->parsed()) return Control(controlPath, "fail " + newMode);
    if (clockCmd->parsed()) {
        std::string line = "clock";
        for (const auto& w : clockWords)
            line += " " + w;
        return Control(controlPath, line);
    }
    if (traceCmd->parsed()) return Control(controlPath, "trace " + traceMode);
    if (quit->parsed()) return Control(controlPath, "quit");

    // The result is not checked here because the option's validator has already accepted the name.
    ParseFailMode(fail, o.fail);
    o.readStdin = !noStdin;
    TGatewayServer server(o);
    std::string error;
    if (!server.start(error)) {
        std::cerr << "vesk-gateway: " << error << "\n";
        return 1;
    }
    return server.run();
}
