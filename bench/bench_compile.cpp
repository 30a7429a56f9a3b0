// The compile of one gateway of a large project (scenes and timers included), beside
// pugixml's parse of the same file, and the compile after the save that precedes it.
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "project/zip_archive.hpp"
#include "project_generator.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace vesk;

bench::TProjectShape Shape() {
    bench::TProjectShape s;
    s.scenesPerGateway = 200;
    s.actionsPerScene = 16;
    s.timersPerGateway = 100;
    s.actionsPerTimer = 8;
    return s;
}

bench::TGeneratedProject& Project() {
    static bench::TGeneratedProject p(Shape());
    return p;
}

// The editors holding the large project, which is open.
struct TLoaded {
    TWorkspace ws;
    struct TCatalogue {
        explicit TCatalogue(TWorkspace& ws) { ws.defs.Load(std::string(VESK_BIN) + "/"); }
    } catalogue{ws};
    TAppDeviceName dev{ws};
    TAppScene scene{ws};
    TAppTimer timer{ws};
    TApplicationVesk app{ws};
    TLoaded() {
        app.templatePath = JoinPath(Project().dir, "no-template");
        app.projectDir = Project().dir;
        app.projectFile = "bench.xml";
        if (!app.LoadProject(Project().file)) std::abort();
    }
};

const std::string kHost = bench::GatewayIp(0);

void Counters(benchmark::State& state) {
    state.counters["file_bytes"] = static_cast<double>(Project().bytes);
    state.counters["object_files"] =
        static_cast<double>(ArchivableFiles(HostObjectsDir(Project().dir, kHost)).size());
}

void BM_Compile_PugixmlFloor(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(Project().file.c_str())) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.counters["file_bytes"] = static_cast<double>(Project().bytes);
}

// Read, parse and check the saved file, write the gateway's object files, pack them.
void BM_Compile_OneGateway(benchmark::State& state) {
    TLoaded loaded;
    for (auto _ : state)
        if (!Compile(loaded.app, kHost, Project().file)) state.SkipWithError("compile failed");
    if (CheckArchive(Project().dir, kHost) != TArchiveState::Ready)
        state.SkipWithError("no clean archive");
    Counters(state);
}

// "编译" as the dialog runs it: the save of the whole project first.
void BM_Compile_SaveAndCompile(benchmark::State& state) {
    TLoaded loaded;
    for (auto _ : state)
        if (!SaveAndCompile(loaded.app, kHost)) state.SkipWithError("compile failed");
    Counters(state);
}

BENCHMARK(BM_Compile_PugixmlFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile_OneGateway)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile_SaveAndCompile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
