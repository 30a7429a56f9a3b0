// The online tools through the CLI against vesk-gateway on loopback: clock, key watch,
// binding reset, upload by kind and read-back.
#include "gateway_process.hpp"

#include "common/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>

using vesk::ReadFileBytes;
using vesk::test::RunVesk;
using vesk::test::TGatewayProcess;
using vesk::test::TRunResult;

namespace {

// path is empty when mkdtemp fails; the destructor passes an error_code so removal never throws.
struct TDir {
    TDir() {
        char p[] = "/tmp/vesk-tools-XXXXXX";
        path = ::mkdtemp(p) ? p : "";
    }
    ~TDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // The temporary stream is flushed and closed at the end of its statement, so the file is
    // complete before its path is returned.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        return path + "/" + name;
    }
    std::string path;
};

std::vector<std::string> Net(const TGatewayProcess& gw) {
    return {"--host",      "127.0.0.1",
            "--cmd-port",  std::to_string(gw.cmdPort),
            "--file-port", std::to_string(gw.filePort)};
}

// The network options go after the caller's arguments, so a file argument given last by the caller
// still comes before them.
TRunResult Vesk(const TGatewayProcess& gw, std::vector<std::string> args) {
    const auto net = Net(gw);
    args.insert(args.end(), net.begin(), net.end());
    return RunVesk(args);
}

std::string Contents(const std::string& path) {
    return ReadFileBytes(path).value_or("<none>");
}

// Presses a key until the gateway says the press reached one connection, the watcher's.
// Each press is seen in the gateway's log before the next goes out, so no press still on
// its way can reach the watcher as an extra report. A watcher that has ended stops it.
bool PressUntilWatched(TGatewayProcess& gw, int panel, int key, std::future<TRunResult>& watcher) {
    const std::string press = std::to_string(panel) + " " + std::to_string(key);
    const std::string logged =
        "press panel " + std::to_string(panel) + " key " + std::to_string(key) + " -> ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Taken before the press, so waitForLog looks only at lines logged after it.
        const size_t at = gw.lineCount();
        gw.command("press " + press);
        const std::string line = gw.waitForLog(logged, 5000, at);
        // No log line for this press within 5 s stops the loop at once.
        if (line.empty()) return false;
        // Exactly one connection means the watcher is connected; 0 sends the loop round again.
        if (line.find(" to 1 connection(s)") != std::string::npos) return true;
        // Not connected yet: give the watcher its turn, unless it has ended.
        if (watcher.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
            return false;
    }
    return false;
}

} // namespace

TEST(ToolsCli, ClockIsSetThenReadBack) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    // The tool prints the time it reads back after setting, so the expected seconds allow 09
    // through 19, up to ten seconds after the set value.
    const TRunResult set = Vesk(gw, {"clock", "set", "--time", "2024-03-05 14:07:09"});
    EXPECT_EQ(set.exitCode, 0) << set.out;
    EXPECT_TRUE(
        std::regex_search(set.out, std::regex("^校正完成!\n2024-03-05 14:07:(09|1[0-9])\n$")))
        << set.out;
    // The set frame must reach the gateway as shown.
    EXPECT_FALSE(gw.waitForLog("FE 0E 10 FE FF 0E 07 E8 07 03 05 0E 07 09 CA", 2000).empty());
    const TRunResult get = Vesk(gw, {"clock", "get"});
    EXPECT_EQ(get.exitCode, 0) << get.out;
    // Only the minute is fixed: the later get may fall at any second of it.
    EXPECT_TRUE(std::regex_match(get.out, std::regex("2024-03-05 14:07:[0-5][0-9]\n"))) << get.out;

    // Without a time the computer's own is sent.
    const TRunResult now = Vesk(gw, {"clock", "set"});
    EXPECT_EQ(now.exitCode, 0) << now.out;
    // A day the month does not have is refused.
    EXPECT_FALSE(Vesk(gw, {"clock", "set", "--time", "2024-02-30 00:00:00"}).exitCode == 0);
}

TEST(ToolsCli, ASilentGatewayFailsTheClockAndTheBindingReset) {
    TGatewayProcess gw({"--fail", "silent"});
    ASSERT_TRUE(gw.started());
    const TRunResult get = Vesk(gw, {"clock", "get"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_EQ(get.out, "未收到应答\n");
    const TRunResult set = Vesk(gw, {"clock", "set"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_EQ(set.out, "校正失败!\n");
    // Only frames logged after this point are counted, so the earlier clock commands are left out.
    const size_t before = gw.lineCount();
    const TRunResult clear = Vesk(gw, {"bindings", "clear", "--virtual"});
    EXPECT_EQ(clear.exitCode, 1);
    EXPECT_EQ(clear.out, "失败!\n");
    int frames = 0;
    for (size_t i = before; i < gw.lines().size(); ++i)
        frames += gw.lines()[i].find("FE 0E 10 FE 0A FE 04 0E FE FF FF CA") != std::string::npos;
    // Two attempts at the reset frame, then the tool gives up.
    EXPECT_EQ(frames, 2);
}

TEST(ToolsCli, AClockReplyThatIsNotFifteenBytesAtOnceGivesNoTimeButSaysWhy) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    // Split: the first chunk only; close-mid: half a frame or nothing before the close;
    // garbage: 8 bytes; slow: after the 500 ms wait.
    const std::pair<const char*, const char*> cases[] = {
        {"split", "应答无效: 7 字节\n"},
        {"close-mid", "(应答无效: 7 字节|未收到应答)\n"},
        {"garbage", "应答无效: 8 字节\n"},
        {"slow", "未收到应答\n"}};
    // Each case switches the same gateway to a new failure mode; the close-mid pattern accepts
    // either message.
    for (const auto& [mode, line] : cases) {
        ASSERT_TRUE(gw.setFail(mode));
        const TRunResult get = Vesk(gw, {"clock", "get"});
        EXPECT_EQ(get.exitCode, 1) << mode;
        EXPECT_TRUE(std::regex_match(get.out, std::regex(line))) << mode << ": " << get.out;
    }
    // Any answer counts for the binding reset.
    ASSERT_TRUE(gw.setFail("garbage"));
    EXPECT_EQ(Vesk(gw, {"bindings", "clear", "--physical"}).out, "清除完成!\n");
}

// Two raw frames bind one physical and one virtual key, so each reset must report exactly one
// removed.
TEST(ToolsCli, ClearingBindingsEmptiesTheChosenKind) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    // One physical key (device 3, key 1) and one virtual key bound.
    EXPECT_EQ(
        Vesk(gw, {"send", "FE 0E 10 FE 0A 01 0E 00 03 00 01 FE 00 00 01 01 00 00 00 00 00 CA"})
            .exitCode,
        0);
    EXPECT_EQ(
        Vesk(gw, {"send", "FE 0E 10 FE 0A 01 0E 0E FE 00 02 FE 00 00 01 01 00 00 00 00 00 CA"})
            .exitCode,
        0);
    const TRunResult clear = Vesk(gw, {"bindings", "clear", "--physical"});
    EXPECT_EQ(clear.exitCode, 0);
    EXPECT_EQ(clear.out, "清除完成!\n");
    EXPECT_FALSE(gw.waitForLog("clear physical bindings, 1 removed", 2000).empty());
    EXPECT_EQ(Vesk(gw, {"bindings", "clear", "--virtual"}).out, "清除完成!\n");
    EXPECT_FALSE(gw.waitForLog("clear virtual bindings, 1 removed", 2000).empty());
    // A reset without a kind is refused.
    EXPECT_NE(Vesk(gw, {"bindings", "clear"}).exitCode, 0);
}

TEST(ToolsCli, WatchKeysPrintsEachReportAndNoticesTheGatewayLeaving) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    // --count 2 makes the watcher exit after two reports; --seconds 20 caps the wait.
    auto watch = std::async(std::launch::async, [&gw] {
        return Vesk(gw, {"watch-keys", "--count", "2", "--seconds", "20"});
    });
    ASSERT_TRUE(PressUntilWatched(gw, 3, 5, watch));
    // The watcher is known to be connected, so this press is sent without waiting and must be its
    // second report.
    gw.command("press 4 9");
    const TRunResult r = watch.get();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "面板 3 按键 5\n面板 4 按键 9\n");

    // A gateway of its own: the first watcher's connection may linger in the other one
    // and take the press meant to show that this watcher is connected.
    TGatewayProcess leaving;
    ASSERT_TRUE(leaving.started());
    auto lost = std::async(std::launch::async, [&leaving] {
        return Vesk(leaving, {"watch-keys", "--seconds", "20"});
    });
    ASSERT_TRUE(PressUntilWatched(leaving, 1, 1, lost));
    // Stopping the gateway closes the watcher's connection; it must exit with 1 and say the
    // connection was dropped.
    leaving.stop();
    const TRunResult l = lost.get();
    EXPECT_EQ(l.exitCode, 1);
    EXPECT_NE(l.out.find("连接被断开!"), std::string::npos) << l.out;
}

TEST(ToolsCli, UploadByKindThenReadBack) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TDir local;
    // i * 13 is cut to a byte; 13 is odd, so any 256 consecutive i give every byte value, zeros
    // included, which checks that the transfer is binary-exact.
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13);
    const std::string a = local.write("a.txt", bytes);

    // A plain file lands under backup/ with its own name.
    const TRunResult up = Vesk(gw, {"upload", "--kind", "file", a});
    EXPECT_EQ(up.exitCode, 0) << up.out;
    EXPECT_EQ(Contents(gw.filesDir() + "/backup/a.txt"), bytes);

    // The firmware name must match exactly: "System.prj" is refused and nothing is written.
    const TRunResult fw =
        Vesk(gw, {"upload", "--kind", "firmware", local.write("System.prj", "x")});
    EXPECT_EQ(fw.exitCode, 1);
    EXPECT_EQ(fw.out, "固件文件名必须为system.prj！\n");
    EXPECT_FALSE(std::filesystem::exists(gw.filesDir() + "/system.prj"));
    const TRunResult fw2 =
        Vesk(gw, {"upload", "--kind", "firmware", local.write("system.prj", "FIRMWARE")});
    EXPECT_EQ(fw2.out, "上传完毕\n更新成功等待设备重启！\n");
    EXPECT_EQ(Contents(gw.filesDir() + "/system.prj"), "FIRMWARE");
    // An app upload is stored as vesk.prj whatever the local file is called.
    const TRunResult app = Vesk(gw, {"upload", "--kind", "app", local.write("site.zip", "PK")});
    EXPECT_EQ(app.out, "上传完毕\n更新应用等待设备重启！\n");
    EXPECT_EQ(Contents(gw.filesDir() + "/vesk.prj"), "PK");
    EXPECT_NE(Vesk(gw, {"upload", "--kind", "file", "--remote", "x", a}).exitCode, 0);

    // Only a.txt is listed, not the firmware or app files.
    const TRunResult list = Vesk(gw, {"readback", "--list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "a.txt\n");

    TDir save;
    const TRunResult read = Vesk(gw, {"readback", "--name", "a.txt", "--to", save.path});
    EXPECT_EQ(read.exitCode, 0) << read.out;
    EXPECT_EQ(Contents(save.path + "/a.txt"), bytes);

    // An existing file stays unless --force is given.
    save.write("a.txt", "mine");
    const TRunResult kept = Vesk(gw, {"readback", "--name", "a.txt", "--to", save.path});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_NE(kept.out.find("文件已存在，是否覆盖？"), std::string::npos);
    EXPECT_EQ(Contents(save.path + "/a.txt"), "mine");
    const TRunResult forced =
        Vesk(gw, {"readback", "--name", "a.txt", "--to", save.path, "--force"});
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(Contents(save.path + "/a.txt"), bytes);

    // A name with ".." is refused, and nothing appears outside the target directory.
    const TRunResult escape = Vesk(gw, {"readback", "--name", "../a.txt", "--to", save.path});
    EXPECT_EQ(escape.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(save.path + "/../a.txt"));
}
