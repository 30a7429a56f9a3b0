#pragma once
// The UDP port: each datagram goes to the first handler that takes it; an answer, if
// any, goes back to the sender. A new kind of datagram is one more handler.
#include "comm/socket_io.hpp"
#include "gateway/gateway_state.hpp"
#include "gateway/service.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk::gw {

struct TServerOptions;

struct TDatagram {
    std::string bytes;      // as received
    std::string text;       // trimmed
    std::string ownAddress; // the address the sender reaches this gateway on
};

// nullopt: not this handler's datagram. A result without reply bytes sends no answer.
using TDatagramHandler = std::function<std::optional<TFrameResult>(const TDatagram&)>;

class TUdpService : public TService {
  public:
    explicit TUdpService(const TServerOptions& options);

    bool open(std::string& error) override;
    void watch(TPollRound& round) override;
    uint16_t port() const { return net::LocalPort(socket_.fd()); }

    void addHandler(TDatagramHandler handler) { handlers_.push_back(std::move(handler)); }

  private:
    void serve(int fd);
    std::string ownAddress(uint32_t peer) const;
    // Bound to one address, the socket misses broadcasts: these sockets take them.
    void openBroadcastSockets();

    const TServerOptions& options_;
    net::TSocket socket_;
    std::vector<net::TSocket> broadcast_;
    std::vector<TDatagramHandler> handlers_;
};

// "search all" and "setip": how installers find this gateway and change its address.
void AddDiscoveryHandlers(TUdpService& udp, TGatewayState& state);

} // namespace vesk::gw
