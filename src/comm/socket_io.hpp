#pragma once
// Thin POSIX socket helpers shared by the command client, the file transfer and the
// virtual gateway. Sockets are non-blocking; every wait is bounded by a time-out.
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::net {

// Owns one descriptor.
class TSocket {
  public:
    TSocket() = default;
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket() { close(); }
    TSocket(TSocket&& other) noexcept : fd_(other.release()) {}
    TSocket& operator=(TSocket&& other) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release();
    void close();
    // Closes with a reset, so the peer sees an abort rather than a normal end.
    void reset();

  private:
    int fd_ = -1;
};

// Connects to ip:port within timeoutMs; a closed socket on any failure (error says why).
TSocket ConnectTcp(const std::string& ip, uint16_t port, int timeoutMs,
                   std::string* error = nullptr);

// Writes every byte, waiting at most timeoutMs for the peer to make room each time.
bool SendAll(int fd, std::string_view data, int timeoutMs);

struct TReadResult {
    size_t bytes = 0;    // appended to the output
    bool closed = false; // the peer closed its side (after the bytes, if any)
    bool error = false;  // the socket failed (a reset), possibly after some bytes
};

// Waits up to timeoutMs for the first arrival, then takes what has arrived (at most
// maxBytes) without waiting further.
TReadResult ReadAvailable(int fd, std::string& out, int timeoutMs, size_t maxBytes = 65536);

// True when the peer has closed the connection or the socket has failed; pending data
// is left in place.
bool PeerClosed(int fd);

// Listening TCP socket on address:port (port 0 picks one); closed on failure.
TSocket ListenTcp(const std::string& address, uint16_t port, std::string* error = nullptr);
// Bound UDP socket on address:port; closed on failure.
TSocket BindUdp(const std::string& address, uint16_t port, std::string* error = nullptr);
// The port a bound socket got.
uint16_t LocalPort(int fd);

} // namespace vesk::net
