/*
 * Routes log lines to the calling thread's sink when one is set, otherwise to the process-wide
 * sink held atomically, and drops them when neither exists. TCapturingLog locks its list so
 * several threads can log into it.
 */
#include "common/log.hpp"

#include <atomic>

namespace vesk {

namespace {
std::atomic<ILogSink*> g_sink{nullptr};
// Each thread's own override, set only by TThreadLogScope.
thread_local ILogSink* t_sink = nullptr;
} // namespace

ILogSink* SetLogSink(ILogSink* sink) {
    return g_sink.exchange(sink);
}
ILogSink* CurrentLogSink() {
    return g_sink.load();
}

void LogLine(const std::string& text) {
    if (t_sink)
        t_sink->Line(text);
    else if (auto* s = g_sink.load())
        s->Line(text);
}

void ClearLog() {
    if (t_sink)
        t_sink->Clear();
    else if (auto* s = g_sink.load())
        s->Clear();
}

// Saves the thread's previous sink, so nested scopes restore in reverse order.
TThreadLogScope::TThreadLogScope(ILogSink* sink) : previous_(t_sink) {
    t_sink = sink;
}

TThreadLogScope::~TThreadLogScope() {
    t_sink = previous_;
}

void TCapturingLog::Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back(text);
}

void TCapturingLog::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> TCapturingLog::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool TCapturingLog::Contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l == text) return true;
    return false;
}

std::string TCapturingLog::Joined() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& l : lines_)
        out += l + "\n";
    return out;
}

} // namespace vesk
