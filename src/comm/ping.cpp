/*
 * Decides whether an IPv4 host answers an ICMP echo. It tries an unprivileged datagram socket,
 * then a raw socket, then an external ping program, moving on only when a method is unavailable to
 * this process, not when the host merely stays silent. PingHost uses a pinger installed through
 * SetPinger if there is one, otherwise the built-in one, always with a 100 ms time-out. A shared
 * atomic counter gives each probe its own sequence number, so replies to earlier probes are
 * ignored.
 */
#include "comm/ping.hpp"

#include "common/strings.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace vesk {

namespace {

using TClock = std::chrono::steady_clock;

// Unavailable lets the caller try the next method; NoReply ends the search with failure.
enum class TEcho { Reply, NoReply, Unavailable };

constexpr size_t kIcmpHeader = 8;
constexpr size_t kEchoData = 56;

std::atomic<uint16_t> g_sequence{1};

// Sums the bytes as 16-bit big-endian words, folds the carries back in and inverts the result. For
// bytes 00 01 FF FF the sum is 0x10000, which folds to 0x0001 and gives 0xFFFE.
uint16_t Checksum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += (data[i] << 8) | data[i + 1];
    // An odd last byte counts as the high half of a word.
    if (size & 1) sum += data[size - 1] << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

std::array<uint8_t, kIcmpHeader + kEchoData> EchoRequest(uint16_t id, uint16_t seq) {
    // Zero-initialized, so the checksum field is zero while the checksum is computed over the
    // packet.
    std::array<uint8_t, kIcmpHeader + kEchoData> p{};
    p[0] = 8; // echo request
    p[4] = static_cast<uint8_t>(id >> 8);
    p[5] = static_cast<uint8_t>(id);
    p[6] = static_cast<uint8_t>(seq >> 8);
    p[7] = static_cast<uint8_t>(seq);
    // The 56 data bytes hold a printable pattern; a reply counts only when it echoes at least one
    // data byte.
    for (size_t i = 0; i < kEchoData; ++i)
        p[kIcmpHeader + i] = static_cast<uint8_t>('0' + i % 64);
    const uint16_t sum = Checksum(p.data(), p.size());
    p[2] = static_cast<uint8_t>(sum >> 8);
    p[3] = static_cast<uint8_t>(sum);
    return p;
}

class TFd {
  public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Clamps to 0, because a negative poll time-out would wait forever.
int MsLeft(TClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the next datagram until the deadline; size of what came, or -1.
ssize_t ReceiveUntil(int fd, uint8_t* buf, size_t size, TClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        const ssize_t n = ::recv(fd, buf, size, MSG_DONTWAIT);
        // A readiness that yields no datagram resumes waiting, still bound by the same deadline.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return n;
    }
}

// Unprivileged ICMP socket: the kernel sets the identifier and filters replies.
TEcho EchoDgram(const sockaddr_in& to, int timeoutMs) {
    TFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.get() < 0) return TEcho::Unavailable;
    const uint16_t seq = g_sequence++;
    const auto req = EchoRequest(0, seq);
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    // A permission error on send means this method is barred, so the caller tries the next one;
    // any other error counts as no reply.
    if (::sendto(fd.get(), req.data(), req.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) < 0)
        return errno == EPERM || errno == EACCES ? TEcho::Unavailable : TEcho::NoReply;
    uint8_t buf[1500];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        pollfd p{fd.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return TEcho::NoReply;
        const ssize_t n = ::recvfrom(fd.get(), buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return TEcho::NoReply;
        }
        // Replies from other hosts or with other sequence numbers are skipped without extending
        // the deadline.
        if (from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
        if (static_cast<size_t>(n) < kIcmpHeader || buf[0] != 0) continue;
        if (((buf[6] << 8) | buf[7]) != seq) continue;
        // A reply with a header but no echoed data counts as no reply.
        return static_cast<size_t>(n) > kIcmpHeader ? TEcho::Reply : TEcho::NoReply;
    }
}

// Raw socket (root or CAP_NET_RAW): we see every ICMP packet with its IP header.
TEcho EchoRaw(const sockaddr_in& to, int timeoutMs) {
    TFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.get() < 0) return TEcho::Unavailable;
    const uint16_t seq = g_sequence++;
    // A raw socket receives every ICMP packet on the host, so the identifier mixes in the process
    // id and the sequence to tell this probe's reply apart.
    const uint16_t id = static_cast<uint16_t>(::getpid() ^ (seq << 7) ^ 0x5A5A);
    const auto req = EchoRequest(id, seq);
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    if (::sendto(fd.get(), req.data(), req.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) < 0)
        return errno == EPERM || errno == EACCES ? TEcho::Unavailable : TEcho::NoReply;
    uint8_t buf[1500];
    for (;;) {
        const ssize_t n = ReceiveUntil(fd.get(), buf, sizeof buf, deadline);
        if (n < 0) return TEcho::NoReply;
        if (static_cast<size_t>(n) < 20) continue;
        // The IP header length is the low nibble in 4-byte units: 0x45 gives 20 bytes, and the
        // ICMP header starts right after.
        const size_t ihl = (buf[0] & 0x0F) * 4u;
        if (ihl < 20 || static_cast<size_t>(n) < ihl + kIcmpHeader) continue;
        uint32_t source;
        // The source address sits at offset 12 of the IPv4 header, in network order like sin_addr,
        // so the two compare directly.
        std::memcpy(&source, buf + 12, 4);
        if (source != to.sin_addr.s_addr) continue;
        const uint8_t* icmp = buf + ihl;
        if (icmp[0] != 0) continue; // our own request shows up too on loopback
        if (((icmp[4] << 8) | icmp[5]) != id || ((icmp[6] << 8) | icmp[7]) != seq) continue;
        return static_cast<size_t>(n) > ihl + kIcmpHeader ? TEcho::Reply : TEcho::NoReply;
    }
}

// The first executable candidate wins; the result is nullptr when none is found.
const char* PingTool() {
    static const char* const candidates[] = {"/usr/bin/ping", "/bin/ping", "/usr/sbin/ping",
                                             "/sbin/ping"};
    for (const char* c : candidates)
        if (::access(c, X_OK) == 0) return c;
    return nullptr;
}

// Runs argv with no shell, output discarded; exit status, or -1 when it could not run
// or was killed at the deadline.
int RunTool(const char* path, const char* const* argv, TClock::time_point deadline) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The child's standard streams all go to /dev/null, so its output never mixes with this
    // program's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child must not inherit a blocked or ignored SIGCHLD/SIGTERM from our threads.
    sigset_t none, deflt;
    sigemptyset(&none);
    sigemptyset(&deflt);
    sigaddset(&deflt, SIGPIPE);
    sigaddset(&deflt, SIGTERM);
    sigaddset(&deflt, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &deflt);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The child gets a fixed minimal environment; static storage keeps the strings alive during
    // the spawn.
    static char env0[] = "LC_ALL=C";
    static char env1[] = "PATH=/usr/bin:/bin";
    char* const envp[] = {env0, env1, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path, &actions, &attr, const_cast<char* const*>(argv), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return -1;
    int status = 0;
    // Waits without blocking while the pause doubles from 200 µs: 200, 400, 800, 1600, then 3200
    // µs, where it stays.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return -1;
        if (TClock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(2)) pause *= 2;
    }
    // A child ended by a signal also yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Older iputils take whole seconds only; "-W 0.1 -V" fails there before printing the version.
bool ToolTakesFractionalWait(const char* tool) {
    // Probed once per process; the tool passed on the first call decides the answer for every
    // later call.
    static std::once_flag once;
    static bool fractional = false;
    std::call_once(once, [tool] {
        const char* const argv[] = {"ping", "-W", "0.1", "-V", nullptr};
        fractional = RunTool(tool, argv, TClock::now() + std::chrono::seconds(2)) == 0;
    });
    return fractional;
}

// The setcap'd iputils ping, for kernels that refuse both sockets to this user.
TEcho EchoTool(const std::string& address, int timeoutMs) {
    const char* tool = PingTool();
    if (!tool) return TEcho::Unavailable;
    // The program gets 250 ms beyond the time-out to start and exit.
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs + 250);
    std::string wait = "1";
    if (ToolTakesFractionalWait(tool)) {
        // The wait goes out in seconds with three decimals: 100 ms becomes "0.100" and 1500 ms
        // becomes "1.500". Otherwise it stays the whole second "1".
        const int ms = timeoutMs < 1 ? 1 : timeoutMs;
        char text[32];
        std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
        wait = text;
    }
    const char* const argv[] = {"ping",          "-n",   "-q", "-c", "1", "-W", wait.c_str(),
                                address.c_str(), nullptr};
    // 0: a reply came; 1: none; 2 or a kill at the deadline: failure.
    return RunTool(tool, argv, deadline) == 0 ? TEcho::Reply : TEcho::NoReply;
}

class TSystemPinger : public IPinger {
  public:
    bool Ping(const std::string& ip, int timeoutMs) override {
        // Text that is not IPv4 fails before any socket is opened.
        const std::string address = CanonicalIPv4(ip);
        if (address.empty()) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
        // A negative time-out becomes 0, which only checks for a reply already waiting.
        if (timeoutMs < 0) timeoutMs = 0;
        TEcho r = EchoDgram(to, timeoutMs);
        if (r == TEcho::Unavailable) r = EchoRaw(to, timeoutMs);
        if (r == TEcho::Unavailable) r = EchoTool(address, timeoutMs);
        return r == TEcho::Reply;
    }
};

// Null until SetPinger installs another pinger; being atomic, it can be swapped while PingHost
// reads it.
std::atomic<IPinger*> g_pinger{nullptr};

} // namespace

IPinger& SystemPinger() {
    static TSystemPinger pinger;
    return pinger;
}

IPinger* SetPinger(IPinger* pinger) {
    // Returns the pinger it replaced, so a caller can put it back; passing null restores the
    // system pinger.
    return g_pinger.exchange(pinger);
}

bool PingHost(const std::string& ip) {
    IPinger* p = g_pinger.load();
    return (p ? *p : SystemPinger()).Ping(ip, 100);
}

} // namespace vesk
