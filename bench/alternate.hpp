#pragma once
// A figure against its floor: the two run in alternation within one benchmark, so noise
// from the shared machine falls on both, and the median of the per-round ratios is
// reported beside the medians of both times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vesk::bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One round: floor and subject each measured in seconds (a run may also report its own
// time, e.g. of one thread only, by returning it).
struct TAlternation {
    std::vector<double> floor, subject, ratio;
    void Add(double f, double s) {
        floor.push_back(f);
        subject.push_back(s);
        ratio.push_back(f > 0 ? s / f : 0);
    }
    // Counters read by scripts/bench: the medians (seconds shown as ms unless a unit and
    // scale are given), the ratio and its target (0: none).
    void Report(benchmark::State& state, double target, const std::string& prefix = {},
                const std::string& unit = "ms", double scale = 1e3) const {
        state.counters[prefix + "floor_" + unit] = Median(floor) * scale;
        state.counters[prefix + "subject_" + unit] = Median(subject) * scale;
        state.counters[prefix + "ratio"] = Median(ratio);
        state.counters[prefix + "target"] = target;
    }
};

} // namespace vesk::bench
