#pragma once
// The file service: "down NAME$" followed by the bytes stores a file (whole or not at
// all), "read NAME$" sends one back; names stay under the gateway's files folder.
#include "comm/socket_io.hpp"
#include "gateway/connection.hpp"
#include "gateway/gateway_state.hpp"

#include <cstdint>
#include <string>

namespace vesk::gw {

struct TServerOptions;

class TFileService : public TService {
  public:
    TFileService(const TServerOptions& options, TGatewayState& state, TConnPool& pool);

    bool open(std::string& error) override;
    void watch(TPollRound& round) override;
    uint16_t port() const { return net::LocalPort(listen_.fd()); }

  private:
    class TFileConn;

    const TServerOptions& options_;
    TGatewayState& state_;
    TConnPool& pool_;
    net::TSocket listen_;
};

} // namespace vesk::gw
