#pragma once
// Command frames over short TCP connections (tTcpCmd) and a polled long-lived
// connection (tTcpClient). Both probe the gateway with PingHost before connecting.
// Failures come back as results and log lines; nothing throws.
#include "comm/socket_io.hpp"
#include "comm/vesk_protocol.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk {

// The probe got no answer.
inline constexpr const char* kMsgProbeFailed = "连接失败！";
// A socket operation failed after the probe.
inline constexpr const char* kMsgSocketFailed = "连接失败!";
// A command that reached the gateway but brought nothing back (CLI and value reads).
inline constexpr const char* kMsgNoReply = "未收到应答";
// A reply that is not what the command expects; its length follows.
inline constexpr const char* kMsgBadReply = "应答无效: ";

struct TTcpCmdOptions {
    int connectTimeoutMs = 500;
    int writeTimeoutMs = 2000;
};

struct TTcpClientOptions {
    int connectTimeoutMs = 1000;
    int pollWaitMs = 1; // wait for data inside one poll step; 0 never blocks
    int keepAliveIntervalMs = 1000;
    int writeTimeoutMs = 2000;
};

// Sends one frame, returns the first chunk of the answer. One instance may be shared by
// threads; calls are serialised.
class tTcpCmd {
  public:
    using TOptions = TTcpCmdOptions;

    tTcpCmd() = default;
    explicit tTcpCmd(TOptions options) : options_(options) {}

    // Probe, connect within the connect time-out and check the peer is still there.
    // The connection stays open until the next call or close(). Logs "连接失败！" when
    // the probe fails; a refused or timed-out connect returns false without a message.
    bool connectTo(const std::string& host, uint16_t port);

    // Probe, connect, one write of the frame, the first chunk that arrives within
    // readTimeoutMs, close. Empty when nothing came or anything failed; a failed write
    // logs "连接失败!". An empty frame sends nothing.
    std::string execute(const std::string& host, uint16_t port, const std::string& frame,
                        int readTimeoutMs);

    // The last execute reached the gateway and wrote its whole frame.
    bool lastSent() const;
    void close();

    const TOptions& options() const { return options_; }

  private:
    bool connectLocked(const std::string& host, uint16_t port);
    bool openLocked(const std::string& address, uint16_t port);

    TOptions options_;
    mutable std::mutex mutex_;
    net::TSocket socket_;
    bool lastSent_ = false;
};

// A connection kept open and polled by its owner (a 20 ms timer on the GUI thread):
// received chunks go to onData, a lost connection to onDisconnect once, a stop() to
// nobody. Not thread-safe: one owner thread calls every member.
class tTcpClient {
  public:
    using TDataFn = std::function<void(const std::string& bytes)>;
    using TDisconnectFn = std::function<void()>;

    static constexpr int kPollIntervalMs = 20;

    using TOptions = TTcpClientOptions;

    tTcpClient() = default;
    tTcpClient(std::string keepAliveText, TDataFn onData, TDisconnectFn onDisconnect,
               tVeskProtocol::TTickFn tick = {}, TOptions options = {});
    ~tTcpClient() = default;
    tTcpClient(const tTcpClient&) = delete;
    tTcpClient& operator=(const tTcpClient&) = delete;

    TDataFn onData;
    TDisconnectFn onDisconnect;
    std::string keepAliveText; // sent once a second while connected; empty: never

    // Probe ("连接失败！" when it fails), connect, start polling. A refused or timed-out
    // connect logs "连接失败!" and returns false.
    bool connectTo(const std::string& host, uint16_t port);
    // How the last connectTo ended.
    enum class TConnect { Connected, ProbeFailed, SocketFailed, PeerClosed };
    TConnect lastConnect() const { return lastConnect_; }
    // Ends polling and closes without calling onDisconnect.
    void stop();
    // One write of text; false when no connection stood or the write failed (then
    // "连接失败!" is logged and the next Poll reports the lost connection).
    bool send(std::string_view text);
    // One poll step; the owner calls it every kPollIntervalMs while polling() is true.
    void Poll();

    bool polling() const { return polling_; }
    bool connected() const { return socket_.isOpen(); }
    // The descriptor, for owners that want to watch it; -1 when closed.
    int fd() const { return socket_.fd(); }

  private:
    void endPolling();

    TOptions options_;
    tVeskProtocol::TTickFn tick_ = &tVeskProtocol::SystemTick;
    net::TSocket socket_;
    bool polling_ = false;
    bool stopped_ = false;
    bool sending_ = false;
    uint32_t lastKeepAliveTick_ = 0;
    TConnect lastConnect_ = TConnect::SocketFailed;
};

} // namespace vesk
