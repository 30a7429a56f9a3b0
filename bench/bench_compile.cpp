// The compile of one gateway of a large project (scenes and timers included), beside
// pugixml's parse of the same file, and the compile after the save that precedes it.
#include "common/paths.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "project/zip_archive.hpp"
#include "project_generator.hpp"
#include "shell/vesk_app.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace vesk;

bench::TGeneratedProject& Project() {
    static bench::TGeneratedProject p(bench::InstallationShape());
    return p;
}

// The editors holding the large project, which is open.
struct TLoaded {
    TVeskApp all{std::string(VESK_BIN) + "/"};
    TApplicationVesk& app = all.project;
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
