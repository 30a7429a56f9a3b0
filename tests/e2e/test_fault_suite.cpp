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
#include <iterator>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

using namespace vesk;
using namespace vesk::test;

namespace {

// No command may take longer than this; the slowest (a trickled fetch) needs about 10 s.
constexpr int kLimitMs = 45000;

// The gateway's failure modes, in the order of every row's expectations. "none" shows that
// the command works in this set-up at all; "refused" points every port at one that nobody
// listens on.
enum TMode {
    kNone,
    kSilent,
    kSlow,
    kSplit,
    kGarbage,
    kCloseMid,
    kEndless,
    kTrickle,
    kCorrupt,
    kRefused,
    kModeCount
};
const char* const kModeNames[kModeCount] = {"none",    "silent",    "slow",    "split",
                                            "garbage", "close-mid", "endless", "trickle",
                                            "corrupt", "refused"};

struct TExpect {
    int exit;         // -1: either outcome is sound for this mode
    const char* line; // a line the output must hold ("" none in particular)
};

// What a command may change locally when it succeeds; on failure nothing changes.
enum TEffect { kNothing, kFetchesKept, kReadsIntoTo, kSavesProject };

// Names in a row's arguments that stand for the case's own files.
constexpr const char* kProjectArg = "<project>";
constexpr const char* kKeptArg = "<kept>";
constexpr const char* kUpArg = "<up>";
constexpr const char* kToArg = "<to>";

struct TCommandRow {
    const char* name;
    std::vector<std::string> args; // the gateway's three ports follow
    TEffect effect;
    TExpect expect[kModeCount];
};

// Each row: a command and what it says and exits with under each mode. Commands that
// wait for replies get their shortest sound time-out. diff exits 2 on a failed read (1
// means "differs"). The probe is ICMP, which no mode of the gateway touches.
const TCommandRow kCommands[] = {
    {"send",
     {"send", "--host", "127.0.0.1", "FE0E90FEFF0E00CA"},
     kNothing,
     {{0, "FE"},
      {1, "未收到应答"},
      {1, "未收到应答"},
      {0, "FE"},
      {0, "55"},
      {-1, ""},
      {-1, ""},
      {0, "FE"},
      {0, "FE"},
      {1, "连接失败!"}}},
    {"port_read",
     {"port", "read", "--host", "127.0.0.1", "--device", "5", "--port", "2"},
     kNothing,
     {{0, ""},
      {1, "未收到应答"},
      {-1, ""},
      {0, ""},
      {1, "未收到应答"},
      {1, "未收到应答"},
      {-1, ""},
      {-1, ""},
      {0, ""},
      {1, "连接失败!"}}},
    {"fetch",
     {"fetch", "--host", "127.0.0.1", "--remote", "backup/data.bin", "--max-bytes", "1048576",
      kKeptArg},
     kFetchesKept,
     {{0, "读取完毕"},
      {1, "读取文件为空"},
      {0, "读取完毕"},
      {0, "读取完毕"},
      {0, "读取完毕"},
      {1, "读取中断"},
      {1, "读取文件过大"},
      {1, "读取过慢，已中断"},
      {0, "读取完毕"},
      {1, "失败"}}},
    {"ls",
     {"ls", "--host", "127.0.0.1"},
     kNothing,
     {{0, "data.bin"},
      {1, "获取目录失败"},
      {0, ""},
      {0, ""},
      {1, "获取目录失败"},
      {1, "获取目录失败"},
      {-1, ""},
      {-1, ""},
      {0, "data.bin"},
      {1, "失败"}}},
    {"upload",
     {"upload", "--host", "127.0.0.1", "--remote", "backup/up.bin", kUpArg},
     kNothing,
     {{0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {1, "上传中断"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {1, "失败"}}},
    {"clock_get",
     {"clock", "get", "--host", "127.0.0.1"},
     kNothing,
     {{0, "-"},
      {1, "未收到应答"},
      {1, "未收到应答"},
      {1, "应答无效"},
      {1, "应答无效"},
      {1, ""},
      {1, "未收到应答"},
      {1, "应答无效"},
      {0, "-"},
      {1, "连接失败!"}}},
    {"clock_set",
     {"clock", "set", "--host", "127.0.0.1", "--time", "2024-03-05 14:07:09"},
     kNothing,
     {{0, "校正完成!"},
      {1, "校正失败!"},
      {1, "校正失败!"},
      {1, "应答无效"},
      {1, "应答无效"},
      {1, ""},
      {1, "校正失败!"},
      {1, "应答无效"},
      {0, "校正完成!"},
      {1, "校正失败!"}}},
    {"bindings_clear",
     {"bindings", "clear", "--host", "127.0.0.1", "--virtual"},
     kNothing,
     {{0, "清除完成!"},
      {1, "失败!"},
      {1, "失败!"},
      {0, "清除完成!"},
      {0, "清除完成!"},
      {-1, ""},
      {1, "失败!"},
      {0, "清除完成!"},
      {0, "清除完成!"},
      {1, "失败"}}},
    {"readback_list",
     {"readback", "--host", "127.0.0.1", "--list"},
     kNothing,
     {{0, "data.bin"},
      {1, "获取目录失败"},
      {0, "data.bin"},
      {0, "data.bin"},
      {1, "获取目录失败"},
      {1, "获取目录失败"},
      {1, "获取目录失败"},
      {1, "获取目录失败"},
      {0, "data.bin"},
      {1, "失败"}}},
    {"readback_name",
     {"readback", "--host", "127.0.0.1", "--name", "data.bin", "--to", kToArg},
     kReadsIntoTo,
     {{0, "读取完毕"},
      {1, "读取文件为空"},
      {0, "读取完毕"},
      {0, "读取完毕"},
      {0, "读取完毕"},
      {1, "读取中断"},
      {1, "读取文件过大"},
      {1, "读取过慢，已中断"},
      {0, "读取完毕"},
      {1, "失败"}}},
    {"download",
     {"download", kProjectArg, "--host", "127.0.0.1"},
     kNothing,
     {{0, "校验通过"},
      {1, "校验失败"},
      {0, "校验通过"},
      {0, "校验通过"},
      {1, "校验失败"},
      {1, "上传中断"},
      {1, "读取文件过大"},
      {1, "读取过慢，已中断"},
      {1, "校验失败"},
      {1, "失败"}}},
    {"diff",
     {"diff", kProjectArg, "--host", "127.0.0.1"},
     kNothing,
     {{0, ""},
      {2, "读取文件为空"},
      {0, ""},
      {0, ""},
      {2, "不是有效的压缩文件"},
      {2, "读取中断"},
      {2, "读取文件过大"},
      {2, "读取过慢，已中断"},
      {1, "修改 s"},
      {2, "失败"}}},
    {"serial",
     {"serial", "--host", "127.0.0.1"},
     kNothing,
     {{0, "设备1 - (八路继电器)"},
      {1, "读取失败！！"},
      {0, "设备1 - (八路继电器)"},
      {0, "设备1 - (八路继电器)"},
      {1, "不是有效的JSON"},
      {1, "读取中断"},
      {1, "读取文件过大"},
      {1, "读取过慢，已中断"},
      {0, "读取完毕"},
      {1, "失败"}}},
    {"keys_set",
     {"keys", "set", kProjectArg, "--host", "127.0.0.1", "--panel", "10", "--timeout", "200"},
     kNothing,
     {{0, "设置完成!"},
      {1, "设置失败!"},
      {1, "设置失败!"},
      {0, "设置完成!"},
      {0, "设置完成!"},
      {-1, "设置"},
      {1, "设置失败!"},
      {0, "设置完成!"},
      {0, "设置完成!"},
      {1, "连接失败!"}}},
    {"keys_clear",
     {"keys", "clear", kProjectArg, "--host", "127.0.0.1", "--panel", "10", "--timeout", "200"},
     kNothing,
     {{0, "清除完成!"},
      {1, "清除失败!"},
      {1, "清除失败!"},
      {0, "清除完成!"},
      {0, "清除完成!"},
      {-1, "清除"},
      {1, "清除失败!"},
      {0, "清除完成!"},
      {0, "清除完成!"},
      {1, "清除失败!"}}},
    {"watch_keys",
     {"watch-keys", "--host", "127.0.0.1", "--count", "1", "--seconds", "0.3"},
     kNothing,
     {{1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "等待按键超时"},
      {1, "连接失败!"}}},
    {"scene_load",
     {"scene", "load", kProjectArg, "--host", "127.0.0.1", "--scene", "1", "--timeout", "200"},
     kNothing,
     {{0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {1, "连接 127.0.0.1失败"}}},
    {"scene_call",
     {"scene", "call", kProjectArg, "--host", "127.0.0.1", "--scene", "1", "--timeout", "200"},
     kNothing,
     {{0, "发送指令完成!"},
      {1, "发送指令失败!"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {-1, "发送指令"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {1, "发送指令失败!"}}},
    {"scene_delete",
     {"scene", "delete", kProjectArg, "--host", "127.0.0.1", "--scene", "1", "--timeout", "200"},
     kNothing,
     {{0, "发送指令完成!"},
      {1, "发送指令失败!"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {-1, "发送指令"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {1, "发送指令失败!"}}},
    {"timer_load",
     {"timer", "load", kProjectArg, "--host", "127.0.0.1", "--timer", "2", "--timeout", "200"},
     kNothing,
     {{0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {0, "上传完毕"},
      {1, "连接 127.0.0.1失败"}}},
    {"timer_on",
     {"timer", "on", kProjectArg, "--host", "127.0.0.1", "--timer", "2", "--timeout", "200"},
     kNothing,
     {{0, "发送指令完成!"},
      {1, "发送指令失败!"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {-1, "发送指令"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {1, "发送指令失败!"}}},
    {"timer_off",
     {"timer", "off", kProjectArg, "--host", "127.0.0.1", "--timer", "2", "--timeout", "200"},
     kNothing,
     {{0, "发送指令完成!"},
      {1, "发送指令失败!"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {-1, "发送指令"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {1, "发送指令失败!"}}},
    {"timer_delete",
     {"timer", "delete", kProjectArg, "--host", "127.0.0.1", "--timer", "2", "--timeout", "200"},
     kNothing,
     {{0, "发送指令完成!"},
      {1, "发送指令失败!"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {-1, "发送指令"},
      {1, "发送指令失败!"},
      {0, "发送指令完成!"},
      {0, "发送指令完成!"},
      {1, "发送指令失败!"}}},
    {"import",
     {"import", kProjectArg, "--host", "127.0.0.1"},
     kSavesProject,
     {{0, "工程保存完毕！"},
      {1, "读取失败！！"},
      {0, "工程保存完毕！"},
      {0, "工程保存完毕！"},
      {1, "不是有效的JSON"},
      {1, "读取中断"},
      {1, "读取文件过大"},
      {1, "读取过慢，已中断"},
      {0, "工程保存完毕！"},
      {1, "读取失败！！"}}},
    {"setip",
     {"setip", "--host", "127.0.0.1", "--ip", "127.0.0.9", "--mask", "255.0.0.0", "--gateway",
      "127.0.0.1", "--broadcast", "127.0.0.1"},
     kNothing,
     {{0, "修改成功,等待主机重启！"},
      {1, "修改失败！"},
      {0, "修改成功"},
      {0, "修改成功"},
      {1, "修改失败！"},
      {0, "修改成功"},
      {0, "修改成功"},
      {0, "修改成功"},
      {0, "修改成功"},
      {1, "修改失败！"}}},
    {"discover",
     {"discover", "--broadcast", "127.0.0.1"},
     kNothing,
     {{0, "127.0.0.1\n搜索主机结束。"},
      {1, "搜索主机结束。"},
      {0, "127.0.0.1\n"},
      {0, "127.0.0.1\n"},
      {1, "搜索主机结束。"},
      {0, "127.0.0.1\n"},
      {0, "127.0.0.1\n"},
      {0, "127.0.0.1\n"},
      {0, "127.0.0.1\n"},
      {1, "搜索主机结束。"}}},
    {"ping",
     {"ping", "--host", "127.0.0.1"},
     kNothing,
     {{0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"},
      {0, "127.0.0.1 在线"}}},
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

// Ports nobody listens on.
uint16_t ClosedPort() {
    net::TSocket s = net::ListenTcp("127.0.0.1", 0);
    return net::LocalPort(s.fd());
}
uint16_t ClosedUdpPort() {
    net::TSocket s = net::BindUdp("127.0.0.1", 0);
    return net::LocalPort(s.fd());
}

const std::string kHostOpen = "<host><ip>127.0.0.1</ip><dev>HX300R</dev><infor/><list>";
const std::string kHostClose = "</list></host>";

// The project file's start: gateway 127.0.0.1 with RM08 devices 1..devices (then `more`)
// and scenes 1..scenes, each switching port 1 of devices 1..actions; the second action of
// scene failingScene has an address the compile refuses.
std::string DevicesAndScenes(int devices, const std::string& more, int scenes, int actions,
                             int failingScene = 0) {
    std::string x = R"(<?xml version="1.0" encoding="UTF-8"?><vesk><devName>)" + kHostOpen;
    for (int d = 1; d <= devices; ++d)
        x += "<device><id>" + std::to_string(d) +
             "</id><dev>RM08</dev><node>n</node><ports/></device>";
    x += more + kHostClose + "</devName><scene>" + kHostOpen;
    for (int s = 1; s <= scenes; ++s) {
        x += "<scene><id>" + std::to_string(s) + "</id><scenes>";
        for (int a = 1; a <= actions; ++a)
            x += "<opt><tyObject>t01_switch</tyObject><idAddr>" +
                 std::string(s == failingScene && a == 2 ? "x" : std::to_string(a)) +
                 ",1</idAddr><name/><opt>开(1,0,0,0)</opt><delay>0</delay></opt>";
        x += "</scenes></scene>";
    }
    return x + kHostClose + "</scene>";
}

// A small project, compiled without errors: three devices and a panel, three scenes, one
// timer.
std::string SmallProject() {
    return DevicesAndScenes(3, "<device><id>10</id><dev>KP04</dev><node>n</node><ports/></device>",
                            3, 1) +
           "<timer>" + kHostOpen +
           "<device><id>2</id><timers><timer><tyObject>t01_switch</tyObject><idAddr>1,1</idAddr>"
           "<name/><timer>每年 每月 每日 周一 7时 30分</timer><opt>开(1,0,0,0)</opt></timer>"
           "</timers></device>" +
           kHostClose + "</timer><panel>" + kHostOpen +
           "<data><id>10</id><dev>KP04</dev><panels><panel><key>1</key><group>1</group>"
           "<exeObj>t01_switch</exeObj><idAddr>1,1</idAddr><name/><exeMode>取反</exeMode>"
           "<dispObj>t01_switch</dispObj><dispAddr>1,1</dispAddr><dispMode>跟随</dispMode>"
           "</panel></panels></data>" +
           kHostClose + "</panel></vesk>";
}

using TCase = std::tuple<size_t, int>; // row of kCommands, mode

class FaultSuite : public ::testing::TestWithParam<TCase> {};

TEST_P(FaultSuite, EndsSaysWhyAndLeavesProjectAndFilesAlone) {
    const TCommandRow& row = kCommands[std::get<0>(GetParam())];
    const int mode = std::get<1>(GetParam());
    const std::string modeName = kModeNames[mode];
    std::vector<std::string> gwArgs{"--trickle-ms", "300"};
    if (mode != kNone && mode != kRefused) gwArgs.insert(gwArgs.end(), {"--fail", modeName});
    TGatewayProcess gw(gwArgs);
    ASSERT_TRUE(gw.started());
    const std::string remote = Pattern(4000);
    ASSERT_TRUE(WriteFileBytes(gw.filesDir() + "/backup/data.bin", remote, nullptr));

    char tmpl[] = "/tmp/vesk-fault-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string project = JoinPath(dir, "site.xml");
    ASSERT_TRUE(WriteFileBytes(project, SmallProject(), nullptr));
    ASSERT_EQ(RunVesk({"compile", project, "--host", "127.0.0.1"}).exitCode, 0);
    const std::string archive = JoinPath(dir, "objs/127.0.0.1.zip");
    const std::string projectBytes = ReadFileBytes(project).value_or("");
    const std::string archiveBytes = ReadFileBytes(archive).value_or("");
    ASSERT_FALSE(archiveBytes.empty());
    // The gateway holds what was compiled, so that a good exchange finds no difference.
    ASSERT_TRUE(WriteFileBytes(gw.filesDir() + "/vesk.prj", archiveBytes, nullptr));
    const std::string kept = JoinPath(dir, "kept.bin");
    ASSERT_TRUE(WriteFileBytes(kept, "old", nullptr));
    const std::string up = JoinPath(dir, "up.bin");
    const std::string upBytes = Pattern(2000);
    ASSERT_TRUE(WriteFileBytes(up, upBytes, nullptr));
    const std::string to = JoinPath(dir, "to");
    ASSERT_TRUE(EnsureDir(to));

    std::vector<std::string> args;
    for (const std::string& a : row.args)
        args.push_back(a == kProjectArg ? project
                       : a == kKeptArg  ? kept
                       : a == kUpArg    ? up
                       : a == kToArg    ? to
                                        : a);
    const bool refused = mode == kRefused;
    args.insert(args.end(), {"--cmd-port", std::to_string(refused ? ClosedPort() : gw.cmdPort),
                             "--file-port", std::to_string(refused ? ClosedPort() : gw.filePort),
                             "--udp-port", std::to_string(refused ? ClosedUdpPort() : gw.udpPort)});

    const TRunResult r = RunBounded("vesk", args, kLimitMs);
    ASSERT_NE(r.exitCode, -1) << "did not end within " << kLimitMs << " ms: " << r.out;
    const TExpect& e = row.expect[mode];
    if (e.exit >= 0) {
        EXPECT_EQ(r.exitCode, e.exit) << r.out;
    }
    EXPECT_NE(r.out.find(e.line), std::string::npos) << r.out;
    if (r.exitCode != 0) {
        EXPECT_FALSE(r.out.empty()) << "a failure without a word";
    }
    // The last line is the verdict (earlier ones show the item or the progress).
    std::string last = r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    last = last.substr(last.find_last_of('\n') + 1);
    std::printf("[fault] %-9s %-14s exit %d: %s\n", modeName.c_str(), row.name, r.exitCode,
                last.c_str());

    // Only a good exchange leaves its file; nothing else changes and nothing is left over.
    const bool ok = r.exitCode == 0;
    const bool exact = mode != kGarbage && mode != kCorrupt;
    if (!(ok && row.effect == kSavesProject)) {
        EXPECT_EQ(ReadFileBytes(project).value_or(""), projectBytes);
    }
    EXPECT_EQ(ReadFileBytes(archive).value_or(""), archiveBytes);
    const std::string keptAfter = ReadFileBytes(kept).value_or("<gone>");
    if (ok && row.effect == kFetchesKept) {
        EXPECT_TRUE(keptAfter == remote || !exact) << keptAfter.size();
    } else {
        EXPECT_EQ(keptAfter, "old");
    }
    EXPECT_EQ(ReadFileBytes(up).value_or(""), upBytes);
    if (ok && row.effect == kReadsIntoTo) {
        EXPECT_EQ(Names(to), std::vector<std::string>{"data.bin"});
        if (exact) {
            EXPECT_EQ(ReadFileBytes(JoinPath(to, "data.bin")).value_or(""), remote);
        }
    } else {
        EXPECT_EQ(Names(to), std::vector<std::string>{});
    }
    EXPECT_EQ(Names(dir),
              (std::vector<std::string>{"kept.bin", "objs", "site.xml", "tmp", "to", "up.bin"}));
    // The gateway stores a whole upload or nothing under its name.
    if (const auto stored = ReadFileBytes(gw.filesDir() + "/backup/up.bin")) {
        EXPECT_EQ(*stored, upBytes);
    }
    DeleteDirTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSuite,
                         ::testing::Combine(::testing::Range(size_t{0}, std::size(kCommands)),
                                            ::testing::Range(0, static_cast<int>(kModeCount))),
                         [](const auto& info) {
                             std::string n = std::string(kModeNames[std::get<1>(info.param)]) +
                                             "_" + kCommands[std::get<0>(info.param)].name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// A project whose compile takes a while and logs a failing line (scene 7).
std::string GeneratedProject() {
    return DevicesAndScenes(40, "", 300, 4, 7) + "</vesk>";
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
