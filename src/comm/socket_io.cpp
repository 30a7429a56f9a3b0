/*
 * Provides POSIX helpers over non-blocking IPv4 sockets, with each wait bounded by a deadline.
 * TSocket owns one descriptor and closes it on destruction, so every early `return {}` releases
 * what was opened. ConnectTcp, ListenTcp and BindUdp create sockets already non-blocking and
 * close-on-exec. SendAll, ReadAvailable and PeerClosed then work on the raw descriptor through
 * PollOne, which retries signal-interrupted polls without stretching the deadline. Errors reach
 * the caller as false, an empty socket or flags in TReadResult, never as exceptions.
 */
#include "comm/socket_io.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::net {

namespace {

using TClock = std::chrono::steady_clock;

// Clamps to 0 so poll is never given a negative, unbounded wait once the deadline has passed.
int MsLeft(TClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// poll() on one descriptor, resumed after signals until the deadline.
int PollOne(int fd, short events, int timeoutMs, short* revents) {
    // A negative timeout is treated as 0, so PollOne never blocks indefinitely. The deadline is
    // fixed here, and each retry after EINTR waits only the time left.
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        // revents is written on every return; it stays 0 on timeout because pollfd starts with
        // revents 0.
        if (revents) *revents = p.revents;
        return r;
    }
}

// inet_pton accepts only dotted IPv4 text, so host names fail here.
bool Address(const std::string& ip, uint16_t port, sockaddr_in& sa) {
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    return ::inet_pton(AF_INET, ip.c_str(), &sa.sin_addr) == 1;
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

} // namespace

// Closes the current descriptor before taking the other's; the self check keeps a self-move from
// closing its own descriptor.
TSocket& TSocket::operator=(TSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int TSocket::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void TSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TSocket::reset() {
    if (fd_ >= 0) {
        // Linger on with a zero time makes the close discard unsent data and send a reset.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close();
}

TSocket ConnectTcp(const std::string& ip, uint16_t port, int timeoutMs, std::string* error) {
    sockaddr_in sa;
    if (!Address(ip, port, sa)) {
        SetError(error, "bad address");
        return {};
    }
    TSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.isOpen()) {
        SetError(error, std::strerror(errno));
        return {};
    }
    // A non-blocking connect normally returns EINPROGRESS; any other error fails at once.
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            SetError(error, std::strerror(errno));
            return {};
        }
        short rev = 0;
        // A poll failure is also reported as a time-out.
        if (PollOne(s.fd(), POLLOUT, timeoutMs, &rev) <= 0) {
            SetError(error, "connect timed out");
            return {};
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only means the attempt finished. SO_ERROR tells whether it succeeded, for
        // example ECONNREFUSED.
        if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            SetError(error, std::strerror(err ? err : errno));
            return {};
        }
    }
    // The socket stays non-blocking for the caller.
    return s;
}

// timeoutMs bounds each stall, not the whole send. Three stalls of 2000 ms each can make the call
// take about 6 s.
bool SendAll(int fd, std::string_view data, int timeoutMs) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE. MSG_DONTWAIT
        // keeps the loop non-blocking even on a blocking descriptor.
        const ssize_t n =
            ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short rev = 0;
            if (PollOne(fd, POLLOUT, timeoutMs, &rev) <= 0) return false;
            if (rev & (POLLERR | POLLNVAL)) return false;
            continue;
        }
        // A zero-byte send or any other errno is treated as failure.
        return false;
    }
    return true;
}

TReadResult ReadAvailable(int fd, std::string& out, int timeoutMs, size_t maxBytes) {
    TReadResult r;
    short rev = 0;
    const int p = PollOne(fd, POLLIN, timeoutMs, &rev);
    // POLLHUP and POLLERR are not treated as errors here; the recv below reports them as 0 or as
    // an errno.
    if (p < 0 || (rev & POLLNVAL)) {
        r.error = true;
        return r;
    }
    // A time-out returns with no bytes and with closed and error both false.
    if (p == 0) return r;
    char buf[16384];
    // Drains without waiting until maxBytes, EAGAIN or close. With the default 65536 and a
    // 16384-byte buffer, that takes at most four recv calls.
    while (r.bytes < maxBytes) {
        const size_t want = std::min(sizeof buf, maxBytes - r.bytes);
        const ssize_t n = ::recv(fd, buf, want, MSG_DONTWAIT);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            r.bytes += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            r.closed = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // A reset: what came before it is handed over, and the failure with it.
            r.error = true;
            r.closed = true;
        }
        break;
    }
    return r;
}

// Never blocks. A zero-timeout poll finds a readable descriptor, and a one-byte peek tells a FIN
// (0) from pending data; the peek leaves that data for the next read.
bool PeerClosed(int fd) {
    short rev = 0;
    const int p = PollOne(fd, POLLIN, 0, &rev);
    if (p < 0) return true;
    if (p == 0) return false;
    if (rev & (POLLERR | POLLNVAL)) return true;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return false;
}

TSocket ListenTcp(const std::string& address, uint16_t port, std::string* error) {
    sockaddr_in sa;
    if (!Address(address, port, sa)) {
        SetError(error, "bad address " + address);
        return {};
    }
    TSocket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.isOpen()) {
        SetError(error, std::strerror(errno));
        return {};
    }
    const int one = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(s.fd(), 64) != 0) {
        SetError(error, std::strerror(errno));
        return {};
    }
    return s;
}

TSocket BindUdp(const std::string& address, uint16_t port, std::string* error) {
    sockaddr_in sa;
    if (!Address(address, port, sa)) {
        SetError(error, "bad address " + address);
        return {};
    }
    TSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.isOpen()) {
        SetError(error, std::strerror(errno));
        return {};
    }
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        SetError(error, std::strerror(errno));
        return {};
    }
    return s;
}

// Returns 0 when getsockname fails, which cannot be told apart from an unbound port.
uint16_t LocalPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

} // namespace vesk::net
