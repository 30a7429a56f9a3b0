// The command-line paths as whole processes on the large installation, each in
// alternation with a program that only parses the same file and exits: wall time and
// peak memory.
#include "alternate.hpp"
#include "common/paths.hpp"
#include "project_generator.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn below passes this as the child's environment, so each process sees the benchmark's
// own variables.
extern char** environ;

namespace {

using namespace vesk;

// Generated in a child: a process started by this one inherits its peak memory as its
// own starting figure, so this one stays small.
struct TProjectFile {
    std::string dir, file;
    size_t bytes = 0;
    TProjectFile() {
        char tmpl[] = "/tmp/vesk-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        file = JoinPath(dir, "bench.xml");
        const pid_t pid = fork();
        if (pid == 0) {
            pugi::xml_document doc;
            bench::GenerateProject(doc, bench::InstallationShape());
            // _exit skips atexit handlers and static destructors, so the forked copy does not run
            // the parent's teardown; the exit code alone reports whether the save worked.
            _exit(bench::SaveProjectDocument(doc, file) ? 0 : 1);
        }
        // Stays -1 if waitpid fills nothing, which the check below rejects just as it rejects exit
        // code 1 from a failed save.
        int status = -1;
        waitpid(pid, &status, 0);
        struct stat st {};
        if (status != 0 || stat(file.c_str(), &st) != 0) std::abort();
        bytes = static_cast<size_t>(st.st_size);
    }
    ~TProjectFile() { DeleteDirTree(dir); }
};

TProjectFile& Project() {
    static TProjectFile p;
    return p;
}

// Status -1 means the process was never started or never reaped.
struct TRun {
    double seconds = 0;
    double peakBytes = 0;
    int status = -1;
};

// Runs argv with its output discarded.
TRun Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are reopened in the child only, so subject and floor write nothing to
    // the benchmark's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TRun run;
    pid_t pid = -1;
    struct rusage usage {};
    run.seconds = bench::Seconds([&] {
        // argv[0] must be a full path because posix_spawn does not search PATH. On failure, status
        // stays -1 and usage stays zero.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return;
        wait4(pid, &run.status, 0, &usage);
    });
    posix_spawn_file_actions_destroy(&actions);
    // ru_maxrss is in kilobytes on Linux, so 40,000 becomes 40,960,000 bytes.
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
    return run;
}

const std::string kBin = VESK_BIN;

// Each round runs the floor and then the subject, and stops at the first failure.
void Alternate(benchmark::State& state, const std::vector<std::string>& subject, double target,
               double memoryTarget) {
    const std::vector<std::string> floor = {kBin + "/vesk_parse_floor", Project().file};
    bench::TAlternation time, memory;
    for (auto _ : state) {
        const TRun f = Spawn(floor);
        const TRun s = Spawn(subject);
        if (f.status != 0 || s.status != 0) {
            state.SkipWithError("a process failed");
            return;
        }
        time.Add(f.seconds, s.seconds);
        memory.Add(f.peakBytes, s.peakBytes);
        state.SetIterationTime(s.seconds);
    }
    time.Report(state, target);
    // Scale 1e-6 turns bytes into MB counters, for example 52,428,800 bytes into 52.4
    // peak_subject_mb.
    memory.Report(state, memoryTarget, "peak_", "mb", 1e-6);
    state.counters["file_bytes"] = static_cast<double>(Project().bytes);
}

void BM_Process_ProjectShow(benchmark::State& state) {
    // A memory target of 0 means none is set.
    Alternate(state, {kBin + "/vesk", "project", "show", Project().file}, 1.5, 0);
}

void BM_Process_Compile(benchmark::State& state) {
    Alternate(state, {kBin + "/vesk", "compile", Project().file, "--host", bench::GatewayIp(0)}, 3,
              1.3);
}

BENCHMARK(BM_Process_ProjectShow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_Compile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
