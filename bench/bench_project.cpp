// Loading, saving and snapshotting the large installation through the editors, each beside
// pugixml's own parse and save of the same file.
#include "alternate.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project_generator.hpp"
#include "shell/vesk_app.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vesk;

bench::TGeneratedProject& Project() {
    static bench::TGeneratedProject p(bench::InstallationShape());
    return p;
}

// Every editor, and an open project holding the large file.
struct TLoaded {
    TVeskApp all{std::string(VESK_BIN) + "/"};
    TApplicationVesk& app = all.project;
    TLoaded() {
        app.templatePath = JoinPath(Project().dir, "no-template");
        app.projectDir = Project().dir;
        app.projectFile = "bench.xml";
        EnsureDir(app.ScratchDir());
        if (!app.LoadProject(Project().file)) std::abort();
    }
};

void Counters(benchmark::State& state) {
    state.counters["file_bytes"] = static_cast<double>(Project().bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Project().bytes));
}

void BM_Load_PugixmlFloor(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        auto r = doc.load_file(Project().file.c_str());
        if (!r) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.first_child());
    }
    Counters(state);
}

void BM_Load_ThroughEditorsIntoEmpty(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto all = std::make_unique<TVeskApp>(std::string(VESK_BIN) + "/");
        state.ResumeTiming();
        if (!all->project.LoadProject(Project().file)) state.SkipWithError("load failed");
        state.PauseTiming();
        all.reset();
        state.ResumeTiming();
    }
    Counters(state);
}

// An undo step: the same tree is loaded again over itself.
void BM_Load_ThroughEditorsOverItself(benchmark::State& state) {
    TLoaded loaded;
    for (auto _ : state)
        if (!loaded.app.LoadProject(Project().file)) state.SkipWithError("load failed");
    Counters(state);
}

void BM_Save_PugixmlFloor(benchmark::State& state) {
    pugi::xml_document doc;
    doc.load_file(Project().file.c_str());
    std::string out = JoinPath(Project().dir, "floor.xml");
    for (auto _ : state)
        if (!bench::SaveProjectDocument(doc, out)) state.SkipWithError("save failed");
    Counters(state);
}

void BM_Save_SaveProject(benchmark::State& state) {
    TLoaded loaded;
    std::string out = JoinPath(Project().dir, "saved.xml");
    for (auto _ : state)
        if (!loaded.app.SaveProject(out)) state.SkipWithError("save failed");
    Counters(state);
}

void BM_Save_TakeSnapshot(benchmark::State& state) {
    TLoaded loaded;
    for (auto _ : state)
        loaded.app.TakeSnapshot();
    Counters(state);
}

// An edit's snapshot in alternation with pugixml's save of the same document: the time
// the GUI thread spends (the window writes snapshots in the background), and the time
// until the snapshot is on disk.
// The GUI thread's share: its median and the most it may be.
void GuiCounters(benchmark::State& state, const bench::TAlternation& gui, double targetMs) {
    state.counters["gui_ms"] = bench::Median(gui.subject) * 1e3;
    state.counters["gui_target_ms"] = targetMs;
    Counters(state);
}

void BM_Snapshot_VsPugixmlSave(benchmark::State& state) {
    TLoaded loaded;
    // What the writer posts is taken in by WaitForSnapshots on this thread.
    loaded.app.WriteSnapshotsInBackground([](std::function<void()>) {});
    pugi::xml_document doc;
    doc.load_file(Project().file.c_str());
    const std::string out = JoinPath(Project().dir, "floor.xml");
    bench::TAlternation total, gui;
    for (auto _ : state) {
        const double f = bench::Seconds([&] { bench::SaveProjectDocument(doc, out); });
        double g = 0;
        const double t = bench::Seconds([&] {
            g = bench::Seconds([&] { loaded.app.TakeSnapshot(); });
            loaded.app.WaitForSnapshots();
        });
        total.Add(f, t);
        gui.Add(f, g);
        state.SetIterationTime(t);
    }
    total.Report(state, 1.2);
    GuiCounters(state, gui, 50);
}

// "打开工程" as the window runs it (snapshots on their writer thread): how long the GUI
// thread is held, beside pugixml's parse of the same file.
void BM_Open_InTheWindow(benchmark::State& state) {
    TVeskApp all{std::string(VESK_BIN) + "/"};
    all.project.templatePath = JoinPath(Project().dir, "no-template");
    all.project.WriteSnapshotsInBackground([](std::function<void()>) {});
    all.actions.openFile.fileName = Project().file;
    all.actions.openFile.onShowModal = [] { return true; };
    bench::TAlternation gui;
    for (auto _ : state) {
        const double f = bench::Seconds([&] {
            pugi::xml_document doc;
            doc.load_file(Project().file.c_str());
        });
        const double g = bench::Seconds([&] { all.actions.Open(); });
        all.project.WaitForSnapshots();
        if (!all.project.IsOpen()) {
            state.SkipWithError("the project did not open");
            return;
        }
        gui.Add(f, g);
        state.SetIterationTime(g);
    }
    gui.Report(state, 0);
    GuiCounters(state, gui, 300);
}

BENCHMARK(BM_Snapshot_VsPugixmlSave)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_InTheWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_PugixmlFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ThroughEditorsIntoEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ThroughEditorsOverItself)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_PugixmlFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_TakeSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
