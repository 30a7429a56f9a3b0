/*
 * The clock is a base time plus the source time elapsed since a base reading, scaled by the rate.
 * Set, run and step each re-anchor the base first, so a new rate or time applies only from that
 * moment. Alongside it are parsers and a formatter for the text forms of times and durations.
 */
#include "gateway/sim_clock.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace vesk::gw {

namespace {

// This is 400 days. It is checked for each number and for each running total, which also keeps v *
// scale within int64.
constexpr int64_t kMaxStepMs = 400LL * 24 * 3600 * 1000;

} // namespace

TSimClock::TSimClock(TSource source, int64_t startMs)
    : source_(std::move(source)), baseMs_(startMs), baseSource_(source_()) {}

int64_t TSimClock::now() const {
    // At rate 2, 1500 ms of source time gives 3000 ms on the clock.
    const double elapsed = static_cast<double>(source_() - baseSource_) * factor_;
    return baseMs_ + static_cast<int64_t>(elapsed);
}

void TSimClock::rebase() {
    const int64_t n = now();
    baseSource_ = source_();
    baseMs_ = n;
}

void TSimClock::set(int64_t ms) {
    baseSource_ = source_();
    baseMs_ = ms;
}

void TSimClock::run(double factor) {
    // Folds the time run so far at the old rate into the base before the rate changes.
    rebase();
    factor_ = factor < 0 ? 0 : factor;
}

void TSimClock::step(int64_t ms) {
    rebase();
    baseMs_ += ms;
}

int64_t TSimClock::sourceMsUntil(int64_t ms) const {
    const int64_t n = now();
    if (ms <= n) return 0;
    if (factor_ <= 0) return -1;
    // Rounded up so the clock has reached ms on waking: 1000 ms at rate 3 waits 334 ms.
    const double wait = std::ceil(static_cast<double>(ms - n) / factor_);
    return wait > 1e15 ? -1 : static_cast<int64_t>(wait);
}

bool ParseLocalTime(const std::string& text, int64_t& ms) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0;
    int used = 0;
    // n counts conversions but not %n, so it is 6 without seconds and 7 with them; used ends after
    // the last field read, which lets the size check reject trailing text.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &y, &mo, &d, &sep, &h,
                              &mi, &used, &s, &used);
    if (n < 6 || (sep != ' ' && sep != 'T') || static_cast<size_t>(used) != text.size())
        return false;
    if (n == 6) s = 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    std::tm check = tm;
    const std::time_t t = std::mktime(&check);
    // mktime normalises out-of-range fields, so a date such as the 31st of April comes back
    // changed and is refused.
    if (t == static_cast<std::time_t>(-1) || check.tm_mday != d || check.tm_mon != mo - 1 ||
        check.tm_hour != h || check.tm_min != mi || s > 59)
        return false;
    ms = static_cast<int64_t>(t) * 1000;
    return true;
}

std::string FormatLocalTime(int64_t ms) {
    // Rounds towards earlier seconds, so -1 ms is second -1, not 0.
    const std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

bool ParseDuration(const std::string& text, int64_t& ms) {
    ms = 0;
    size_t i = 0;
    if (text.empty()) return false;
    while (i < text.size()) {
        int64_t v = 0;
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + (text[i] - '0');
            if (v > kMaxStepMs) return false;
            ++i;
        }
        // A unit with no number before it, as in "h" or "m5", is refused.
        if (i == start) return false;
        std::string unit;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
            unit.push_back(text[i++]);
        int64_t scale;
        if (unit.empty() || unit == "s")
            scale = 1000;
        else if (unit == "ms")
            scale = 1;
        else if (unit == "m")
            scale = 60000;
        else if (unit == "h")
            scale = 3600000;
        else if (unit == "d")
            scale = 86400000;
        else
            return false;
        ms += v * scale;
        if (ms > kMaxStepMs) return false;
    }
    // "0" and "0s" are refused.
    return ms > 0;
}

} // namespace vesk::gw
