/*
 * Takes control lines from a local Unix socket, an optional loopback TCP port and standard input.
 * Each line goes through run, which looks the command up by its verb and its word count in the
 * table filled by add. A socket connection answers its first line and then closes once the answer
 * has left. Standard input is read line by line for the whole run, and its answers go to the log.
 * open sets up whichever inputs it can, and watch registers them each round.
 */
#include "gateway/control_service.hpp"

#include "common/paths.hpp"
#include "gateway/server_options.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk::gw {

namespace {

// A connection that sends this much without a newline is answered with everything it sent treated
// as the line.
constexpr size_t kMaxControlLine = 1024;

} // namespace

// One request line, its answer, then the connection closes.
class TControlService::TControlConn : public TConn {
  public:
    TControlConn(const TControlService& service, net::TSocket sock)
        : TConn(std::move(sock), "control"), service_(service) {}

  protected:
    void onBytes(std::string bytes) override {
        line_ += bytes;
        const size_t nl = line_.find('\n');
        // Text after the first newline is dropped, since each connection gets one line.
        if (nl == std::string::npos && line_.size() <= kMaxControlLine) return;
        const std::string text = Trim(line_.substr(0, nl));
        line_.clear();
        for (const auto& l : service_.run(text))
            queue(l + "\n");
        closeWhenFlushed();
    }
    void onPeerGone(bool) override {
        // With nothing pending, there is nothing to answer.
        if (line_.empty()) return;
        // A last line without a newline is run as if it had one.
        onBytes("\n");
        // Answer before closing; the peer may still read.
        flush();
    }
    const char* kind() const override { return "control"; }

  private:
    const TControlService& service_;
    std::string line_;
};

TControlService::TControlService(const TServerOptions& options, TConnPool& pool,
                                 std::function<void()> stop)
    : options_(options), pool_(pool), stop_(std::move(stop)) {}

TControlService::~TControlService() {
    // path_ is cleared when binding fails, so only a socket file this service bound is removed.
    if (listen_.isOpen() && !path_.empty()) ::unlink(path_.c_str());
}

bool TControlService::open(std::string&) {
    path_ = options_.controlPath.empty() ? JoinPath(options_.stateDir, "control.sock")
                                         : options_.controlPath;
    sockaddr_un ua{};
    ua.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, so a longer path leaves no socket. A
    // stale file at the path is removed first, or bind would fail.
    if (path_.size() < sizeof ua.sun_path) {
        std::memcpy(ua.sun_path, path_.c_str(), path_.size() + 1);
        ::unlink(path_.c_str());
        net::TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (s.isOpen() && ::bind(s.fd(), reinterpret_cast<sockaddr*>(&ua), sizeof ua) == 0 &&
            ::listen(s.fd(), 8) == 0)
            listen_ = std::move(s);
    }
    if (!listen_.isOpen()) {
        Log("warning: no control socket at " + path_ + "; use standard input");
        path_.clear();
    }
    // A negative port leaves TCP control off.
    if (options_.controlPort >= 0) {
        // Whatever address the gateway serves on, control stays on the loopback address.
        std::string e;
        tcp_ = net::ListenTcp("127.0.0.1", static_cast<uint16_t>(options_.controlPort), &e);
        if (!tcp_.isOpen()) Log("warning: no control port: " + e);
    }
    // Standard input is watched only when the options ask for it.
    stdinOpen_ = options_.readStdin;
    return true;
}

void TControlService::watch(TPollRound& round) {
    if (listen_.isOpen())
        round.watch(listen_.fd(), POLLIN, [this](short rev) {
            if (!(rev & POLLIN)) return;
            pool_.acceptOn(listen_.fd(), [this](net::TSocket s, const std::string&) {
                return std::make_unique<TControlConn>(*this, std::move(s));
            });
        });
    if (tcp_.isOpen())
        round.watch(tcp_.fd(), POLLIN, [this](short rev) {
            if (!(rev & POLLIN)) return;
            pool_.acceptOn(tcp_.fd(), [this](net::TSocket s, const std::string&) {
                return std::make_unique<TControlConn>(*this, std::move(s));
            });
        });
    if (stdinOpen_)
        round.watch(0, POLLIN, [this](short rev) {
            if (rev & (POLLIN | POLLHUP | POLLERR)) readStdin();
        });
}

void TControlService::add(const std::string& verb, size_t words, TControlHandler handler) {
    // The same verb with a different word count is a separate command. Adding the same pair again
    // replaces its handler.
    commands_[{verb, words}] = std::move(handler);
}

std::vector<std::string> TControlService::run(const std::string& text) const {
    TStrings words;
    SplitByChar(text, words, ' ');
    if (words.empty()) return {};
    // A line with one word too many or too few finds no command and gets the error line.
    const auto it = commands_.find({words[0], words.size()});
    if (it == commands_.end()) return {"error: unknown command: " + text};
    return it->second(words);
}

void TControlService::readStdin() {
    // One read per wake-up: poll said it will not block, and standard input stays in
    // blocking mode (it may be a terminal shared with the shell).
    char buf[4096];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // 0 means end of input. Other errors also stop reading, and watch no longer registers standard
    // input.
    if (n <= 0) {
        stdinOpen_ = false;
        if (options_.exitOnEof) stop_();
    } else {
        stdinBuf_.append(buf, static_cast<size_t>(n));
        // More than 64 KiB without a newline is thrown away.
        if (stdinBuf_.size() > 65536) stdinBuf_.clear();
    }
    size_t nl;
    while ((nl = stdinBuf_.find('\n')) != std::string::npos) {
        const std::string line = Trim(stdinBuf_.substr(0, nl));
        stdinBuf_.erase(0, nl + 1);
        // Blank lines are skipped without an answer.
        if (line.empty()) continue;
        // "press" and "fail" log their own line already.
        for (const auto& l : run(line))
            if (l.rfind("press ", 0) != 0 && l.rfind("fail ", 0) != 0) Log(l);
    }
    // At end of input, a last line without a newline still runs.
    if (!stdinOpen_ && !Trim(stdinBuf_).empty()) {
        for (const auto& l : run(Trim(stdinBuf_)))
            Log(l);
        stdinBuf_.clear();
    }
}

} // namespace vesk::gw
