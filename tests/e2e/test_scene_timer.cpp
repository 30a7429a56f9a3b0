// Scenes, timers and live port access through the vesk tool against vesk-gateway on
// loopback: the bytes on the wire are read from the gateway's own exchange log.
#include "common/paths.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

using namespace vesk;

namespace {

// vesk-gateway on free loopback ports with its own state directory; its output lines are
// collected for the test to read.
class TGatewayRun {
  public:
    // Forks the gateway with its standard output on a pipe, starts the reader thread, then polls
    // the collected text for the ready line every 10 ms, 300 times, so about 3 s in all. The ports
    // it reports there are stored; if the line never comes, or the pipe cannot be made, CmdPort
    // stays 0 and SetUp's assertion stops the test.
    explicit TGatewayRun(const std::string& stateDir) {
        int fds[2];
        // On failure pid_ stays -1 and no reader starts, so the destructor has nothing to stop or
        // join.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        // Child branch: only the write end is moved onto stdout; the O_CLOEXEC copies close on
        // exec.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            std::string exe = std::string(VESK_BIN) + "/vesk-gateway";
            ::execl(exe.c_str(), exe.c_str(), "--bind", "127.0.0.1", "--cmd-port", "0",
                    "--file-port", "0", "--udp-port", "0", "--state", stateDir.c_str(),
                    "--no-stdin", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent closed its write end just above, so only the gateway holds it; fgets in Read
        // reaches end-of-file once the gateway exits, which is what lets the destructor's join
        // return.
        out_ = ::fdopen(fds[0], "r");
        reader_ = std::thread([this] { Read(); });
        for (int i = 0; i < 300 && cmdPort_ == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The reader thread appends to text_ at the same time, so every look at it holds the
            // lock.
            std::lock_guard lock(mutex_);
            std::smatch m;
            static const std::regex ready(R"(ready .*cmd=(\d+) file=(\d+))");
            // Searches the whole text gathered so far, so a ready line split over several reads
            // still matches once it is complete.
            if (std::regex_search(text_, m, ready)) {
                cmdPort_ = std::stoi(m[1]);
                filePort_ = std::stoi(m[2]);
            }
        }
    }
    // Order matters: the gateway is stopped and reaped first so the pipe closes and the reader
    // ends; the thread is joined before fclose so it never reads from a closed stream.
    ~TGatewayRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (out_) std::fclose(out_);
    }
    // 0 while no ready line has been seen.
    int CmdPort() const { return cmdPort_; }
    int FilePort() const { return filePort_; }
    // Everything it printed so far.
    std::string Output() {
        // The exchange line is printed right after the reply; give it a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    // Runs on its own thread until end-of-file. fgets takes at most 511 characters at a time; a
    // longer line arrives in pieces, but they are appended in order, so text_ still holds it
    // whole.
    void Read() {
        std::array<char, 512> buf;
        while (std::fgets(buf.data(), buf.size(), out_)) {
            std::lock_guard lock(mutex_);
            text_ += buf.data();
        }
    }
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::thread reader_;
    // Guards text_ between Read and the constructor's polling and Output.
    std::mutex mutex_;
    std::string text_;
    int cmdPort_ = 0, filePort_ = 0;
};

// code stays -1 when popen fails or the tool did not exit normally.
struct TRun {
    int code = -1;
    std::string out;
};

// The arguments go to the shell as one string, so they are split on spaces; 2>&1 puts the tool's
// error output into out as well.
TRun Vesk(const std::string& args) {
    TRun r;
    std::string cmd = std::string(VESK_BIN) + "/vesk " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p))
        r.out += buf.data();
    int status = ::pclose(p);
    // A signal or other abnormal end is reported as -1, unlike any real exit code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Scene 300 has one dimmer action with delay 1, which the compiled file in
// LoadTransfersTheCompiledFiles shows as delay 10; scene 70000 has no actions; timer 2 is the only
// timer item, so a request for timer 3 finds nothing.
const char* kProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<vesk name="e2e" complierVersion="V2.0" buildDate="2024-01-01 00:00"><devName/>
<scene><host><ip>127.0.0.1</ip><dev>HX300R</dev><infor/><list>
  <scene><id>300</id><name1>回家</name1><scenes>
    <opt><tyObject>t02_dimmer</tyObject><idAddr>5,2</idAddr><name/><opt>调光(100,0,0,0)</opt><delay>1</delay></opt>
  </scenes></scene>
  <scene><id>70000</id><scenes/></scene>
</list></host></scene>
<timer><host><ip>127.0.0.1</ip><dev>HX300R</dev><infor/><list>
  <device><id>2</id><timers>
    <timer><tyObject>t02_dimmer</tyObject><idAddr>5,2</idAddr><name/><timer>每年 每月 每日 周一 7时 30分</timer><opt>开(255,0,0,0)</opt></timer>
  </timers></device>
</list></host></timer>
</vesk>
)";

// Each test gets a fresh temporary directory holding the project and a gateway whose state
// directory lies inside it.
struct SceneTimerE2E : ::testing::Test {
    std::string dir;
    std::string project;
    std::unique_ptr<TGatewayRun> gw;

    void SetUp() override {
        char pattern[] = "/tmp/vesk-e2e-scene-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        project = dir + "/e2e.xml";
        ASSERT_TRUE(WriteFileBytes(project, kProject, nullptr));
        // The state directory is under dir, so TearDown's delete removes it too.
        gw = std::make_unique<TGatewayRun>(dir + "/gw");
        ASSERT_NE(gw->CmdPort(), 0) << gw->Output();
    }
    void TearDown() override {
        // The gateway is stopped before the directory is deleted, so it no longer writes into it.
        gw.reset();
        DeleteDirTree(dir);
    }
    // Starts with a space so it can be appended straight after the project path.
    std::string Ports() const {
        return " --host 127.0.0.1 --cmd-port " + std::to_string(gw->CmdPort()) + " --file-port " +
               std::to_string(gw->FilePort());
    }
    // Counts each "cmd " in everything the gateway printed; the tests that must send nothing
    // expect 0. It also waits 50 ms through Output.
    size_t FrameLines() {
        std::string out = gw->Output();
        size_t n = 0;
        for (size_t p = out.find("cmd "); p != std::string::npos; p = out.find("cmd ", p + 1))
            ++n;
        return n;
    }
};

// Both commands run before the log is read; the two frames differ only in the byte before the
// closing CA, 01 for the call and 05 for the delete.
TEST_F(SceneTimerE2E, SceneCallAndDeleteFrames) {
    TRun r = Vesk("scene call " + project + Ports() + " --scene 300");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("发送指令完成!"), std::string::npos) << r.out;
    r = Vesk("scene delete " + project + Ports() + " --scene 300");
    EXPECT_EQ(r.code, 0) << r.out;
    std::string out = gw->Output();
    EXPECT_NE(out.find("<- FE 10 10 01 2C 00 01 01 CA"), std::string::npos) << out;
    EXPECT_NE(out.find("<- FE 10 10 01 2C 00 01 05 CA"), std::string::npos) << out;
}

// Three separate tool runs on the same timer; their frames differ only in the byte before CA: 01,
// 00 and 05.
TEST_F(SceneTimerE2E, TimerSwitchFrames) {
    for (const char* cmd : {"on", "off", "delete"}) {
        TRun r = Vesk(std::string("timer ") + cmd + " " + project + Ports() + " --timer 2");
        EXPECT_EQ(r.code, 0) << cmd << ": " << r.out;
    }
    std::string out = gw->Output();
    EXPECT_NE(out.find("<- FE 20 10 00 02 00 01 01 CA"), std::string::npos) << out;
    EXPECT_NE(out.find("<- FE 20 10 00 02 00 01 00 CA"), std::string::npos) << out;
    EXPECT_NE(out.find("<- FE 20 10 00 02 00 01 05 CA"), std::string::npos) << out;
}

// The tool must fail with exit code 1 and name the number, and no frame may reach the gateway.
TEST_F(SceneTimerE2E, SceneNumberBeyondTwoBytesIsRefused) {
    TRun r = Vesk("scene call " + project + Ports() + " --scene 70000");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("场景号超出范围:70000"), std::string::npos) << r.out;
    EXPECT_EQ(FrameLines(), 0u) << gw->Output();
}

TEST_F(SceneTimerE2E, MissingItemFails) {
    TRun r = Vesk("timer on " + project + Ports() + " --timer 3");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("无定时信息！"), std::string::npos) << r.out;
}

// The compiled files stay in dir/tmp and must arrive byte for byte under the gateway's files/json.
// The two fallbacks at the end differ on purpose, so two missing files do not compare equal.
TEST_F(SceneTimerE2E, LoadTransfersTheCompiledFiles) {
    TRun r = Vesk("scene load " + project + Ports() + " --scene 300");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("编译s300.json 通过"), std::string::npos) << r.out;
    r = Vesk("timer load " + project + Ports() + " --timer 2");
    EXPECT_EQ(r.code, 0) << r.out;
    std::string sent = ReadFileBytes(dir + "/tmp/s300.json").value_or("");
    // The compiled file uses CRLF line ends and tab indents; the action's delay of 1 in the
    // project appears here as 10.
    EXPECT_EQ(sent, "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
                    "\t\"action\":[\r\n\t\t{\"obj\":\"FE000502\",\"val\":\"64000000\",\"delay\":10}"
                    "\r\n\t]\r\n}\r\n");
    std::string out = gw->Output();
    EXPECT_NE(out.find("down json/s300.json"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(dir + "/gw/files/json/s300.json").value_or("<none>"), sent);
    EXPECT_EQ(ReadFileBytes(dir + "/gw/files/json/t2.json").value_or("<none>"),
              ReadFileBytes(dir + "/tmp/t2.json").value_or("<tmp>"));
}

// The write must come first so the read has the written values to report.
TEST_F(SceneTimerE2E, LivePortWriteThenRead) {
    std::string port = Ports() + " --device 5 --port 2";
    TRun r = Vesk("port write" + port + " --values 1,2,3,4");
    EXPECT_EQ(r.code, 0) << r.out;
    r = Vesk("port read" + port);
    EXPECT_EQ(r.code, 0) << r.out;
    // The device reports option 1 first: the header shows options 2 and 1.
    EXPECT_NE(r.out.find("0201"), std::string::npos) << r.out;
    std::string out = gw->Output();
    EXPECT_NE(out.find("<- FE 00 10 05 02 00 04 04 03 02 01 CA"), std::string::npos) << out;
    EXPECT_NE(out.find("<- FE 00 90 05 02 00 00 CA"), std::string::npos) << out;
}

// Each bad value is named by its 1-based position: 256 is value 1, -1 is value 2. The frame count
// is checked only after both runs, so neither run may send anything.
TEST_F(SceneTimerE2E, LivePortWriteRefusesAValuePastAByteWithNothingSent) {
    std::string port = Ports() + " --device 5 --port 2";
    TRun r = Vesk("port write" + port + " --values 256,0,0,0");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("参数1的值必须为0到255之间的整数"), std::string::npos) << r.out;
    r = Vesk("port write" + port + " --values 1,-1");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("参数2的值必须为0到255之间的整数"), std::string::npos) << r.out;
    EXPECT_EQ(FrameLines(), 0u) << gw->Output();
}

// Both read and write are refused for device 300, and no frame is sent by either.
TEST_F(SceneTimerE2E, LiveDeviceAbove255IsRefusedWithNothingSent) {
    TRun r = Vesk("port read" + Ports() + " --device 300 --port 2");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("设备ID超出范围:300"), std::string::npos) << r.out;
    r = Vesk("port write" + Ports() + " --device 300 --port 2 --values 1");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(FrameLines(), 0u) << gw->Output();
}

} // namespace
