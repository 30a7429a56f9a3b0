/*
 * Implements the gateway's stream connections and their pool. A TConn collects output in out_ and
 * in timed_, a queue of chunks that are each due at a set moment. tick moves due chunks into out_,
 * and flush sends out_ without blocking. The pool's watch registers every socket so it is read on
 * wake-up, and asks to be woken for the next due chunk. serve then ticks and flushes each live
 * connection and drops the dead ones, so closed connections stay in the pool until that call.
 */
#include "gateway/connection.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vesk::gw {

namespace {

// A peer that does not read its replies is not buffered for without end.
constexpr size_t kMaxOut = 1 << 20;

// Gives the dotted address, a colon, and the port in host byte order. The address stays "?" if
// conversion fails.
std::string PeerName(const sockaddr_in& sa) {
    char ip[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(sa.sin_port));
}

// Turning linger on with a zero timeout makes the following close send a reset instead of an
// orderly end.
void ResetOnClose(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

} // namespace

TConn::TConn(net::TSocket sock, std::string peer)
    : sock_(std::move(sock)), peer_(std::move(peer)) {}

void TConn::queueAt(TClock::time_point due, std::string bytes) {
    // tick releases chunks only from the front, so chunks must be queued in due order. An
    // earlier-due chunk queued behind a later one waits for it.
    timed_.push_back({due, std::move(bytes)});
}

void TConn::closeWhenFlushed(bool reset) {
    closeWhenFlushed_ = true;
    resetWhenFlushed_ = reset;
}

void TConn::close(bool reset) {
    // Closing twice does nothing. dead_ also stops any further reading and flushing.
    if (dead_) return;
    if (reset && sock_.isOpen()) ResetOnClose(sock_.fd());
    sock_.close();
    dead_ = true;
}

void TConn::readReady() {
    char buf[65536];
    // At most 16 reads of 64 KiB each per wake-up, so one busy peer cannot hold up the loop. poll
    // reports the rest next round.
    for (int round = 0; round < 16 && !dead_; ++round) {
        const ssize_t n = ::recv(sock_.fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // 0 is an orderly end; any other error is reported to onPeerGone as a reset.
        if (n <= 0) {
            onPeerGone(n == 0);
            close(false);
            return;
        }
        lastActivity_ = TClock::now();
        onBytes(std::string(buf, static_cast<size_t>(n)));
        // onBytes may have queued replies. A peer that lets more than 1 MiB pile up is reset.
        if (out_.size() > kMaxOut) {
            Log(std::string(kind()) + " " + peer_ + " does not read its replies, closed");
            close(true);
            return;
        }
    }
}

void TConn::tick(TClock::time_point now) {
    while (!timed_.empty() && timed_.front().due <= now) {
        out_ += timed_.front().bytes;
        timed_.pop_front();
    }
    onTick(now);
}

void TConn::flush() {
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE. A partial send erases only the
    // bytes that left.
    while (!dead_ && !out_.empty()) {
        const ssize_t n = ::send(sock_.fd(), out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            close(false);
            return;
        }
        out_.erase(0, static_cast<size_t>(n));
        lastActivity_ = TClock::now();
        onSent();
    }
    // A pending close also waits for the timed chunks. An orderly close shuts down the write side
    // first.
    if (!dead_ && out_.empty() && closeWhenFlushed_ && timed_.empty()) {
        if (!resetWhenFlushed_) ::shutdown(sock_.fd(), SHUT_WR);
        close(resetWhenFlushed_);
    }
}

TClock::time_point TConn::wakeAt(TClock::time_point latest) const {
    if (!timed_.empty()) latest = std::min(latest, timed_.front().due);
    return ownWake(latest);
}

net::TSocket TConnPool::acceptOne(int listenFd, std::string& peer) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    net::TSocket s(
        ::accept4(listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (s.isOpen()) peer = PeerName(sa);
    return s;
}

void TConnPool::makeRoom() {
    const auto live = std::count_if(conns_.begin(), conns_.end(),
                                    [](const std::unique_ptr<TConn>& c) { return !c->dead(); });
    // Only live connections count. Dead ones still listed until serve do not.
    if (static_cast<size_t>(live) < max_) return;
    TConn* oldest = nullptr;
    for (auto& c : conns_)
        if (!c->dead() && (!oldest || c->lastActivity() < oldest->lastActivity())) oldest = c.get();
    if (oldest) {
        Log("closed " + oldest->peer() + " (idle longest) to make room");
        oldest->onEvicted();
        oldest->close(true);
    }
}

void TConnPool::watch(TPollRound& round) {
    // Connections accepted during this round are not watched yet; they are read next round.
    for (auto& c : conns_) {
        short ev = POLLIN;
        // POLLOUT is asked for only when bytes are queued; otherwise poll would wake for every
        // writable socket.
        if (!c->out_.empty()) ev |= POLLOUT;
        TConn* conn = c.get();
        round.watch(c->sock_.fd(), ev, [conn](short rev) {
            if (!conn->dead() && (rev & (POLLIN | POLLHUP | POLLERR))) conn->readReady();
        });
        // Wakes the round in time for this connection's next timed chunk.
        round.wakeBy(c->wakeAt(TClock::time_point::max()));
    }
}

void TConnPool::serve() {
    for (auto& c : conns_) {
        if (c->dead()) continue;
        // Tick comes before flush, so chunks due now leave in the same pass.
        c->tick(TClock::now());
        c->flush();
    }
    std::erase_if(conns_, [](const std::unique_ptr<TConn>& c) { return c->dead(); });
}

} // namespace vesk::gw
