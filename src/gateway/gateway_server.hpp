#pragma once
// The virtual gateway's network side: command frames, file service, UDP search/setip,
// a control socket and standard input, all in one poll() loop.
#include "comm/socket_io.hpp"
#include "gateway/gateway_state.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vesk::gw {

// Misbehaviours a test or demo can switch on.
enum class TFailMode { None, Silent, Split, CloseMid, Garbage, Slow };
bool ParseFailMode(const std::string& text, TFailMode& mode);
const char* FailModeName(TFailMode mode);

struct TServerOptions {
    std::string bind = "127.0.0.1";
    int cmdPort = 5000; // 0: any free port (the ready line tells which)
    int filePort = 6001;
    int udpPort = 6002;
    std::string stateDir = "vesk-gateway-state";
    std::string controlPath; // empty: stateDir/control.sock
    TFailMode fail = TFailMode::None;
    int splitMs = 50;
    int slowMs = 700;
    uint64_t closeAfter = 460; // bytes of an upload taken before closing in close-mid
    int idleMs = 30000;        // file-service connections without traffic are closed
    bool readStdin = true;
    bool exitOnEof = false;
    size_t maxConnections = 128;
    uint64_t maxUpload = 512ull << 20;
};

class TGatewayServer {
  public:
    explicit TGatewayServer(TServerOptions options);
    ~TGatewayServer();

    // Binds every socket and prints the ready line; false (error set) when one fails.
    bool start(std::string& error);
    // Serves until stop is requested; returns the exit code.
    int run();
    // Safe from a signal handler.
    static void RequestStop();

    // A control command ("press P K", "state", "fail MODE", "quit"); the reply lines.
    std::vector<std::string> command(const std::string& line);

  private:
    using TClock = std::chrono::steady_clock;
    struct TConn;

    void acceptOn(int listenFd, int kind);
    void readConn(TConn& c);
    void onCmdBytes(TConn& c, const std::string& bytes);
    void onFileBytes(TConn& c, std::string bytes);
    void onControlBytes(TConn& c, const std::string& bytes);
    void startFileCommand(TConn& c, const std::string& commandText, std::string rest);
    void refillDownload(TConn& c);
    void flush(TConn& c);
    void tick(TConn& c);
    void finishUpload(TConn& c);
    void dropUpload(TConn& c);
    void close(TConn& c, bool reset);
    void queueReply(TConn& c, const std::string& reply);
    void serveUdp();
    void readStdin();
    std::string ownAddress(uint32_t peer) const;
    void log(const std::string& line);

    TServerOptions options_;
    TGatewayState state_;
    net::TSocket cmdListen_, fileListen_, controlListen_, udp_;
    std::string controlPath_;
    bool stdinOpen_ = false;
    std::string stdinBuf_;
    std::vector<std::unique_ptr<TConn>> conns_;
};

} // namespace vesk::gw
