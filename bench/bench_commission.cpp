// All gateways at once: the compile of every gateway of the large project from one load
// beside 32 single-gateway compiles, and 32 downloads to 32 vesk-gateway instances on
// 127.0.0.x with 4 at once beside one after another (verification included).
#include "../tests/e2e/gateway_process.hpp"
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

void BM_CompileAll_OneLoad(benchmark::State& state) {
    TLoaded loaded;
    const TStrings hosts = Hosts();
    for (auto _ : state)
        for (const auto& r : CompileAll(loaded.app, hosts, Project().file))
            if (r.failed()) state.SkipWithError("compile failed");
    state.counters["gateways"] = kGateways;
}

void BM_CompileAll_SingleCompiles(benchmark::State& state) {
    TLoaded loaded;
    const TStrings hosts = Hosts();
    for (auto _ : state)
        for (const auto& h : hosts)
            if (!Compile(loaded.app, h, Project().file)) state.SkipWithError("compile failed");
    state.counters["gateways"] = kGateways;
}

// The load every compile starts with (objs/ emptied, the file read and checked), no
// gateway compiled: a single compile's compile step is its time less this.
void BM_CompileAll_LoadOnly(benchmark::State& state) {
    TLoaded loaded;
    for (auto _ : state)
        if (!CompileAll(loaded.app, {}, Project().file).empty()) state.SkipWithError("compiled");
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

void BM_DownloadAll(benchmark::State& state) {
    TFleet& fleet = Fleet();
    TDownloadAllOptions o;
    o.port = fleet.port;
    o.jobs = static_cast<int>(state.range(0));
    for (auto _ : state)
        for (const auto& r : DownloadAll(fleet.dir, fleet.hosts, o))
            if (!r.ok) state.SkipWithError(("download failed: " + r.host + " " + r.reason).c_str());
    state.counters["gateways"] = kGateways;
    state.counters["jobs"] = static_cast<double>(o.jobs);
}

BENCHMARK(BM_CompileAll_OneLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompileAll_SingleCompiles)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompileAll_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_DownloadAll)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
