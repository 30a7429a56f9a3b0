// Every network command of the CLI against every failure mode of vesk-gateway: each ends
// within its time-outs (a run that does not is killed and fails), says what happened and
// exits as the table says; local files stay as they were unless the command succeeded,
// and no temporary file is left. Then a series of kill -9 over compiles.
#include "gateway_process.hpp"

#include "comm/socket_io.hpp"
#include "common/paths.hpp"
#include "project/zip_archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <random>
#include <thread>

using namespace vesk;
using namespace vesk::test;

namespace {

// No command may take longer than this; the slowest (a trickled fetch) needs about 10 s.
constexpr int kLimitMs = 45000;

struct TExpect {
    int exit;         // -1: either outcome is sound for this mode
    const char* line; // a line the output must hold ("" none in particular)
};

enum TCommand { kSend, kPortRead, kFetch, kList, kUpload, kCommandCount };
const char* const kCommandNames[kCommandCount] = {"send", "port read", "fetch", "ls", "upload"};

struct TMode {
    const char* name;
    TExpect expect[kCommandCount];
};

const TMode kModes[] = {
    {"silent",
     {{1, "未收到应答"},
      {1, "未收到应答"},
      {1, "读取文件为空"},
      {1, "获取目录失败"},
      {0, "上传完毕"}}},
    {"slow", {{1, "未收到应答"}, {-1, ""}, {0, "读取完毕"}, {0, ""}, {0, "上传完毕"}}},
    {"split", {{0, "FE"}, {0, ""}, {0, "读取完毕"}, {0, ""}, {0, "上传完毕"}}},
    {"garbage",
     {{0, "55"}, {1, "未收到应答"}, {0, "读取完毕"}, {1, "获取目录失败"}, {0, "上传完毕"}}},
    {"close-mid",
     {{-1, ""}, {1, "未收到应答"}, {1, "读取中断"}, {1, "获取目录失败"}, {1, "上传中断"}}},
    {"endless", {{-1, ""}, {-1, ""}, {1, "读取文件过大"}, {-1, ""}, {0, "上传完毕"}}},
    {"trickle", {{0, "FE"}, {-1, ""}, {1, "读取过慢，已中断"}, {-1, ""}, {0, "上传完毕"}}},
    {"refused", {{1, "连接失败!"}, {1, "连接失败!"}, {1, "失败"}, {1, "失败"}, {1, "失败"}}},
};

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A port nobody listens on.
uint16_t ClosedPort() {
    net::TSocket s = net::ListenTcp("127.0.0.1", 0);
    return net::LocalPort(s.fd());
}

void PrintTo(const TMode& mode, std::ostream* os) {
    *os << mode.name;
}

class FaultSuite : public ::testing::TestWithParam<TMode> {};

TEST_P(FaultSuite, EveryCommandEndsSaysWhyAndLeavesLocalFilesAlone) {
    const TMode& mode = GetParam();
    const bool refused = std::string(mode.name) == "refused";
    std::vector<std::string> args{"--trickle-ms", "300"};
    if (!refused) args.insert(args.end(), {"--fail", mode.name});
    TGatewayProcess gw(args);
    ASSERT_TRUE(gw.started());
    const std::string remote = Pattern(4000);
    ASSERT_TRUE(WriteFileBytes(gw.filesDir() + "/backup/data.bin", remote, nullptr));

    char tmpl[] = "/tmp/vesk-fault-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string kept = JoinPath(dir, "kept.bin");
    const std::string up = JoinPath(dir, "up.bin");
    const std::string upBytes = Pattern(2000);
    ASSERT_TRUE(WriteFileBytes(up, upBytes, nullptr));

    const std::string h = gw.host();
    const std::string cp = std::to_string(refused ? ClosedPort() : gw.cmdPort);
    const std::string fp = std::to_string(refused ? ClosedPort() : gw.filePort);
    const std::vector<std::string> commands[kCommandCount] = {
        {"send", "--host", h, "--cmd-port", cp, "FE0E90FEFF0E00CA"},
        {"port", "read", "--host", h, "--cmd-port", cp, "--device", "5", "--port", "2"},
        {"fetch", "--host", h, "--file-port", fp, "--remote", "backup/data.bin", "--max-bytes",
         "1048576", kept},
        {"ls", "--host", h, "--cmd-port", cp},
        {"upload", "--host", h, "--file-port", fp, "--remote", "backup/up.bin", up},
    };
    for (int c = 0; c < kCommandCount; ++c) {
        SCOPED_TRACE(std::string(mode.name) + " / " + kCommandNames[c]);
        ASSERT_TRUE(WriteFileBytes(kept, "old", nullptr));
        const TRunResult r = RunBounded("vesk", commands[c], kLimitMs);
        ASSERT_NE(r.exitCode, -1) << "did not end within " << kLimitMs << " ms: " << r.out;
        const TExpect& e = mode.expect[c];
        if (e.exit >= 0) {
            EXPECT_EQ(r.exitCode, e.exit) << r.out;
        }
        EXPECT_NE(r.out.find(e.line), std::string::npos) << r.out;
        // A command says something either way.
        EXPECT_FALSE(r.out.empty());
        std::printf("[fault] %-9s %-9s exit %d: %s", mode.name, kCommandNames[c], r.exitCode,
                    r.out.substr(0, 120).c_str());
        if (r.out.back() != '\n') std::printf("\n");
        const std::string after = ReadFileBytes(kept).value_or("<gone>");
        if (c == kFetch && r.exitCode == 0)
            EXPECT_TRUE(after == remote || std::string(mode.name) == "garbage") << after.size();
        else
            EXPECT_EQ(after, "old");
        EXPECT_EQ(ReadFileBytes(up).value_or(""), upBytes);
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"kept.bin", "up.bin"}));
        // The gateway stores a whole upload or nothing under its name.
        if (c == kUpload) {
            const auto stored = ReadFileBytes(gw.filesDir() + "/backup/up.bin");
            if (stored) {
                EXPECT_EQ(*stored, upBytes);
            }
        }
    }
    DeleteDirTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSuite, ::testing::ValuesIn(kModes), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

// The commands built on the online tools and the archive transfer, against the same
// failure modes: one test per mode and command, so that the slowest (a trickled file
// read ends after its rate window) stays short.
enum TToolCommand {
    kClockGet,
    kClockSet,
    kBindingsClear,
    kReadbackList,
    kReadbackName,
    kDownload,
    kDiff,
    kSerial,
    kToolCommandCount
};
const char* const kToolNames[kToolCommandCount] = {
    "clock_get",     "clock_set", "bindings_clear", "readback_list",
    "readback_name", "download",  "diff",           "serial"};

struct TToolMode {
    const char* name;
    TExpect expect[kToolCommandCount];
};

// Each row: what every command says and its exit code under that mode (diff exits 2 on
// a failed read: 1 means "differs").
const TToolMode kToolModes[] = {
    {"none",
     {{0, "-"},
      {0, "校正完成!"},
      {0, "清除完成!"},
      {0, "data.bin"},
      {0, "读取完毕"},
      {0, "校验通过"},
      {0, ""},
      {0, "设备1 - (八路继电器)"}}},
    {"silent",
     {{1, "未收到应答"},
      {1, "校正失败!"},
      {1, "失败!"},
      {1, "获取目录失败"},
      {1, "读取文件为空"},
      {1, "校验失败"},
      {2, "读取文件为空"},
      {1, "读取失败！！"}}},
    {"slow",
     {{1, "未收到应答"},
      {1, "校正失败!"},
      {1, "失败!"},
      {0, "data.bin"},
      {0, "读取完毕"},
      {0, "校验通过"},
      {0, ""},
      {0, "设备1 - (八路继电器)"}}},
    {"split",
     {{1, "应答无效"},
      {1, "应答无效"},
      {0, "清除完成!"},
      {0, "data.bin"},
      {0, "读取完毕"},
      {0, "校验通过"},
      {0, ""},
      {0, "设备1 - (八路继电器)"}}},
    {"garbage",
     {{1, "应答无效"},
      {1, "应答无效"},
      {0, "清除完成!"},
      {1, "获取目录失败"},
      {0, "读取完毕"},
      {1, "校验失败"},
      {2, "不是有效的压缩文件"},
      {1, "不是有效的JSON"}}},
    // Half a reply or none, as the close overtakes it: either way a line says so.
    {"close-mid",
     {{1, ""},
      {1, ""},
      {-1, ""},
      {1, "获取目录失败"},
      {1, "读取中断"},
      {1, "上传中断"},
      {2, "读取中断"},
      {1, "读取中断"}}},
    {"endless",
     {{1, "未收到应答"},
      {1, "校正失败!"},
      {1, "失败!"},
      {1, "获取目录失败"},
      {1, "读取文件过大"},
      {1, "读取文件过大"},
      {2, "读取文件过大"},
      {1, "读取文件过大"}}},
    {"trickle",
     {{1, "应答无效"},
      {1, "应答无效"},
      {0, "清除完成!"},
      {1, "获取目录失败"},
      {1, "读取过慢，已中断"},
      {1, "读取过慢，已中断"},
      {2, "读取过慢，已中断"},
      {1, "读取过慢，已中断"}}},
    // One byte of every file read changes: the read-back check and the diff see it.
    {"corrupt",
     {{0, "-"},
      {0, "校正完成!"},
      {0, "清除完成!"},
      {0, "data.bin"},
      {0, "读取完毕"},
      {1, "校验失败"},
      {1, "修改 s"},
      {0, "读取完毕"}}},
    {"refused",
     {{1, "连接失败!"},
      {1, "校正失败!"},
      {1, "失败"},
      {1, "失败"},
      {1, "失败"},
      {1, "失败"},
      {2, "失败"},
      {1, "失败"}}},
};

// A small project for 127.0.0.1, compiled without errors.
std::string SmallProject() {
    std::string x =
        R"(<?xml version="1.0" encoding="UTF-8"?><vesk><devName><host><ip>127.0.0.1</ip>)"
        R"(<dev>HX300R</dev><infor/><list>)";
    for (int d = 1; d <= 3; ++d)
        x += "<device><id>" + std::to_string(d) +
             "</id><dev>RM08</dev><node>n</node><ports/></device>";
    x += "</list></host></devName><scene><host><ip>127.0.0.1</ip><dev>HX300R</dev><infor/><list>";
    for (int s = 1; s <= 3; ++s)
        x += "<scene><id>" + std::to_string(s) +
             "</id><scenes><opt><tyObject>t01_switch</tyObject><idAddr>" + std::to_string(s) +
             ",1</idAddr><name/><opt>开(1,0,0,0)</opt><delay>0</delay></opt></scenes></scene>";
    return x + "</list></host></scene></vesk>";
}

using TToolCase = std::tuple<size_t, int>; // row of kToolModes, command

class ToolFaults : public ::testing::TestWithParam<TToolCase> {};

TEST_P(ToolFaults, EndsSaysWhyAndLeavesProjectAndFilesAlone) {
    const TToolMode& mode = kToolModes[std::get<0>(GetParam())];
    const int c = std::get<1>(GetParam());
    const std::string name = mode.name;
    const bool refused = name == "refused";
    std::vector<std::string> gwArgs{"--trickle-ms", "300"};
    if (!refused && name != "none") gwArgs.insert(gwArgs.end(), {"--fail", mode.name});
    TGatewayProcess gw(gwArgs);
    ASSERT_TRUE(gw.started());
    const std::string remote = Pattern(4000);
    ASSERT_TRUE(WriteFileBytes(gw.filesDir() + "/backup/data.bin", remote, nullptr));

    char tmpl[] = "/tmp/vesk-toolfault-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string project = JoinPath(dir, "site.xml");
    ASSERT_TRUE(WriteFileBytes(project, SmallProject(), nullptr));
    ASSERT_EQ(RunVesk({"compile", project, "--host", "127.0.0.1"}).exitCode, 0);
    const std::string archive = JoinPath(dir, "objs/127.0.0.1.zip");
    const std::string projectBytes = ReadFileBytes(project).value_or("");
    const std::string archiveBytes = ReadFileBytes(archive).value_or("");
    ASSERT_FALSE(archiveBytes.empty());
    if (c == kDiff || c == kDownload) {
        // The gateway holds what was compiled, so that a good exchange finds no difference.
        ASSERT_TRUE(WriteFileBytes(gw.filesDir() + "/vesk.prj", archiveBytes, nullptr));
    }
    const std::string to = JoinPath(dir, "to");
    ASSERT_TRUE(EnsureDir(to));

    const std::vector<std::string> net{
        "--host",      "127.0.0.1",
        "--cmd-port",  std::to_string(refused ? ClosedPort() : gw.cmdPort),
        "--file-port", std::to_string(refused ? ClosedPort() : gw.filePort),
        "--udp-port",  std::to_string(gw.udpPort)};
    std::vector<std::vector<std::string>> commands(kToolCommandCount);
    commands[kClockGet] = {"clock", "get"};
    commands[kClockSet] = {"clock", "set", "--time", "2024-03-05 14:07:09"};
    commands[kBindingsClear] = {"bindings", "clear", "--virtual"};
    commands[kReadbackList] = {"readback", "--list"};
    commands[kReadbackName] = {"readback", "--name", "data.bin", "--to", to};
    commands[kDownload] = {"download", project};
    commands[kDiff] = {"diff", project};
    commands[kSerial] = {"serial"};
    std::vector<std::string> args = commands[c];
    args.insert(args.end(), net.begin(), net.end());

    const TRunResult r = RunBounded("vesk", args, kLimitMs);
    ASSERT_NE(r.exitCode, -1) << "did not end within " << kLimitMs << " ms: " << r.out;
    const TExpect& e = mode.expect[c];
    if (e.exit >= 0) {
        EXPECT_EQ(r.exitCode, e.exit) << r.out;
    }
    EXPECT_NE(r.out.find(e.line), std::string::npos) << r.out;
    if (r.exitCode != 0) {
        EXPECT_FALSE(r.out.empty()) << "a failure without a word";
    }
    std::printf("[fault] %-9s %-14s exit %d: %s\n", mode.name, kToolNames[c], r.exitCode,
                r.out.substr(0, r.out.find('\n')).c_str());

    // The project and its archive stay as they were; only a good read leaves its file.
    EXPECT_EQ(ReadFileBytes(project).value_or(""), projectBytes);
    EXPECT_EQ(ReadFileBytes(archive).value_or(""), archiveBytes);
    if (c == kReadbackName && r.exitCode == 0) {
        EXPECT_EQ(Names(to), std::vector<std::string>{"data.bin"});
        if (name != "garbage" && name != "corrupt") {
            EXPECT_EQ(ReadFileBytes(JoinPath(to, "data.bin")).value_or(""), remote);
        }
    } else {
        EXPECT_EQ(Names(to), std::vector<std::string>{});
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"objs", "site.xml", "tmp", "to"}));
    DeleteDirTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, ToolFaults,
                         ::testing::Combine(::testing::Range(size_t{0}, std::size(kToolModes)),
                                            ::testing::Range(0,
                                                             static_cast<int>(kToolCommandCount))),
                         [](const auto& info) {
                             std::string n = std::string(kToolModes[std::get<0>(info.param)].name) +
                                             "_" + kToolNames[std::get<1>(info.param)];
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// A project whose compile takes a while and logs a failing line (scene 7).
std::string GeneratedProject() {
    std::string x =
        R"(<?xml version="1.0" encoding="UTF-8"?><vesk><devName><host><ip>127.0.0.1</ip>)"
        R"(<dev>HX300R</dev><infor/><list>)";
    for (int d = 1; d <= 40; ++d)
        x += "<device><id>" + std::to_string(d) +
             "</id><dev>RM08</dev><node>n</node><ports/></device>";
    x += "</list></host></devName><scene><host><ip>127.0.0.1</ip><dev>HX300R</dev><infor/><list>";
    for (int s = 1; s <= 300; ++s) {
        x += "<scene><id>" + std::to_string(s) + "</id><scenes>";
        for (int a = 1; a <= 4; ++a)
            x += "<opt><tyObject>t01_switch</tyObject><idAddr>" +
                 std::string(s == 7 && a == 2 ? "x" : std::to_string(a)) +
                 ",1</idAddr><name/><opt>开(1,0,0,0)</opt><delay>0</delay></opt>";
        x += "</scenes></scene>";
    }
    return x + "</list></host></scene></vesk>";
}

// kill -9 at random moments of "vesk compile": the project file is always whole (it
// loads), an archive is always a whole archive with its failure mark beside it, and
// the next run removes what the killed ones left.
TEST(KillSeries, CompileKilledAnywhereLeavesOldOrNewNeverHalf) {
    char tmpl[] = "/tmp/vesk-kill-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string project = JoinPath(dir, "site.xml");
    ASSERT_TRUE(WriteFileBytes(project, GeneratedProject(), nullptr));
    const std::vector<std::string> args{"compile", project, "--host", "127.0.0.1"};

    // One whole run tells how long a compile takes here.
    const auto t0 = std::chrono::steady_clock::now();
    TRunResult whole = RunBounded("vesk", args, kLimitMs);
    const auto full =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    ASSERT_EQ(whole.exitCode, 0) << whole.out;
    const std::string archive = JoinPath(dir, "objs/127.0.0.1.zip");
    const std::string mark = archive + ".failed";
    ASSERT_TRUE(FileExists(archive) && FileExists(mark));

    std::mt19937 rng(15);
    std::uniform_int_distribution<long> when(0, full);
    const int kRuns = 30;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int p[2];
        ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
        const pid_t pid = detail::Spawn(BinPath("vesk"), args, -1, p[1]);
        ::close(p[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        detail::ReadAll(p[0]);
        ::close(p[0]);

        // The project file: the last whole save, never a torn one.
        ASSERT_TRUE(FileExists(project));
        EXPECT_EQ(RunVesk({"project", "show", project}).exitCode, 0);
        // An archive present is whole and carries its mark.
        if (FileExists(archive)) {
            std::vector<TArchiveEntry> entries;
            EXPECT_TRUE(ListArchive(archive, entries) && !entries.empty());
            EXPECT_TRUE(FileExists(mark)) << "archive without its failure mark";
        }
    }
    // A whole run afterwards: the same result, and nothing left by the killed ones.
    whole = RunBounded("vesk", args, kLimitMs);
    EXPECT_EQ(whole.exitCode, 0) << whole.out;
    EXPECT_TRUE(FileExists(archive) && FileExists(mark));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"objs", "site.xml", "tmp"}));
    DeleteDirTree(dir);
}

} // namespace
