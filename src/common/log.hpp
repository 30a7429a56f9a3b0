#pragma once
// The log memo of the main window, seen from the core. The GUI installs a sink that
// shows lines in Memo1; the CLI prints them; tests capture them.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vesk {

class ILogSink {
  public:
    virtual ~ILogSink() = default;
    virtual void Line(const std::string& text) = 0;
    virtual void Clear() = 0;
};

// Installs a sink for the whole process (nullptr: lines are dropped). Returns the old one.
ILogSink* SetLogSink(ILogSink* sink);
ILogSink* CurrentLogSink();

void LogLine(const std::string& text);
void ClearLog();

// Collects lines; for tests and for callers that want the lines of one operation.
class TCapturingLog : public ILogSink {
  public:
    void Line(const std::string& text) override;
    void Clear() override;
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    std::string Joined() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Installs a sink for the lifetime of the guard and restores the previous one.
class TLogScope {
  public:
    explicit TLogScope(ILogSink* sink) : previous_(SetLogSink(sink)) {}
    ~TLogScope() { SetLogSink(previous_); }
    TLogScope(const TLogScope&) = delete;
    TLogScope& operator=(const TLogScope&) = delete;

  private:
    ILogSink* previous_;
};

// Takes the lines logged by the calling thread only, for the lifetime of the guard (a
// worker's exchange whose lines belong to its result, not to the shared sink).
class TThreadLogScope {
  public:
    explicit TThreadLogScope(ILogSink* sink);
    ~TThreadLogScope();
    TThreadLogScope(const TThreadLogScope&) = delete;
    TThreadLogScope& operator=(const TThreadLogScope&) = delete;

  private:
    ILogSink* previous_;
};

} // namespace vesk
