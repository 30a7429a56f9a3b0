// Upload of a 16 MiB file to vesk-gateway on loopback, beside the floor for this block
// size: a plain socket writing the same file in 230-byte blocks to the same file service.
#include "../tests/e2e/gateway_process.hpp"

#include "comm/file_manage.hpp"
#include "comm/socket_io.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace vesk;

// 16,777,216 bytes, sent as 72,944 blocks of 230 bytes and a last block of 96.
constexpr size_t kFileSize = 16u << 20;
constexpr size_t kBlock = 230;

// One instance is shared by both benchmarks through Setup, so the gateway process and the file are
// made once per run.
struct TBenchSetup {
    test::TGatewayProcess gateway{{"--no-stdin"}};
    std::string dir;
    std::string file;
    std::string bytes;

    TBenchSetup() {
        char tmpl[] = "/tmp/vesk-bench-upload-XXXXXX";
        dir = ::mkdtemp(tmpl);
        file = JoinPath(dir, "firmware.bin");
        bytes.resize(kFileSize);
        for (size_t i = 0; i < kFileSize; ++i)
            bytes[i] = static_cast<char>((i * 131) >> 3);
        WriteFileBytes(file, bytes, nullptr);
    }
    ~TBenchSetup() { DeleteDirTree(dir); }
};

TBenchSetup& Setup() {
    static TBenchSetup s;
    return s;
}

void BM_UploadToGateway(benchmark::State& state) {
    auto& s = Setup();
    if (!s.gateway.started()) {
        state.SkipWithError("vesk-gateway did not start");
        return;
    }
    // Log output of the uploads goes to this capture while the scope lives.
    TCapturingLog log;
    TLogScope scope(&log);
    tFileManage fm;
    int lastPercent = -1;
    // Only the last percentage is kept, and it is passed to DoNotOptimize after the loop.
    fm.onProgress = [&](int p) { lastPercent = p; };
    for (auto _ : state) {
        if (!fm.upload(s.gateway.host(), s.gateway.filePort, "backup/bench.bin", s.file)) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    benchmark::DoNotOptimize(lastPercent);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
// Real time is used because most of the work waits on the socket and the other process, not on
// this thread's CPU.
BENCHMARK(BM_UploadToGateway)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: connect, the same command, 230-byte writes of the file, close.
void BM_PlainSocketFloor(benchmark::State& state) {
    auto& s = Setup();
    if (!s.gateway.started()) {
        state.SkipWithError("vesk-gateway did not start");
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(s.gateway.filePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            state.SkipWithError("connect failed");
            return;
        }
        const std::string command = "down backup/floor.bin$";
        bool ok = ::send(fd, command.data(), command.size(), MSG_NOSIGNAL) > 0;
        for (size_t at = 0; ok && at < s.bytes.size(); at += kBlock) {
            const size_t n = std::min(kBlock, s.bytes.size() - at);
            // A short send counts as a failure, like an error, and ends the writes.
            ok = ::send(fd, s.bytes.data() + at, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
        }
        ::close(fd);
        if (!ok) {
            state.SkipWithError("write failed");
            return;
        }
    }
    // Bytes per iteration are the whole file, so the reported rate compares directly with the
    // upload's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PlainSocketFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
