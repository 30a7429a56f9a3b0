#pragma once
// The command port: frames in, answers out, key reports pushed to every open connection.
// What a frame does is the gateway state's business (gateway/frame_handlers.cpp); this
// service owns the connections and how a failure mode bends the answers.
#include "comm/socket_io.hpp"
#include "gateway/connection.hpp"
#include "gateway/fail_mode.hpp"
#include "gateway/gateway_state.hpp"

#include <cstdint>
#include <string>

namespace vesk::gw {

struct TServerOptions;

class TCommandService : public TService {
  public:
    TCommandService(const TServerOptions& options, TGatewayState& state, TConnPool& pool);

    bool open(std::string& error) override;
    void watch(TPollRound& round) override;
    uint16_t port() const { return net::LocalPort(listen_.fd()); }

    // Sends bytes to every open command connection; how many got them.
    int broadcast(const std::string& bytes);

  private:
    class TCmdConn;
    void answer(TCmdConn& c, const TFrame& frame);
    void queueReply(TCmdConn& c, const std::string& reply);

    const TServerOptions& options_;
    TGatewayState& state_;
    TConnPool& pool_;
    net::TSocket listen_;
};

} // namespace vesk::gw
