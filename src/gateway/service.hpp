#pragma once
// What every service of the virtual gateway plugs into: one poll() round at a time. A new
// service implements TService and is added where the gateway assembles its services.
#include <chrono>
#include <functional>
#include <poll.h>
#include <string>
#include <vector>

namespace vesk::gw {

using TClock = std::chrono::steady_clock;

// One line of the gateway's log (standard output, flushed at once: tests read it live).
void Log(const std::string& line);

// The descriptors one poll() round waits on, each with what to do when it wakes, and the
// latest moment the round sleeps until.
class TPollRound {
  public:
    explicit TPollRound(TClock::time_point wake) : wake_(wake) {}

    // ready(revents) runs after the wait when the descriptor reported anything; the
    // index names the descriptor for revents().
    size_t watch(int fd, short events, std::function<void(short)> ready = {});
    void wakeBy(TClock::time_point t) {
        if (t < wake_) wake_ = t;
    }

    // Waits; false (errno set) when poll() itself fails.
    bool wait();
    // Runs the callbacks of the descriptors that woke, in the order they were watched.
    void dispatch();
    short revents(size_t index) const { return fds_[index].revents; }

  private:
    struct TWatch {
        std::function<void(short)> ready;
    };
    std::vector<pollfd> fds_;
    std::vector<TWatch> watches_;
    TClock::time_point wake_;
};

// A part of the gateway with its own sockets and connection state.
class TService {
  public:
    virtual ~TService() = default;
    // Binds what it serves on; false with error set when it cannot.
    virtual bool open(std::string& error) = 0;
    // Adds what it waits on in this round.
    virtual void watch(TPollRound& round) = 0;
};

} // namespace vesk::gw
