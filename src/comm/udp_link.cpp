/*
 * Holds the process-wide UDP target that gateway discovery uses, and the datagram exchanges built
 * on it. UdpTarget, SetUdpTarget and SetBroadcastAddress read or change that target under one
 * mutex. tUdpClient opens a broadcast-enabled socket per use; send and receive work on it. receive
 * waits to a deadline in slices, so a cancel flag is noticed. SearchReplies sends "search all" and
 * turns each reply into an address with ReplyAddress. SearchHosts and ExchangeDatagram are thin
 * wrappers that build one tUdpClient for a single exchange.
 */
#include "comm/udp_link.hpp"

#include "common/log.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace vesk {

namespace {

std::mutex g_targetMutex;

// Made on first use: a setter running during static initialisation must not be undone.
TUdpTarget& Target() {
    static TUdpTarget target;
    return target;
}

// Cancel is looked at this often while a wait runs.
constexpr int kCancelSliceMs = 50;

} // namespace

// Returns a copy taken under the lock, so later setters do not change a caller's value.
TUdpTarget UdpTarget() {
    std::lock_guard lock(g_targetMutex);
    return Target();
}

void SetUdpTarget(const TUdpTarget& target) {
    std::lock_guard lock(g_targetMutex);
    Target() = target;
}

// Only the address changes; the port is kept. Text that CanonicalIPv4 cannot turn into a dotted
// address leaves the target untouched.
bool SetBroadcastAddress(const std::string& address) {
    const std::string dotted = CanonicalIPv4(address);
    if (dotted.empty()) return false;
    std::lock_guard lock(g_targetMutex);
    Target().address = dotted;
    return true;
}

std::string ReplyAddress(std::string_view reply) {
    std::string word(reply.substr(0, reply.find(' ')));
    const size_t eq = word.find('=');
    if (eq != std::string::npos) {
        word.erase(0, eq + 1);
        const size_t second = word.find('=');
        if (second != std::string::npos) word.erase(second);
    }
    return CanonicalIPv4(Trim(word));
}

tUdpClient::tUdpClient(TUdpTarget target)
    : target_(std::move(target)),
      socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const int one = 1;
    // Without SO_BROADCAST, sending to a broadcast address is refused. A socket that failed to
    // open is reported by send.
    if (socket_.isOpen()) ::setsockopt(socket_.fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

bool tUdpClient::send(std::string_view text) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(target_.port);
    if (!socket_.isOpen() || ::inet_pton(AF_INET, target_.address.c_str(), &sa.sin_addr) != 1) {
        LogLine(std::string(kMsgSendFailed) + " " + target_.address);
        return false;
    }
    for (;;) {
        const ssize_t n = ::sendto(socket_.fd(), text.data(), text.size(), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (n < 0 && errno == EINTR) continue;
        // A datagram is sent whole or not at all, so any other count is logged as a failure.
        if (n == static_cast<ssize_t>(text.size())) return true;
        LogLine(std::string(kMsgSendFailed) + " " + target_.address + ": " +
                (n < 0 ? std::strerror(errno) : "short write"));
        return false;
    }
}

std::optional<std::string> tUdpClient::receive(int timeoutMs) {
    if (!socket_.isOpen()) return std::nullopt;
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // A datagram longer than this buffer is truncated by recv.
    std::vector<char> buf(kUdpBufferSize);
    for (;;) {
        if (cancel && cancel->load()) return std::nullopt;
        const ssize_t n = ::recv(socket_.fd(), buf.data(), buf.size(), MSG_DONTWAIT);
        // An empty datagram is returned as an empty string, not as no reply.
        if (n >= 0) return std::string(buf.data(), static_cast<size_t>(n));
        // An ICMP error reported for an earlier datagram is no reply; keep waiting.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNREFUSED &&
            errno != EHOSTUNREACH && errno != ENETUNREACH)
            return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{socket_.fd(), POLLIN, 0};
        // With a cancel flag, poll waits at most 50 ms at a time, so a cancel is seen within about
        // that long. Without one it waits all the time left.
        const int slice = static_cast<int>(std::min<long long>(left, kCancelSliceMs));
        if (::poll(&p, 1, cancel ? slice : static_cast<int>(left)) < 0 && errno != EINTR)
            return std::nullopt;
    }
}

// replyMs restarts for each reply, so the wait ends after replyMs of silence or after maxReplies
// replies. Unparsable replies still count. The end message is logged even when the send fails.
void SearchReplies(int replyMs, const std::function<void(const std::string&)>& onHost,
                   std::atomic<bool>* cancel, TUdpTarget target, size_t maxReplies) {
    tUdpClient udp(std::move(target));
    udp.cancel = cancel;
    if (udp.send("search all")) {
        for (size_t n = 0; n < maxReplies; ++n) {
            const auto reply = udp.receive(replyMs);
            if (!reply) break;
            const std::string address = ReplyAddress(*reply);
            if (!address.empty() && onHost) onHost(address);
        }
    }
    LogLine(kMsgSearchEnded);
}

void SearchHosts(TStrings& list, std::atomic<bool>* cancel, TUdpTarget target) {
    // Cleared first. Every reply with an address is appended, so a gateway that answers twice
    // appears twice.
    list.clear();
    SearchReplies(
        kHostsReplyMs, [&list](const std::string& a) { list.push_back(a); }, cancel,
        std::move(target));
}

std::string SetIpText(const std::string& host, const std::string& ip, const std::string& mask,
                      const std::string& gateway, bool dhcp) {
    return "setip " + host + " " + ip + " " + mask + " " + gateway + " " + gateway +
           (dhcp ? " on" : "");
}

// One datagram out and at most one reply back. Nothing is returned when the send fails, the wait
// times out, or the socket errors.
std::optional<std::string> ExchangeDatagram(std::string_view text, int replyMs, TUdpTarget target) {
    tUdpClient udp(std::move(target));
    if (!udp.send(text)) return std::nullopt;
    return udp.receive(replyMs);
}

} // namespace vesk
