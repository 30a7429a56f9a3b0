// All gateways at once, each figure against its floor: the compile of every gateway of
// the large project from one load against the compile step of 32 single-gateway
// compiles (target 1.5x), and 32 downloads to 32 vesk-gateway instances on 127.0.0.x
// with 4 at once against one after another (verification included; target: faster).
#include "../tests/e2e/gateway_process.hpp"
#include "alternate.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "project_generator.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

using namespace vesk;

constexpr int kGateways = 32;

bench::TProjectShape Shape() {
    bench::TProjectShape s;
    s.gateways = kGateways;
    s.scenesPerGateway = 20;
    s.actionsPerScene = 16;
    s.timersPerGateway = 10;
    s.actionsPerTimer = 8;
    return s;
}

bench::TGeneratedProject& Project() {
    static bench::TGeneratedProject p(Shape());
    return p;
}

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

TStrings Hosts() {
    TStrings hosts;
    for (int g = 0; g < kGateways; ++g)
        hosts.push_back(bench::GatewayIp(g));
    return hosts;
}

// Each round: the 32 single compiles one after another, each emptying objs/ of the one
// before as it does for an installer, and beside each the load a compile starts with
// (the file read and checked, no gateway compiled) into an empty scratch folder; a
// single compile's compile step is the difference. Then the compile of all from one
// load. The floor is the sum of the 32 compile steps.
void BM_Commission_CompileAll(benchmark::State& state) {
    TLoaded loaded;
    const TStrings hosts = Hosts();
    const std::string scratch = JoinPath(Project().dir, "load-only");
    EnsureDir(scratch);
    bench::TAlternation rounds;
    for (auto _ : state) {
        // Not timed: objs/ as a single compile leaves it, not as the compile of all does.
        Compile(loaded.app, hosts.back(), Project().file);
        double steps = 0;
        for (const auto& h : hosts) {
            const double load = bench::Seconds([&] {
                if (!CompileAll(loaded.app, {}, Project().file, scratch).empty())
                    state.SkipWithError("compiled");
            });
            const double single = bench::Seconds([&] {
                if (!Compile(loaded.app, h, Project().file)) state.SkipWithError("compile failed");
            });
            steps += single - load;
        }
        const double all = bench::Seconds([&] {
            for (const auto& r : CompileAll(loaded.app, hosts, Project().file))
                if (r.failed()) state.SkipWithError("compile failed");
        });
        rounds.Add(steps, all);
        state.SetIterationTime(all);
    }
    rounds.Report(state, 1.5);
    state.counters["gateways"] = kGateways;
}

// 32 gateways on 127.0.0.1 .. 127.0.0.32, one file port, each archive a gateway's own.
struct TFleet {
    std::vector<std::unique_ptr<test::TGatewayProcess>> gateways;
    std::string dir;
    TStrings hosts;
    uint16_t port = 0;
    TFleet() {
        char tmpl[] = "/tmp/vesk-bench-fleet-XXXXXX";
        dir = mkdtemp(tmpl);
        TLoaded loaded;
        Compile(loaded.app, bench::GatewayIp(0), Project().file);
        const auto archive = ReadFileBytes(ArchivePath(Project().dir, bench::GatewayIp(0)));
        gateways.push_back(std::make_unique<test::TGatewayProcess>());
        port = static_cast<uint16_t>(gateways[0]->filePort);
        for (int g = 0; g < kGateways; ++g) {
            const std::string ip = "127.0.0." + std::to_string(g + 1);
            hosts.push_back(ip);
            EnsureDir(ObjectsDir(dir));
            WriteFileBytes(ArchivePath(dir, ip), archive.value_or(""), nullptr);
            if (g > 0)
                gateways.push_back(std::make_unique<test::TGatewayProcess>(
                    std::vector<std::string>{}, ip, std::to_string(port)));
        }
    }
    ~TFleet() { DeleteDirTree(dir); }
};

TFleet& Fleet() {
    static TFleet f;
    return f;
}

// Each round: every archive sent and verified one after another (the floor), then 4 at
// once.
void BM_Commission_DownloadAll(benchmark::State& state) {
    TFleet& fleet = Fleet();
    auto send = [&](int jobs) {
        TDownloadAllOptions o;
        o.port = fleet.port;
        o.jobs = jobs;
        // A read-back ends only after a pause (1.5 s by default), the same for each
        // download at either setting; shorter keeps the run short.
        o.fileOptions.downloadIdleMs = 300;
        return bench::Seconds([&] {
            for (const auto& r : DownloadAll(fleet.dir, fleet.hosts, o))
                if (!r.ok)
                    state.SkipWithError(("download failed: " + r.host + " " + r.reason).c_str());
        });
    };
    bench::TAlternation rounds;
    for (auto _ : state) {
        const double serial = send(1);
        const double parallel = send(4);
        rounds.Add(serial, parallel);
        state.SetIterationTime(parallel);
    }
    rounds.Report(state, 1.0);
    state.counters["gateways"] = kGateways;
}

BENCHMARK(BM_Commission_CompileAll)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commission_DownloadAll)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
