#pragma once
// The installation at work in the gateway's own clock: actions after their delays, scene
// calls with a depth limit, timers on the minute, key presses through their bindings, and
// the values of every port.
#include "gateway/installation.hpp"
#include "gateway/sim_clock.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesk::gw {

// The four option values of a port, option 1 first.
using TValues = std::array<uint8_t, 4>;
TValues ValuesOf(uint32_t val);

class TSimulator {
  public:
    using TLog = std::function<void(const std::string&)>;
    // Scene calls nest at most this deep; a deeper call is refused with a log line.
    static constexpr int kMaxDepth = 8;
    // Actions waiting at one time; more are dropped with a log line.
    static constexpr size_t kMaxPending = 100000;

    TSimulator(TSimClock& clock, TLog log);

    // Takes a new installation: scenes, timers and names are replaced, waiting actions
    // dropped, every timer of it switched on. Port values stay.
    void install(TInstallation inst);
    // One scene or timer loaded on its own.
    void installScene(uint32_t n, std::vector<TObjAction> actions);
    void installTimer(uint32_t n, std::vector<TTimerEntry> entries);
    const TInstallation& installation() const { return inst_; }

    TValues port(uint32_t code) const;
    void setPort(uint32_t code, const TValues& v, const std::string& source);
    // False when the scene is not installed.
    bool callScene(uint32_t n, const std::string& source);
    bool deleteScene(uint32_t n);
    void setTimer(uint32_t n, bool on, const std::string& source);
    bool deleteTimer(uint32_t n);
    void runBinding(const TKeyBinding& b, const std::string& source);

    // Runs everything due up to the clock's present time, in time order.
    void advance();
    // After the clock was set (not stepped): waiting actions keep their distance, and the
    // minutes jumped over fire no timer.
    void clockJumped(int64_t fromMs);
    // The clock time of the next thing due (an action, or the next minute while a timer
    // is on); -1 when nothing is.
    int64_t nextEventMs() const;

    void setTrace(bool on) { trace_ = on; }
    bool trace() const { return trace_; }
    std::vector<std::string> describe() const;

    // What is kept between runs.
    const std::map<uint32_t, TValues>& ports() const { return ports_; }
    const std::map<uint32_t, bool>& timerStates() const { return timerOn_; }
    void restore(std::map<uint32_t, TValues> ports, std::map<uint32_t, bool> timers);

  private:
    struct TPending {
        uint32_t scene = 0;
        TObjAction action;
        int depth = 0;
    };
    void act(uint32_t obj, uint32_t val, int depth, const std::string& source);
    bool enqueueScene(uint32_t n, int depth, const std::string& source);
    void fireTimers(int64_t minuteMs);
    void applyMode(uint32_t code, int mode, const std::string& source);
    void traceLine(const std::string& source, const std::string& target,
                   const std::string& what) const;
    std::string portLabel(uint32_t code) const;

    TSimClock& clock_;
    TLog log_;
    TInstallation inst_;
    std::map<uint32_t, TValues> ports_;
    std::map<uint32_t, TValues> groups_;
    std::map<uint32_t, uint8_t> lastOn_; // last non-zero option 1 of a port
    std::map<uint32_t, bool> timerOn_;
    std::map<std::pair<int64_t, uint64_t>, TPending> pending_;
    uint64_t seq_ = 0;
    int64_t now_;
    int64_t lastMinute_;
    bool trace_ = false;
};

} // namespace vesk::gw
