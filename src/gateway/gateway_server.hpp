#pragma once
// The virtual gateway: its services (command port, file service, UDP, control input)
// assembled around one state and served in one poll() loop.
#include "gateway/command_service.hpp"
#include "gateway/connection.hpp"
#include "gateway/control_service.hpp"
#include "gateway/file_service.hpp"
#include "gateway/gateway_state.hpp"
#include "gateway/server_options.hpp"
#include "gateway/udp_service.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vesk::gw {

class TGatewayServer {
  public:
    explicit TGatewayServer(TServerOptions options);
    ~TGatewayServer();

    // Opens every service and prints the ready line; false (error set) when one fails.
    bool start(std::string& error);
    // Serves until stop is requested; returns the exit code.
    int run();
    // Safe from a signal handler.
    static void RequestStop();

    // A control command ("press P K", "state", "fail MODE", "quit"); the reply lines.
    std::vector<std::string> command(const std::string& line) { return control_.run(line); }

  private:
    void addControlCommands();

    TServerOptions options_;
    TGatewayState state_;
    TConnPool pool_;
    TCommandService commands_;
    TFileService files_;
    TUdpService udp_;
    TControlService control_;
    // In the order they are served each round.
    std::vector<TService*> services_;
};

} // namespace vesk::gw
