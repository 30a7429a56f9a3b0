#include "gateway/udp_service.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/strings.hpp"
#include "gateway/server_options.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vesk::gw {

TUdpService::TUdpService(const TServerOptions& options) : options_(options) {}

bool TUdpService::open(std::string& error) {
    std::string e;
    socket_ = net::BindUdp(options_.bind, static_cast<uint16_t>(options_.udpPort), &e);
    if (!socket_.isOpen()) error = "udp port: " + e;
    return socket_.isOpen();
}

void TUdpService::watch(TPollRound& round) {
    round.watch(socket_.fd(), POLLIN, [this](short rev) {
        if (rev & POLLIN) serve();
    });
}

std::string TUdpService::ownAddress(uint32_t peer) const {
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

void TUdpService::serve() {
    for (int i = 0; i < 64; ++i) {
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(socket_.fd(), buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        TDatagram d;
        d.bytes.assign(buf, static_cast<size_t>(n));
        d.text = Trim(d.bytes);
        d.ownAddress = ownAddress(from.sin_addr.s_addr);
        std::optional<TFrameResult> r;
        for (const auto& h : handlers_)
            if ((r = h(d))) break;
        if (!r)
            r = TFrameResult{"", "unknown datagram " + BytesToHex(d.bytes.substr(0, 32)) +
                                     ", no answer"};
        if (!r->reply.empty())
            ::sendto(socket_.fd(), r->reply.data(), r->reply.size(), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), len);
        char ip[INET_ADDRSTRLEN] = "?";
        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        Log("udp " + std::string(ip) + ":" + std::to_string(ntohs(from.sin_port)) + " " + r->what +
            (r->reply.empty() ? "" : " -> " + r->reply));
    }
}

} // namespace vesk::gw
