/*
 * Runs the gateway's UDP port. open binds the main socket and, when that is one specific
 * non-loopback IPv4 address, extra sockets on the same port for the limited broadcast address and
 * that interface's broadcast address. watch puts every socket into a poll round, and serve drains
 * the ready one and tries the handlers on each datagram. It then replies through the main socket
 * as the fail mode allows, and logs the exchange.
 */
#include "gateway/udp_service.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/strings.hpp"
#include "gateway/server_options.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vesk::gw {

TUdpService::TUdpService(const TServerOptions& options) : options_(options) {}

bool TUdpService::open(std::string& error) {
    std::string e;
    socket_ = net::BindUdp(options_.bind, static_cast<uint16_t>(options_.udpPort), &e);
    if (!socket_.isOpen()) {
        error = "udp port: " + e;
        return false;
    }
    openBroadcastSockets();
    return true;
}

void TUdpService::openBroadcastSockets() {
    broadcast_.clear();
    uint32_t bound = 0;
    // Nothing extra when the socket is bound to every interface (it already hears broadcasts) or
    // when the bind text is not an IPv4 address.
    if (::inet_pton(AF_INET, options_.bind.c_str(), &bound) != 1 || bound == INADDR_ANY) return;
    // Loopback sees no broadcasts; listening for the LAN's there would only invite them.
    if ((ntohl(bound) >> 24) == 127) return;
    std::vector<std::string> addresses{"255.255.255.255"};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET ||
                !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
                continue;
            // Only the interface carrying the bound address contributes its broadcast address,
            // beside the limited one.
            if (reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr != bound) continue;
            char ip[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr, ip,
                        sizeof ip);
            addresses.push_back(ip);
        }
        ::freeifaddrs(list);
    }
    for (const auto& a : addresses) {
        // Each extra socket binds the main socket's port, so it receives datagrams sent to that
        // broadcast address on the same port.
        net::TSocket s = net::BindUdp(a, port());
        if (s.isOpen())
            broadcast_.push_back(std::move(s));
        else
            Log("warning: no broadcasts to " + a + " will be heard");
    }
}

void TUdpService::watch(TPollRound& round) {
    round.watch(socket_.fd(), POLLIN, [this](short rev) {
        if (rev & POLLIN) serve(socket_.fd());
    });
    for (const auto& b : broadcast_)
        round.watch(b.fd(), POLLIN, [this, fd = b.fd()](short rev) {
            if (rev & POLLIN) serve(fd);
        });
}

std::string TUdpService::ownAddress(uint32_t peer) const {
    // An announce address wins, then a specific bind address; only the wildcard bind asks the
    // routing table, per peer.
    if (!options_.announce.empty()) return options_.announce;
    if (options_.bind != "0.0.0.0") return options_.bind;
    // Bound to every interface: the address the peer reaches us on.
    net::TSocket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Connecting a UDP socket sends no packet; it only chooses the route, whose local address
    // getsockname then reads back.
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

void TUdpService::serve(int fd) {
    // At most 64 datagrams per readiness event, so one busy socket cannot hold up the rest of the
    // poll round.
    for (int i = 0; i < 64; ++i) {
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        // Nonblocking read: any error, including an empty queue, ends this round.
        if (n < 0) return;
        TDatagram d;
        d.bytes.assign(buf, static_cast<size_t>(n));
        d.text = Trim(d.bytes);
        d.ownAddress = ownAddress(from.sin_addr.s_addr);
        std::optional<TFrameResult> r;
        // Handlers are tried in the order they were added; the first result that is not nullopt
        // wins.
        for (const auto& h : handlers_)
            if ((r = h(d))) break;
        if (!r)
            r = TFrameResult{"", "unknown datagram " + BytesToHex(d.bytes.substr(0, 32)) +
                                     ", no answer"};
        // Answers leave from the gateway's own address, whichever socket heard the request.
        std::string reply = r->reply;
        std::string mode;
        // Fail modes only alter real answers: Silent drops them and Garbage swaps in GarbageBytes.
        // Either is tagged in the log, which still shows the intended reply.
        if (!reply.empty() && options_.fail == TFailMode::Silent) {
            reply.clear();
            mode = " [silent]";
        } else if (!reply.empty() && options_.fail == TFailMode::Garbage) {
            reply = GarbageBytes();
            mode = " [garbage]";
        }
        if (!reply.empty())
            ::sendto(socket_.fd(), reply.data(), reply.size(), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), len);
        char ip[INET_ADDRSTRLEN] = "?";
        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        Log("udp " + std::string(ip) + ":" + std::to_string(ntohs(from.sin_port)) + " " + r->what +
            (r->reply.empty() ? "" : " -> " + r->reply) + mode);
    }
}

} // namespace vesk::gw
