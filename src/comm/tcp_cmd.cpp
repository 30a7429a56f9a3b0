/*
 * Implements the two gateway TCP clients declared in tcp_cmd.hpp. tTcpCmd runs every operation
 * under its mutex: connectLocked probes with PingHost and connects, and execute adds one write,
 * one read and a close. tTcpClient runs on one thread. connectTo sets the state that Poll relies
 * on: polling_, stopped_ and the keep-alive tick. Each Poll step may send the keep-alive, reads
 * what has arrived, passes it to onData, and calls endPolling when the connection is lost.
 * endPolling calls onDisconnect unless stop() came first.
 */
#include "comm/tcp_cmd.hpp"

#include "comm/ping.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"

namespace vesk {

bool tTcpCmd::openLocked(const std::string& address, uint16_t port) {
    socket_ = net::ConnectTcp(address, port, options_.connectTimeoutMs);
    if (!socket_.isOpen()) return false;
    // Catches a gateway that accepted the connection and then closed it at once.
    if (net::PeerClosed(socket_.fd())) {
        socket_.close();
        return false;
    }
    return true;
}

bool tTcpCmd::connectLocked(const std::string& host, uint16_t port) {
    // Closes any previous connection first, so a failed probe leaves nothing open.
    socket_.close();
    const std::string address = CanonicalIPv4(host);
    if (address.empty() || !PingHost(address)) {
        LogLine(kMsgProbeFailed);
        return false;
    }
    return openLocked(address, port);
}

bool tTcpCmd::connectTo(const std::string& host, uint16_t port) {
    std::lock_guard lock(mutex_);
    return connectLocked(host, port);
}

std::string tTcpCmd::execute(const std::string& host, uint16_t port, const std::string& frame,
                             int readTimeoutMs) {
    std::lock_guard lock(mutex_);
    std::string reply;
    // Cleared first, so any failure before the write completes leaves lastSent() false.
    lastSent_ = false;
    if (frame.empty()) return reply;
    // One probe per command: connectLocked probes, so nothing is probed before it.
    if (!connectLocked(host, port)) return reply;
    if (!net::SendAll(socket_.fd(), frame, options_.writeTimeoutMs)) {
        LogLine(kMsgSocketFailed);
        socket_.close();
        return reply;
    }
    lastSent_ = true;
    // A single read: only what arrives in the first chunk is returned.
    const net::TReadResult r = net::ReadAvailable(socket_.fd(), reply, readTimeoutMs);
    // A reset after some data discards that partial reply, so the caller sees failure as an empty
    // string.
    if (r.error) reply.clear();
    socket_.close();
    return reply;
}

bool tTcpCmd::lastSent() const {
    std::lock_guard lock(mutex_);
    return lastSent_;
}

void tTcpCmd::close() {
    std::lock_guard lock(mutex_);
    socket_.close();
}

tTcpClient::tTcpClient(std::string keepAlive, TDataFn data, TDisconnectFn disconnect,
                       tVeskProtocol::TTickFn tick, TOptions options)
    : onData(std::move(data)), onDisconnect(std::move(disconnect)),
      keepAliveText(std::move(keepAlive)), options_(options) {
    // An empty tick function keeps the default SystemTick.
    if (tick) tick_ = std::move(tick);
}

bool tTcpClient::connectTo(const std::string& host, uint16_t port) {
    // Clearing polling_ first means a failed attempt leaves Poll inert. The old connection's loss
    // is not reported.
    socket_.close();
    polling_ = false;
    const std::string address = CanonicalIPv4(host);
    if (address.empty() || !PingHost(address)) {
        LogLine(kMsgProbeFailed);
        lastConnect_ = TConnect::ProbeFailed;
        return false;
    }
    socket_ = net::ConnectTcp(address, port, options_.connectTimeoutMs);
    if (!socket_.isOpen()) {
        LogLine(kMsgSocketFailed);
        lastConnect_ = TConnect::SocketFailed;
        return false;
    }
    if (net::PeerClosed(socket_.fd())) {
        socket_.close();
        lastConnect_ = TConnect::PeerClosed;
        return false;
    }
    lastConnect_ = TConnect::Connected;
    // A new run clears any earlier stop(), so this connection's loss does reach onDisconnect.
    stopped_ = false;
    polling_ = true;
    // Starts the keep-alive clock now, so the first keep-alive goes out one interval after
    // connecting.
    lastKeepAliveTick_ = tick_();
    return true;
}

void tTcpClient::stop() {
    polling_ = false;
    stopped_ = true;
    socket_.close();
}

bool tTcpClient::send(std::string_view text) {
    if (!socket_.isOpen()) return false;
    sending_ = true;
    const bool ok = net::SendAll(socket_.fd(), text, options_.writeTimeoutMs);
    sending_ = false;
    if (!ok) {
        LogLine(kMsgSocketFailed);
        // The next poll step sees the closed connection and reports it.
        socket_.close();
    }
    return ok;
}

void tTcpClient::endPolling() {
    polling_ = false;
    socket_.close();
    // After this Poll returns at once because polling_ is false, so onDisconnect fires at most
    // once per run.
    if (onDisconnect && !stopped_) onDisconnect();
}

void tTcpClient::Poll() {
    if (!polling_) return;
    if (!socket_.isOpen()) {
        endPolling();
        return;
    }
    // Skipped while a send() is in progress.
    if (!keepAliveText.empty() && !sending_) {
        const uint32_t now = tick_();
        // Unsigned subtraction survives the tick counter wrapping. With last 0xFFFFFF00 and now
        // 0x00000100 the gap is 0x200, which is 512 ms.
        if (static_cast<uint32_t>(now - lastKeepAliveTick_) >
            static_cast<uint32_t>(options_.keepAliveIntervalMs)) {
            lastKeepAliveTick_ = now;
            if (!send(keepAliveText)) {
                endPolling();
                return;
            }
        }
    }
    std::string bytes;
    const net::TReadResult r = net::ReadAvailable(socket_.fd(), bytes, options_.pollWaitMs);
    // Computed before onData runs, because the handler may change the client's state.
    const bool lost = r.error || r.closed;
    if (!bytes.empty() && onData) onData(bytes);
    // The handler may have stopped or reconnected; only a lost connection of this
    // polling run is reported.
    if (lost && polling_) endPolling();
}

} // namespace vesk
