#pragma once
// Starts vesk-gateway as a child process on 127.0.0.1 with free ports and a fresh state
// directory, drains its log, sends it control lines on standard input and stops it.
// Also runs the vesk tool and captures its output. Header-only: e2e tests and
// benchmarks include it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vesk::test {

// Result of a finished program.
struct TRunResult {
    int exitCode = -1;
    std::string out; // standard output and standard error, interleaved
};

namespace detail {

inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int in,
                   int out) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, out, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

inline std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

} // namespace detail

inline std::string BinPath(const std::string& name) {
    return std::string(VESK_BIN) + "/" + name;
}

// Runs a program of the build to completion (standard input closed).
inline TRunResult RunProgram(const std::string& name, const std::vector<std::string>& args) {
    TRunResult r;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return r;
    const pid_t pid = detail::Spawn(BinPath(name), args, -1, p[1]);
    ::close(p[1]);
    r.out = detail::ReadAll(p[0]);
    ::close(p[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

inline TRunResult RunVesk(const std::vector<std::string>& args) {
    return RunProgram("vesk", args);
}

// RunProgram that kills the program if it has not ended within limitMs (exit code -1
// then): for tests whose point is that a program never hangs.
inline TRunResult RunBounded(const std::string& name, const std::vector<std::string>& args,
                             int limitMs) {
    TRunResult r;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return r;
    const pid_t pid = detail::Spawn(BinPath(name), args, -1, p[1]);
    ::close(p[1]);
    std::thread reader([&] { r.out = detail::ReadAll(p[0]); });
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid > 0 && !ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    reader.join();
    ::close(p[0]);
    r.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class TGatewayProcess {
  public:
    // extraArgs go to vesk-gateway as given (e.g. {"--fail", "silent"}).
    // bind and filePort: several gateways on one file port, each on its own address.
    explicit TGatewayProcess(std::vector<std::string> extraArgs = {},
                             const std::string& bind = "127.0.0.1",
                             const std::string& fixedFilePort = "0") {
        // A gateway that has ended must not take the test down through its stdin pipe.
        std::signal(SIGPIPE, SIG_IGN);
        char pattern[] = "/tmp/vesk-gw-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        stateDir = pattern;
        std::vector<std::string> args{"--bind",      bind,          "--cmd-port",     "0",
                                      "--file-port", fixedFilePort, "--udp-port",     "0",
                                      "--state",     stateDir,      "--control-port", "0"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = detail::Spawn(BinPath("vesk-gateway"), args, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        if (pid_ <= 0) return;
        reader_ = std::thread([this] { drain(); });
        const std::string ready = waitForLog("vesk-gateway ready", 5000);
        cmdPort = portIn(ready, "cmd=");
        filePort = portIn(ready, "file=");
        udpPort = portIn(ready, "udp=");
        controlPort = portIn(ready, "control-port=");
    }

    ~TGatewayProcess() {
        stop();
        if (reader_.joinable()) reader_.join();
        if (stdout_ >= 0) ::close(stdout_);
        std::error_code ec;
        if (!stateDir.empty()) std::filesystem::remove_all(stateDir, ec);
    }

    TGatewayProcess(const TGatewayProcess&) = delete;
    TGatewayProcess& operator=(const TGatewayProcess&) = delete;

    bool started() const { return pid_ > 0 && cmdPort && filePort && udpPort; }
    std::string filesDir() const { return stateDir + "/files"; }
    std::string host() const { return "127.0.0.1"; }

    // One control line on standard input ("press 3 5", "fail silent", "state").
    void command(const std::string& line) {
        const std::string text = line + "\n";
        if (stdin_ >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(stdin_, text.data(), text.size());
        }
    }

    // Switches the failure mode and waits until the gateway has taken it.
    bool setFail(const std::string& mode) {
        const size_t before = lineCount();
        command("fail " + mode);
        return !waitForLog("fail " + mode, 3000, before).empty();
    }

    // The first log line from index `from` on containing needle, waiting up to timeoutMs;
    // empty when none came.
    std::string waitForLog(const std::string& needle, int timeoutMs, size_t from = 0) {
        std::unique_lock lock(mutex_);
        std::string found;
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = from; i < lines_.size(); ++i)
                if (lines_[i].find(needle) != std::string::npos) {
                    found = lines_[i];
                    return true;
                }
            return eof_;
        });
        return found;
    }

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    size_t lineCount() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }

    // SIGTERM, then SIGKILL if it has not ended within two seconds. Returns the exit code.
    int stop() {
        if (pid_ <= 0) return exitCode_;
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            const pid_t w = ::waitpid(pid_, &status, WNOHANG);
            if (w == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return exitCode_;
    }

    std::string stateDir;
    uint16_t cmdPort = 0;
    uint16_t filePort = 0;
    uint16_t udpPort = 0;
    uint16_t controlPort = 0;

  private:
    void drain() {
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(stdout_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            size_t nl;
            std::lock_guard lock(mutex_);
            while ((nl = pending.find('\n')) != std::string::npos) {
                lines_.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            cv_.notify_all();
        }
        std::lock_guard lock(mutex_);
        eof_ = true;
        cv_.notify_all();
    }

    static uint16_t portIn(const std::string& line, const std::string& key) {
        const size_t at = line.find(" " + key);
        if (at == std::string::npos) return 0;
        return static_cast<uint16_t>(std::atoi(line.c_str() + at + 1 + key.size()));
    }

    pid_t pid_ = -1;
    int exitCode_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    bool eof_ = false;
};

} // namespace vesk::test
