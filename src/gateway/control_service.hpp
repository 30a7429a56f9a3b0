#pragma once
// Control input: one line per connection on a local socket, or lines on standard input
// ("press P K", "state", "fail MODE", "quit"). A new control command is one add() call
// where the gateway assembles its services.
#include "comm/socket_io.hpp"
#include "common/strings.hpp"
#include "gateway/connection.hpp"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesk::gw {

struct TServerOptions;

// Takes the words of the line (the verb first) and returns the reply lines.
using TControlHandler = std::function<std::vector<std::string>(const TStrings& words)>;

class TControlService : public TService {
  public:
    // stop: asks the gateway to stop (standard input ended with --exit-on-eof).
    TControlService(const TServerOptions& options, TConnPool& pool, std::function<void()> stop);
    ~TControlService() override;

    // Never fails: without a control socket the gateway still takes standard input.
    bool open(std::string& error) override;
    void watch(TPollRound& round) override;
    // The control socket's path; empty when there is none.
    const std::string& path() const { return path_; }
    // The loopback TCP port control lines are taken on; 0 when there is none.
    uint16_t tcpPort() const { return tcp_.isOpen() ? net::LocalPort(tcp_.fd()) : 0; }

    // A command of `words` words (the verb counted) starting with verb.
    void add(const std::string& verb, size_t words, TControlHandler handler);
    // Runs one control line; the reply lines.
    std::vector<std::string> run(const std::string& line) const;

  private:
    class TControlConn;
    void readStdin();

    const TServerOptions& options_;
    TConnPool& pool_;
    std::function<void()> stop_;
    net::TSocket listen_;
    net::TSocket tcp_;
    std::string path_;
    bool stdinOpen_ = false;
    std::string stdinBuf_;
    std::map<std::pair<std::string, size_t>, TControlHandler> commands_;
};

} // namespace vesk::gw
