#pragma once
// The gateway's own clock: local wall time in milliseconds that runs at a chosen rate
// over a monotonic source, can be set, stopped, and stepped. The source is injected, so
// tests move time without sleeping.
#include <cstdint>
#include <functional>
#include <string>

namespace vesk::gw {

class TSimClock {
  public:
    using TSource = std::function<int64_t()>; // monotonic milliseconds

    // Starts at startMs (milliseconds since the epoch) running at rate 1.
    TSimClock(TSource source, int64_t startMs);

    int64_t now() const;
    void set(int64_t ms);
    // factor 0 stops the clock; the time stays where it is.
    void run(double factor);
    double factor() const { return factor_; }
    // Moves the clock on by ms (also while stopped).
    void step(int64_t ms);
    // Milliseconds of the source until the clock reaches ms; -1 when it never will.
    int64_t sourceMsUntil(int64_t ms) const;

  private:
    void rebase();
    TSource source_;
    int64_t baseMs_;
    int64_t baseSource_;
    double factor_ = 1.0;
};

// "2026-01-05 07:30:00" (or "2026-01-05T07:30", seconds optional) in local time -> ms.
bool ParseLocalTime(const std::string& text, int64_t& ms);
std::string FormatLocalTime(int64_t ms);
// "90", "90s", "10m", "2h", "1d", "500ms", or several of them: "1h30m"; > 0.
bool ParseDuration(const std::string& text, int64_t& ms);

} // namespace vesk::gw
