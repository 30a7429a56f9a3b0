#pragma once
// The gateways' UDP service: "search all" and "setip" sent to a broadcast address, the
// replies read on the same socket. The target (which network, which port) is chosen
// once and kept for the whole run; every window and command that searches uses it.
#include "comm/tcp_cmd.hpp"
#include "common/strings.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Every network the machine is on.
inline constexpr const char* kBroadcastAll = "255.255.255.255";
// A datagram longer than this is cut; the gateway's replies are a few dozen bytes.
inline constexpr size_t kUdpBufferSize = 48899;

inline constexpr const char* kMsgSearchEnded = "搜索主机结束。";
inline constexpr const char* kMsgSendFailed = "广播发送失败";

// Reply waits after the last datagram.
inline constexpr int kSearchReplyMs = 1000; // the discovery window's search
inline constexpr int kHostsReplyMs = 800;   // searchHosts
inline constexpr int kSetIpReplyMs = 1000;

struct TUdpTarget {
    std::string address = kBroadcastAll;
    uint16_t port = kUdpPort;
};

// The target of every search and "setip" of this run. Thread-safe.
TUdpTarget UdpTarget();
void SetUdpTarget(const TUdpTarget& target);
// Keeps the port; an address that is not IPv4 is refused (false).
bool SetBroadcastAddress(const std::string& address);

// The address a "search all" reply names, in dotted form: the first blank-separated
// word, the part after its first "=" (up to a second "="), trimmed, when it is IPv4.
// Empty when the reply names none.
std::string ReplyAddress(std::string_view reply);

// One UDP socket allowed to broadcast; sends to the target, reads what comes back.
class tUdpClient {
  public:
    explicit tUdpClient(TUdpTarget target = UdpTarget());

    // Read between waits; a set flag ends a receive early with nothing.
    std::atomic<bool>* cancel = nullptr;

    // One datagram to the target. False (reason logged) when it could not be sent.
    bool send(std::string_view text);
    // The next datagram that arrives within timeoutMs (at most kUdpBufferSize bytes);
    // none on time-out, cancel or error.
    std::optional<std::string> receive(int timeoutMs);

    const TUdpTarget& target() const { return target_; }

  private:
    TUdpTarget target_;
    net::TSocket socket_;
};

// Broadcasts "search all" and hands the address of every reply that names one to
// onHost, in arrival order (a host answering twice comes twice), until replyMs pass
// without a datagram; then logs "搜索主机结束。". A flood ends after maxReplies.
void SearchReplies(int replyMs, const std::function<void(const std::string& address)>& onHost,
                   std::atomic<bool>* cancel = nullptr, TUdpTarget target = UdpTarget(),
                   size_t maxReplies = 4096);

// The answering hosts' addresses, repeated ones included (800 ms reply time-out).
void SearchHosts(TStrings& list, std::atomic<bool>* cancel = nullptr,
                 TUdpTarget target = UdpTarget());

// "setip HOST IP MASK GATEWAY GATEWAY" with " on" when the address comes from DHCP.
std::string SetIpText(const std::string& host, const std::string& ip, const std::string& mask,
                      const std::string& gateway, bool dhcp);

// Sends text and returns the first datagram that answers within replyMs.
std::optional<std::string> ExchangeDatagram(std::string_view text, int replyMs,
                                            TUdpTarget target = UdpTarget());

} // namespace vesk
