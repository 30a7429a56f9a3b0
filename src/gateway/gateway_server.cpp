/*
 * Builds and runs the virtual gateway. One object owns the options, the shared gateway state, the
 * connection pool and four services, and drives them all from a single poll loop. start prepares
 * the state folder, loads saved state and opens every service. run then loops until a byte arrives
 * on a self-pipe, written by RequestStop from a signal handler or a control command. Control
 * commands act on the state and on the options, which the services hold by reference.
 */
#include "gateway/gateway_server.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "gateway/serial_file.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vesk::gw {

namespace {

// Element 1 is written to request a stop and element 0 is polled by run. Both stay -1 until start
// creates the pipe, so RequestStop does nothing before then.
int g_stopPipe[2] = {-1, -1};

} // namespace

TGatewayServer::TGatewayServer(TServerOptions options)
    : options_(std::move(options)),
      state_(JoinPath(options_.stateDir, "files"), JoinPath(options_.stateDir, "state.json")),
      pool_(options_.maxConnections), commands_(options_, state_, pool_),
      files_(options_, state_, pool_), udp_(options_),
      control_(options_, pool_, RequestStop), services_{&commands_, &files_, &udp_, &control_} {
    AddDiscoveryHandlers(udp_, state_);
    addControlCommands();
}

TGatewayServer::~TGatewayServer() {
    state_.flush();
}

void TGatewayServer::RequestStop() {
    if (g_stopPipe[1] >= 0) {
        const char c = 1;
        // Only write() runs here, so a signal handler can call this function. The pipe is
        // non-blocking, so a full pipe does not stall, and the result is ignored.
        [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &c, 1);
    }
}

void TGatewayServer::addControlCommands() {
    // Word counts include the command name, so press takes PANEL and KEY.
    control_.add("press", 3, [this](const TStrings& words) -> std::vector<std::string> {
        const int panel = StrToIntDefault(words[1], -1);
        const int key = StrToIntDefault(words[2], -1);
        if (panel < 0 || panel > 255 || key < 0 || key > 255)
            return {"error: press PANEL KEY, both 0..255"};
        const std::string frame =
            TGatewayState::keyReport(static_cast<uint8_t>(panel), static_cast<uint8_t>(key));
        const int sent = commands_.broadcast(frame);
        const std::string line = "press panel " + words[1] + " key " + words[2] + " -> " +
                                 BytesToHex(frame) + " to " + std::to_string(sent) +
                                 " connection(s)";
        Log(line);
        const bool bound = state_.press(static_cast<uint8_t>(panel), static_cast<uint8_t>(key));
        return {line, bound ? "press ran its binding" : "press: no binding"};
    });
    // clock is registered for 2, 3 and 4 words, and every form goes to clockCommand.
    for (size_t n = 2; n <= 4; ++n)
        control_.add("clock", n,
                     [this](const TStrings& words) { return state_.clockCommand(words); });
    control_.add("trace", 2, [this](const TStrings& words) -> std::vector<std::string> {
        if (words[1] != "on" && words[1] != "off") return {"error: trace on|off"};
        state_.setTrace(words[1] == "on");
        return {"trace " + words[1]};
    });
    control_.add("state", 1, [this](const TStrings&) {
        std::vector<std::string> out;
        for (const auto& l : state_.describe())
            out.push_back("state " + l);
        out.push_back("state fail " + std::string(FailModeName(options_.fail)));
        return out;
    });
    control_.add("fail", 2, [this](const TStrings& words) -> std::vector<std::string> {
        // Writes options_.fail in place. The services see the new mode at their next check; a name
        // that does not parse leaves the mode unchanged.
        if (!ParseFailMode(words[1], options_.fail))
            return {"error: fail none|silent|split|close-mid|garbage|slow|endless|trickle"};
        Log("fail " + words[1]);
        return {"fail " + words[1]};
    });
    const auto stop = [](const TStrings&) -> std::vector<std::string> {
        RequestStop();
        return {"stopping"};
    };
    control_.add("quit", 1, stop);
    control_.add("stop", 1, stop);
}

bool TGatewayServer::start(std::string& error) {
    if (!EnsureDir(options_.stateDir) || !EnsureDir(state_.root())) {
        error = "cannot create state directory " + options_.stateDir;
        return false;
    }
    EnsureDir(JoinPath(state_.root(), "backup"));
    // State is loaded only after the folders exist and the serial list is installed; any failing
    // step returns with error set.
    if (!InstallSerialList(state_.root(), options_.serialFile, error)) return false;
    state_.load();
    // Uploads cut short by an earlier crash of this gateway left their temporary files.
    RemoveStaleTemps(state_.root());
    // The pipe is created only once; a later start reuses it.
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "pipe failed";
        return false;
    }
    for (TService* s : services_)
        if (!s->open(error)) return false;
    Log("vesk-gateway ready bind=" + options_.bind + " cmd=" + std::to_string(commands_.port()) +
        " file=" + std::to_string(files_.port()) + " udp=" + std::to_string(udp_.port()) +
        " state=" + options_.stateDir + " control=" + control_.path() + " control-port=" +
        std::to_string(control_.tcpPort()) + " fail=" + FailModeName(options_.fail));
    return true;
}

int TGatewayServer::run() {
    // With SIGPIPE ignored, a write to a closed socket fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = [](int) { RequestStop(); };
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    // Changed state is written at most this often, and once more on the way out.
    constexpr auto kFlushEvery = std::chrono::milliseconds(200);
    auto nextFlush = TClock::now();
    for (;;) {
        const int64_t due = state_.advance();
        const auto now = TClock::now();
        if (state_.dirty() && now >= nextFlush) {
            state_.flush();
            nextFlush = now + kFlushEvery;
        }
        // due is milliseconds until the state next needs advancing; outside 0..999, the loop still
        // wakes within one second.
        auto wake = now + std::chrono::milliseconds(due >= 0 && due < 1000 ? due : 1000);
        // While state is dirty, the loop wakes no later than the next allowed flush, or at once if
        // that time has passed.
        if (state_.dirty()) wake = std::min(wake, std::max(nextFlush, now));
        TPollRound round(wake);
        const size_t stop = round.watch(g_stopPipe[0], POLLIN);
        for (TService* s : services_)
            s->watch(round);
        pool_.watch(round);
        if (!round.wait() && errno != EINTR) {
            Log("poll failed: " + std::string(std::strerror(errno)));
            return 1;
        }
        // Stop is checked before dispatch, so no further events are handled, and the state is
        // flushed before returning.
        if (round.revents(stop) & POLLIN) {
            state_.flush();
            Log("vesk-gateway stopping");
            return 0;
        }
        round.dispatch();
        pool_.serve();
    }
}

} // namespace vesk::gw
