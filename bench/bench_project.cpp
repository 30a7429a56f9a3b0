// Loading, saving and snapshotting the large installation through the editors, each beside
// pugixml's own parse and save of the same file.
#include "alternate.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/scene_grid.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project_generator.hpp"
#include "shell/vesk_app.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#if VESK_BENCH_WINDOW
#include "ui/forms.hpp"
#include "ui/main_window.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#endif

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

// The GUI thread's share: its median and the most it may be.
void GuiCounters(benchmark::State& state, const bench::TAlternation& gui, double targetMs) {
    state.counters["gui_ms"] = bench::Median(gui.subject) * 1e3;
    state.counters["gui_target_ms"] = targetMs;
    Counters(state);
}

// A typed edit of a scene action's delay, as the window commits it (the editor stores
// the grid and records the snapshot), in alternation with pugixml's save of the same
// document: the time the GUI thread spends (the window writes snapshots in the
// background), and the time until the snapshot is on disk. Every round changes the scene
// section, the largest, so no snapshot is one of unchanged sections.
void BM_Snapshot_VsPugixmlSave(benchmark::State& state) {
    TLoaded loaded;
    // What the writer posts is taken in by WaitForSnapshots on this thread.
    loaded.app.WriteSnapshotsInBackground([](std::function<void()>) {});
    // Loaded again as the window opens it, with the snapshot writer.
    if (!loaded.app.LoadProject(Project().file)) std::abort();
    loaded.app.WaitForSnapshots();
    TTreeModel& scenes = loaded.all.ws.trees[catScenes];
    TGridModel& grid = *loaded.all.ws.grids[catScenes];
    if (scenes.Count() == 0 || scenes.Root(0)->Count() == 0) {
        state.SkipWithError("the project has no scene");
        return;
    }
    scenes.Select(scenes.Root(scenes.Count() / 2)->Child(0));
    auto edit = [&] {
        grid.SetCell(scDelay, 1, grid.Cell(scDelay, 1) == "7" ? "8" : "7");
        loaded.all.ctl.EditChanged(catScenes);
        loaded.all.ctl.EditDone(catScenes);
    };
    pugi::xml_document doc;
    doc.load_file(Project().file.c_str());
    const std::string out = JoinPath(Project().dir, "floor.xml");
    bench::TAlternation total, gui;
    for (auto _ : state) {
        const double f = bench::Seconds([&] { bench::SaveProjectDocument(doc, out); });
        const uint64_t before = loaded.app.undoIndex;
        double g = 0;
        const double t = bench::Seconds([&] {
            g = bench::Seconds(edit);
            loaded.app.WaitForSnapshots();
        });
        if (static_cast<uint64_t>(loaded.app.undoIndex) == before) {
            state.SkipWithError("the edit recorded no snapshot");
            return;
        }
        total.Add(f, t);
        gui.Add(f, g);
        state.SetIterationTime(t);
    }
    total.Report(state, 1.2);
    GuiCounters(state, gui, 50);
}

// Rounds of "打开工程" beside pugixml's parse of the same file. measure runs the open it
// is given and tells the GUI thread's longest block; settle takes in what it left behind.
void OpenRounds(benchmark::State& state, TVeskApp& all,
                const std::function<double(const std::function<void()>&)>& measure,
                const std::function<void()>& settle) {
    all.actions.openFile.fileName = Project().file;
    all.actions.openFile.onShowModal = [] { return true; };
    bench::TAlternation gui;
    for (auto _ : state) {
        const double f = bench::Seconds([&] {
            pugi::xml_document doc;
            doc.load_file(Project().file.c_str());
        });
        double g = 0;
        const double t = bench::Seconds([&] { g = measure([&] { all.actions.Open(); }); });
        all.project.WaitForSnapshots();
        settle();
        if (!all.project.IsOpen()) {
            state.SkipWithError("the project did not open");
            return;
        }
        gui.Add(f, g);
        state.SetIterationTime(t);
    }
    gui.Report(state, 0);
    GuiCounters(state, gui, 300);
}

#if VESK_BENCH_WINDOW
// The longest time the GUI thread goes without running its event loop: the widest gap
// between ticks of a 1 ms timer, from the call to its end.
struct TLongestBlock {
    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 longest = 0;
    TLongestBlock() {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] { Mark(); });
    }
    void Mark() {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    double Seconds(const std::function<void()>& run) {
        longest = last = 0;
        tick.start();
        clock.start();
        run();
        Mark();
        tick.stop();
        return static_cast<double>(longest) / 1e9;
    }
};

// "打开工程" in the shown window (offscreen), with its snapshot writer and its aside:
// the GUI thread's longest block, beside pugixml's parse of the same file.
void BM_Open_InTheWindow(benchmark::State& state) {
    TVeskApp all{std::string(VESK_BIN) + "/"};
    all.project.templatePath = JoinPath(Project().dir, "no-template");
    ui::TfmMain win(all.ws, all.ctl);
    ui::BindForms(win, all);
    all.ctl.SwitchCategory(catDevices);
    win.resize(1280, 800);
    win.show();
    QCoreApplication::processEvents();
    TLongestBlock block;
    OpenRounds(
        state, all, [&](const std::function<void()>& open) { return block.Seconds(open); },
        [] { QCoreApplication::processEvents(); });
}
#else
// "打开工程" with its snapshot writer and a worker thread for what it does aside: the
// longest stretch the calling thread works between the asides, beside pugixml's parse.
void BM_Open_InTheWindow(benchmark::State& state) {
    TVeskApp all{std::string(VESK_BIN) + "/"};
    all.project.templatePath = JoinPath(Project().dir, "no-template");
    all.project.WriteSnapshotsInBackground([](std::function<void()>) {});
    std::chrono::steady_clock::time_point since;
    double longest = 0;
    auto segment = [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - since).count());
    };
    all.project.aside = [&](const std::function<void()>& work) {
        segment();
        std::thread(work).join();
        since = std::chrono::steady_clock::now();
    };
    OpenRounds(
        state, all,
        [&](const std::function<void()>& open) {
            longest = 0;
            since = std::chrono::steady_clock::now();
            open();
            segment();
            return longest;
        },
        [] {});
}
#endif

BENCHMARK(BM_Snapshot_VsPugixmlSave)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_InTheWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_PugixmlFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ThroughEditorsIntoEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ThroughEditorsOverItself)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_PugixmlFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_TakeSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

#if VESK_BENCH_WINDOW
// The window needs its application for the whole run, and gone before the exit.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
#else
BENCHMARK_MAIN();
#endif
