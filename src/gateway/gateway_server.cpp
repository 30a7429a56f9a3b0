#include "gateway/gateway_server.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/gbk.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "gateway/archive_log.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk::gw {

namespace {

enum TKind { kCmd, kFile, kControl };
enum class TFileStage { Command, Receiving, Discarding, Sending, Idle };

constexpr size_t kMaxFileCommand = 1024;
constexpr size_t kMaxOut = 1 << 20;
constexpr size_t kMaxControlLine = 1024;
// Bytes no receiver accepts: not closed by CA, and the checksum does not add up.
const std::string kGarbage = "\x55\x55\x55\x55\x55\x55\x00\x55";

int g_stopPipe[2] = {-1, -1};

std::string PeerName(const sockaddr_in& sa) {
    char ip[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(sa.sin_port));
}

void ResetOnClose(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// mkdir -p below root for the folders of a resolved path.
bool MakeParents(const std::string& root, const std::string& path) {
    if (path.size() <= root.size()) return false;
    std::string dir = DirOf(path);
    std::vector<std::string> missing;
    while (dir.size() > root.size() && !DirectoryExists(dir)) {
        missing.push_back(dir);
        dir = DirOf(dir);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
    return DirectoryExists(DirOf(path));
}

} // namespace

bool ParseFailMode(const std::string& text, TFailMode& mode) {
    static const std::pair<const char*, TFailMode> names[] = {
        {"none", TFailMode::None},       {"silent", TFailMode::Silent},
        {"split", TFailMode::Split},     {"close-mid", TFailMode::CloseMid},
        {"garbage", TFailMode::Garbage}, {"slow", TFailMode::Slow}};
    for (const auto& [n, m] : names)
        if (text == n) {
            mode = m;
            return true;
        }
    return false;
}

const char* FailModeName(TFailMode mode) {
    switch (mode) {
    case TFailMode::None:
        return "none";
    case TFailMode::Silent:
        return "silent";
    case TFailMode::Split:
        return "split";
    case TFailMode::CloseMid:
        return "close-mid";
    case TFailMode::Garbage:
        return "garbage";
    case TFailMode::Slow:
        return "slow";
    }
    return "none";
}

struct TGatewayServer::TConn {
    int kind = kCmd;
    net::TSocket sock;
    std::string peer;
    bool dead = false;
    std::string out;
    struct TTimed {
        TClock::time_point due;
        std::string bytes;
    };
    std::deque<TTimed> timed;
    bool closeWhenFlushed = false;
    bool resetWhenFlushed = false;
    TClock::time_point lastActivity = TClock::now();
    // command port
    std::unique_ptr<tVeskProtocol> rx;
    TListCursor cursor;
    // file service
    TFileStage stage = TFileStage::Command;
    std::string commandText;
    std::string name;
    int fileFd = -1;
    std::string tempPath, finalPath;
    uint64_t fileBytes = 0; // received (down) or queued (read)
    uint64_t fileSize = 0;
    uint64_t pauseAt = UINT64_MAX;
    uint64_t cutAt = UINT64_MAX;
    TClock::time_point resumeAt{};
    // control
    std::string line;

    ~TConn() {
        if (fileFd >= 0) ::close(fileFd);
        if (!tempPath.empty()) ::unlink(tempPath.c_str());
    }
};

TGatewayServer::TGatewayServer(TServerOptions options)
    : options_(std::move(options)),
      state_(JoinPath(options_.stateDir, "files"), JoinPath(options_.stateDir, "state.json")) {}

TGatewayServer::~TGatewayServer() {
    conns_.clear();
    if (controlListen_.isOpen() && !controlPath_.empty()) ::unlink(controlPath_.c_str());
}

void TGatewayServer::RequestStop() {
    if (g_stopPipe[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &c, 1);
    }
}

void TGatewayServer::log(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool TGatewayServer::start(std::string& error) {
    if (!EnsureDir(options_.stateDir) || !EnsureDir(state_.root())) {
        error = "cannot create state directory " + options_.stateDir;
        return false;
    }
    EnsureDir(JoinPath(state_.root(), "backup"));
    state_.load();
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "pipe failed";
        return false;
    }
    auto port = [](int p) { return static_cast<uint16_t>(p); };
    std::string e;
    cmdListen_ = net::ListenTcp(options_.bind, port(options_.cmdPort), &e);
    if (!cmdListen_.isOpen()) {
        error = "command port: " + e;
        return false;
    }
    fileListen_ = net::ListenTcp(options_.bind, port(options_.filePort), &e);
    if (!fileListen_.isOpen()) {
        error = "file port: " + e;
        return false;
    }
    udp_ = net::BindUdp(options_.bind, port(options_.udpPort), &e);
    if (!udp_.isOpen()) {
        error = "udp port: " + e;
        return false;
    }
    controlPath_ = options_.controlPath.empty() ? JoinPath(options_.stateDir, "control.sock")
                                                : options_.controlPath;
    sockaddr_un ua{};
    ua.sun_family = AF_UNIX;
    if (controlPath_.size() < sizeof ua.sun_path) {
        std::memcpy(ua.sun_path, controlPath_.c_str(), controlPath_.size() + 1);
        ::unlink(controlPath_.c_str());
        net::TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (s.isOpen() && ::bind(s.fd(), reinterpret_cast<sockaddr*>(&ua), sizeof ua) == 0 &&
            ::listen(s.fd(), 8) == 0)
            controlListen_ = std::move(s);
    }
    if (!controlListen_.isOpen()) {
        log("warning: no control socket at " + controlPath_ + "; use standard input");
        controlPath_.clear();
    }
    stdinOpen_ = options_.readStdin;
    log("vesk-gateway ready bind=" + options_.bind +
        " cmd=" + std::to_string(net::LocalPort(cmdListen_.fd())) +
        " file=" + std::to_string(net::LocalPort(fileListen_.fd())) +
        " udp=" + std::to_string(net::LocalPort(udp_.fd())) + " state=" + options_.stateDir +
        " control=" + controlPath_ + " fail=" + FailModeName(options_.fail));
    return true;
}

std::vector<std::string> TGatewayServer::command(const std::string& text) {
    TStrings words;
    SplitByChar(text, words, ' ');
    std::vector<std::string> out;
    if (words.empty()) return out;
    const std::string& verb = words[0];
    if (verb == "press" && words.size() == 3) {
        const int panel = StrToIntDefault(words[1], -1);
        const int key = StrToIntDefault(words[2], -1);
        if (panel < 0 || panel > 255 || key < 0 || key > 255) {
            out.push_back("error: press PANEL KEY, both 0..255");
            return out;
        }
        const std::string frame =
            TGatewayState::keyReport(static_cast<uint8_t>(panel), static_cast<uint8_t>(key));
        int sent = 0;
        for (auto& c : conns_)
            if (c->kind == kCmd && !c->dead) {
                c->out += frame;
                ++sent;
            }
        const std::string line = "press panel " + words[1] + " key " + words[2] + " -> " +
                                 BytesToHex(frame) + " to " + std::to_string(sent) +
                                 " connection(s)";
        log(line);
        out.push_back(line);
    } else if (verb == "state" && words.size() == 1) {
        for (const auto& l : state_.describe())
            out.push_back("state " + l);
        out.push_back("state fail " + std::string(FailModeName(options_.fail)));
    } else if (verb == "fail" && words.size() == 2) {
        if (!ParseFailMode(words[1], options_.fail)) {
            out.push_back("error: fail none|silent|split|close-mid|garbage|slow");
            return out;
        }
        out.push_back("fail " + words[1]);
        log(out.back());
    } else if ((verb == "quit" || verb == "stop") && words.size() == 1) {
        out.push_back("stopping");
        RequestStop();
    } else {
        out.push_back("error: unknown command: " + text);
    }
    return out;
}

std::string TGatewayServer::ownAddress(uint32_t peer) const {
    if (options_.bind != "0.0.0.0") return options_.bind;
    // Bound to every interface: the address the peer reaches us on.
    net::TSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(9);
    sa.sin_addr.s_addr = peer;
    socklen_t len = sizeof sa;
    if (!s.isOpen() || ::connect(s.fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return "127.0.0.1";
    char ip[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip);
    return ip;
}

void TGatewayServer::serveUdp() {
    for (int i = 0; i < 64; ++i) {
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(udp_.fd(), buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        const std::string text(buf, static_cast<size_t>(n));
        const std::string own = ownAddress(from.sin_addr.s_addr);
        std::string reply;
        std::string what;
        const std::string trimmed = Trim(text);
        if (trimmed == "search all") {
            reply = "name=" + own;
            what = "search all";
        } else if (trimmed.rfind("setip ", 0) == 0) {
            TStrings f;
            SplitByChar(trimmed, f, ' ');
            const bool fields = (f.size() == 6 || (f.size() == 7 && f[6] == "on")) &&
                                IsIPv4(f[2]) && IsIPv4(f[3]) && IsIPv4(f[4]) && IsIPv4(f[5]);
            if (f.size() >= 2 && CanonicalIPv4(f[1]) == own && fields) {
                state_.setNetwork(f[2], f[3], f[4], f.size() == 7);
                reply = "success!";
                what = "setip " + f[2] + " " + f[3] + " " + f[4] + (f.size() == 7 ? " on" : "");
            } else {
                what = "setip not for us or malformed, no answer";
            }
        } else {
            what = "unknown datagram " + BytesToHex(text.substr(0, 32)) + ", no answer";
        }
        if (!reply.empty())
            ::sendto(udp_.fd(), reply.data(), reply.size(), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), len);
        log("udp " + PeerName(from) + " " + what + (reply.empty() ? "" : " -> " + reply));
    }
}

void TGatewayServer::readStdin() {
    // One read per wake-up: poll said it will not block, and standard input stays in
    // blocking mode (it may be a terminal shared with the shell).
    char buf[4096];
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        stdinOpen_ = false;
        if (options_.exitOnEof) RequestStop();
    } else {
        stdinBuf_.append(buf, static_cast<size_t>(n));
        if (stdinBuf_.size() > 65536) stdinBuf_.clear();
    }
    size_t nl;
    while ((nl = stdinBuf_.find('\n')) != std::string::npos) {
        const std::string line = Trim(stdinBuf_.substr(0, nl));
        stdinBuf_.erase(0, nl + 1);
        if (line.empty()) continue;
        for (const auto& l : command(line))
            if (l.rfind("press ", 0) != 0 && l.rfind("fail ", 0) != 0) log(l);
    }
    if (!stdinOpen_ && !Trim(stdinBuf_).empty()) {
        for (const auto& l : command(Trim(stdinBuf_)))
            log(l);
        stdinBuf_.clear();
    }
}

void TGatewayServer::acceptOn(int listenFd, int kind) {
    for (int i = 0; i < 64; ++i) {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        net::TSocket s(::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!s.isOpen()) return;
        // Clients that never close must not lock others out: the longest idle one goes.
        const auto live = std::count_if(conns_.begin(), conns_.end(),
                                        [](const std::unique_ptr<TConn>& c) { return !c->dead; });
        if (static_cast<size_t>(live) >= options_.maxConnections) {
            TConn* oldest = nullptr;
            for (auto& c : conns_)
                if (!c->dead && (!oldest || c->lastActivity < oldest->lastActivity))
                    oldest = c.get();
            if (oldest) {
                log("closed " + oldest->peer + " (idle longest) to make room");
                dropUpload(*oldest);
                close(*oldest, true);
            }
        }
        auto c = std::make_unique<TConn>();
        c->kind = kind;
        c->peer = kind == kControl ? std::string("control") : PeerName(sa);
        c->sock = std::move(s);
        if (kind == kCmd) {
            c->rx = std::make_unique<tVeskProtocol>();
            TConn* self = c.get();
            c->rx->onFrame = [this, self](tVeskProtocol&, uint8_t ot, uint8_t cmd, uint8_t ah,
                                          uint8_t al, uint8_t sub, const std::string& payload) {
                const TFrameResult r =
                    state_.handleFrame(ot, cmd, ah, al, sub, payload, self->cursor);
                const std::string request =
                    tVeskProtocol::makeFrame(kFrameHead, ot, cmd, ah, al, sub, payload);
                std::string line =
                    "cmd " + self->peer + " <- " + BytesToHex(request) + " | " + r.what;
                if (!r.reply.empty()) {
                    queueReply(*self, r.reply);
                    line += " -> " + BytesToHex(r.reply);
                    if (options_.fail != TFailMode::None)
                        line += std::string(" [") + FailModeName(options_.fail) + "]";
                }
                log(line);
            };
        }
        conns_.push_back(std::move(c));
    }
}

void TGatewayServer::queueReply(TConn& c, const std::string& reply) {
    const auto now = TClock::now();
    switch (options_.fail) {
    case TFailMode::None:
        c.out += reply;
        break;
    case TFailMode::Silent:
        break;
    case TFailMode::Split: {
        const size_t half = reply.size() / 2 ? reply.size() / 2 : 1;
        c.out += reply.substr(0, half);
        if (half < reply.size())
            c.timed.push_back(
                {now + std::chrono::milliseconds(options_.splitMs), reply.substr(half)});
        break;
    }
    case TFailMode::CloseMid:
        c.out += reply.substr(0, reply.size() / 2);
        c.closeWhenFlushed = c.resetWhenFlushed = true;
        break;
    case TFailMode::Garbage:
        c.out += kGarbage;
        break;
    case TFailMode::Slow:
        c.timed.push_back({now + std::chrono::milliseconds(options_.slowMs), reply});
        break;
    }
}

void TGatewayServer::close(TConn& c, bool reset) {
    if (c.dead) return;
    if (reset && c.sock.isOpen()) ResetOnClose(c.sock.fd());
    c.sock.close();
    c.dead = true;
}

void TGatewayServer::dropUpload(TConn& c) {
    if (c.fileFd >= 0) ::close(c.fileFd);
    c.fileFd = -1;
    if (!c.tempPath.empty()) ::unlink(c.tempPath.c_str());
    c.tempPath.clear();
}

void TGatewayServer::finishUpload(TConn& c) {
    const bool ok =
        ::close(c.fileFd) == 0 && std::rename(c.tempPath.c_str(), c.finalPath.c_str()) == 0;
    c.fileFd = -1;
    if (!ok) ::unlink(c.tempPath.c_str());
    c.tempPath.clear();
    log("file " + c.peer + " down " + c.name + ": " + std::to_string(c.fileBytes) + " bytes " +
        (ok ? "stored" : "could not be stored"));
    if (ok)
        for (const auto& line : ArchiveLogLines(c.name, c.finalPath))
            log(line);
}

void TGatewayServer::startFileCommand(TConn& c, const std::string& commandText, std::string rest) {
    const bool down = commandText.rfind("down ", 0) == 0;
    const bool read = commandText.rfind("read ", 0) == 0;
    c.name = GbkToUtf8(commandText.size() > 5 ? commandText.substr(5) : std::string());
    const std::string path = (down || read) && !c.name.empty() ? state_.resolve(c.name) : "";
    if (!down && !read) {
        log("file " + c.peer + " bad command " + BytesToHex(commandText.substr(0, 32)));
        close(c, true);
        return;
    }
    if (path.empty() || path == state_.root()) {
        log("file " + c.peer + (down ? " down " : " read ") + c.name + ": name refused");
        close(c, true);
        return;
    }
    const TFailMode mode = options_.fail;
    if (down) {
        if (mode == TFailMode::Silent) {
            c.stage = TFileStage::Discarding;
            log("file " + c.peer + " down " + c.name + ": taking bytes, storing nothing [silent]");
            return;
        }
        if (!MakeParents(state_.root(), path) || DirectoryExists(path)) {
            log("file " + c.peer + " down " + c.name + ": cannot store there");
            close(c, true);
            return;
        }
        c.finalPath = path;
        c.tempPath = JoinPath(DirOf(path), "." + FileNameOf(path) + ".XXXXXX");
        c.fileFd = ::mkostemp(c.tempPath.data(), O_CLOEXEC);
        if (c.fileFd < 0) {
            c.tempPath.clear();
            log("file " + c.peer + " down " + c.name + ": cannot create file");
            close(c, true);
            return;
        }
        ::fchmod(c.fileFd, 0644);
        c.stage = TFileStage::Receiving;
        if (!rest.empty()) onFileBytes(c, std::move(rest));
        return;
    }
    // read
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        log("file " + c.peer + " read " + c.name + ": missing");
        c.closeWhenFlushed = true;
        return;
    }
    c.fileFd = fd;
    c.fileSize = static_cast<uint64_t>(st.st_size);
    c.stage = TFileStage::Sending;
    const auto now = TClock::now();
    switch (mode) {
    case TFailMode::None:
        break;
    case TFailMode::Silent:
        c.stage = TFileStage::Idle;
        break;
    case TFailMode::Split:
        c.pauseAt = c.fileSize / 2;
        break;
    case TFailMode::CloseMid:
        c.cutAt = c.fileSize / 2;
        break;
    case TFailMode::Garbage:
        c.stage = TFileStage::Idle;
        c.out += kGarbage;
        c.closeWhenFlushed = true;
        break;
    case TFailMode::Slow:
        c.resumeAt = now + std::chrono::milliseconds(options_.slowMs);
        break;
    }
    log("file " + c.peer + " read " + c.name + ": " + std::to_string(c.fileSize) + " bytes" +
        (mode == TFailMode::None ? "" : std::string(" [") + FailModeName(mode) + "]"));
    refillDownload(c);
}

void TGatewayServer::refillDownload(TConn& c) {
    if (c.stage != TFileStage::Sending || c.dead) return;
    const auto now = TClock::now();
    if (now < c.resumeAt) return;
    const uint64_t limit = std::min(c.fileSize, c.cutAt);
    bool shrank = false;
    while (c.out.size() < 65536 && c.fileBytes < limit) {
        if (c.fileBytes == c.pauseAt) {
            // split: the first half leaves now, the rest after a pause
            c.pauseAt = UINT64_MAX;
            c.resumeAt = now + std::chrono::milliseconds(options_.splitMs);
            return;
        }
        uint64_t want = std::min<uint64_t>(65536, limit - c.fileBytes);
        if (c.pauseAt > c.fileBytes) want = std::min(want, c.pauseAt - c.fileBytes);
        char buf[65536];
        const ssize_t n = ::read(c.fileFd, buf, want);
        if (n <= 0) {
            shrank = true; // what the file still held has been queued
            break;
        }
        c.out.append(buf, static_cast<size_t>(n));
        c.fileBytes += static_cast<uint64_t>(n);
    }
    if (c.fileBytes >= limit || shrank) {
        // Everything queued: close once it has left, with a reset when cut short.
        c.closeWhenFlushed = true;
        c.resetWhenFlushed = c.cutAt < c.fileSize;
        c.stage = TFileStage::Idle;
    }
}

void TGatewayServer::onFileBytes(TConn& c, std::string bytes) {
    switch (c.stage) {
    case TFileStage::Command: {
        c.commandText += bytes;
        const size_t dollar = c.commandText.find('$');
        if (dollar == std::string::npos) {
            if (c.commandText.size() > kMaxFileCommand) {
                log("file " + c.peer + " command too long, closed");
                close(c, true);
            }
            return;
        }
        std::string rest = c.commandText.substr(dollar + 1);
        const std::string text = c.commandText.substr(0, dollar);
        c.commandText.clear();
        startFileCommand(c, text, std::move(rest));
        return;
    }
    case TFileStage::Receiving: {
        uint64_t take = bytes.size();
        bool cut = false;
        if (options_.fail == TFailMode::CloseMid && c.fileBytes + take >= options_.closeAfter) {
            take = options_.closeAfter > c.fileBytes ? options_.closeAfter - c.fileBytes : 0;
            cut = true;
        }
        if (c.fileBytes + take > options_.maxUpload) {
            log("file " + c.peer + " down " + c.name + ": too large, dropped");
            dropUpload(c);
            close(c, true);
            return;
        }
        size_t done = 0;
        while (done < take) {
            const ssize_t n = ::write(c.fileFd, bytes.data() + done, take - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                log("file " + c.peer + " down " + c.name + ": write failed, dropped");
                dropUpload(c);
                close(c, true);
                return;
            }
            done += static_cast<size_t>(n);
        }
        c.fileBytes += take;
        if (cut) {
            log("file " + c.peer + " down " + c.name + ": closed after " +
                std::to_string(c.fileBytes) + " bytes, nothing stored [close-mid]");
            dropUpload(c);
            close(c, true);
        }
        return;
    }
    case TFileStage::Discarding:
        c.fileBytes += bytes.size();
        return;
    case TFileStage::Sending:
    case TFileStage::Idle:
        return; // nothing is expected from the peer now
    }
}

void TGatewayServer::onControlBytes(TConn& c, const std::string& bytes) {
    c.line += bytes;
    const size_t nl = c.line.find('\n');
    if (nl == std::string::npos && c.line.size() <= kMaxControlLine) return;
    const std::string text = Trim(c.line.substr(0, nl));
    c.line.clear();
    for (const auto& l : command(text))
        c.out += l + "\n";
    c.closeWhenFlushed = true;
}

void TGatewayServer::readConn(TConn& c) {
    char buf[65536];
    for (int round = 0; round < 16 && !c.dead; ++round) {
        const ssize_t n = ::recv(c.sock.fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            // The peer closed (n == 0) or reset the connection.
            if (c.kind == kFile && c.stage == TFileStage::Receiving) {
                if (n == 0) {
                    finishUpload(c);
                } else {
                    log("file " + c.peer + " down " + c.name + ": connection lost after " +
                        std::to_string(c.fileBytes) + " bytes, dropped");
                    dropUpload(c);
                }
            } else if (c.kind == kFile && c.stage == TFileStage::Discarding) {
                log("file " + c.peer + " down " + c.name + ": " + std::to_string(c.fileBytes) +
                    " bytes discarded [silent]");
            } else if (c.kind == kFile && c.stage == TFileStage::Command &&
                       !c.commandText.empty()) {
                log("file " + c.peer + " closed before a full command");
            } else if (c.kind == kControl && !c.line.empty()) {
                onControlBytes(c, "\n");
                // Answer before closing; the peer may still read.
                flush(c);
            }
            close(c, false);
            return;
        }
        c.lastActivity = TClock::now();
        const std::string bytes(buf, static_cast<size_t>(n));
        switch (c.kind) {
        case kCmd:
            onCmdBytes(c, bytes);
            break;
        case kFile:
            onFileBytes(c, bytes);
            break;
        default:
            onControlBytes(c, bytes);
            break;
        }
        if (c.out.size() > kMaxOut) {
            log((c.kind == kCmd ? "cmd " : "file ") + c.peer +
                " does not read its replies, closed");
            close(c, true);
            return;
        }
    }
}

void TGatewayServer::onCmdBytes(TConn& c, const std::string& bytes) {
    c.rx->feed(bytes);
}

void TGatewayServer::flush(TConn& c) {
    while (!c.dead && !c.out.empty()) {
        const ssize_t n =
            ::send(c.sock.fd(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            close(c, false);
            return;
        }
        c.out.erase(0, static_cast<size_t>(n));
        c.lastActivity = TClock::now();
        if (c.kind == kFile && c.stage == TFileStage::Sending) refillDownload(c);
    }
    if (!c.dead && c.out.empty() && c.closeWhenFlushed && c.timed.empty()) {
        if (!c.resetWhenFlushed) ::shutdown(c.sock.fd(), SHUT_WR);
        close(c, c.resetWhenFlushed);
    }
}

void TGatewayServer::tick(TConn& c) {
    const auto now = TClock::now();
    while (!c.timed.empty() && c.timed.front().due <= now) {
        c.out += c.timed.front().bytes;
        c.timed.pop_front();
    }
    if (c.kind == kFile && c.stage == TFileStage::Sending) refillDownload(c);
    if (c.kind == kFile && options_.idleMs > 0 && c.stage != TFileStage::Sending &&
        now - c.lastActivity > std::chrono::milliseconds(options_.idleMs)) {
        log("file " + c.peer + " idle, closed");
        dropUpload(c);
        close(c, false);
    }
}

int TGatewayServer::run() {
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = [](int) { RequestStop(); };
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({g_stopPipe[0], POLLIN, 0});
        fds.push_back({cmdListen_.fd(), POLLIN, 0});
        fds.push_back({fileListen_.fd(), POLLIN, 0});
        fds.push_back({udp_.fd(), POLLIN, 0});
        fds.push_back({controlListen_.fd(), POLLIN, 0});
        fds.push_back({stdinOpen_ ? 0 : -1, POLLIN, 0});
        const size_t fixed = fds.size();
        auto wake = TClock::now() + std::chrono::milliseconds(1000);
        for (auto& c : conns_) {
            short ev = POLLIN;
            if (!c->out.empty()) ev |= POLLOUT;
            fds.push_back({c->sock.fd(), ev, 0});
            if (!c->timed.empty()) wake = std::min(wake, c->timed.front().due);
            if (c->kind == kFile && c->stage == TFileStage::Sending && c->resumeAt > TClock::now())
                wake = std::min(wake, c->resumeAt);
        }
        const auto waitMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - TClock::now()).count();
        const int r =
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, waitMs) + 1));
        if (r < 0 && errno != EINTR) {
            log("poll failed: " + std::string(std::strerror(errno)));
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            log("vesk-gateway stopping");
            return 0;
        }
        if (fds[1].revents & POLLIN) acceptOn(cmdListen_.fd(), kCmd);
        if (fds[2].revents & POLLIN) acceptOn(fileListen_.fd(), kFile);
        if (fds[3].revents & POLLIN) serveUdp();
        if (fds[4].revents & POLLIN) acceptOn(controlListen_.fd(), kControl);
        if (fds[5].revents & (POLLIN | POLLHUP | POLLERR)) readStdin();
        // Connections accepted above are not in fds yet; they are served next round.
        const size_t polled = fds.size() - fixed;
        for (size_t i = 0; i < polled && i < conns_.size(); ++i) {
            TConn& c = *conns_[i];
            const short rev = fds[fixed + i].revents;
            if (!c.dead && (rev & (POLLIN | POLLHUP | POLLERR))) readConn(c);
        }
        for (auto& c : conns_) {
            if (c->dead) continue;
            tick(*c);
            flush(*c);
        }
        std::erase_if(conns_, [](const std::unique_ptr<TConn>& c) { return c->dead; });
    }
}

} // namespace vesk::gw
