// The sample project compiled and downloaded to vesk-gateway runs there: a panel key calls
// its scene, a delayed action waits for the gateway's clock, a timer fires when the clock
// is stepped over its minute. The clock is stopped and stepped by hand: nothing sleeps.
#include "comm/socket_io.hpp"
#include "comm/tcp_cmd.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/paths.hpp"
#include "gateway_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace vesk;
using vesk::test::RunProgram;
using vesk::test::RunVesk;
using vesk::test::TGatewayProcess;

struct Simulation : ::testing::Test {
    TGatewayProcess gw;
    std::string dir;
    std::string project;

    Simulation() {
        char pattern[] = "/tmp/vesk-e2e-sim-XXXXXX";
        dir = ::mkdtemp(pattern) ? pattern : "";
        project = JoinPath(dir, "sample.xml");
        WriteFileBytes(project, ReadFileBytes(std::string(VESK_DATA) + "/sample.xml").value_or(""),
                       nullptr);
    }
    ~Simulation() override { DeleteDirTree(dir); }

    // One control line over the gateway's loopback control port; the reply.
    std::string control(const std::string& line) {
        net::TSocket s = net::ConnectTcp("127.0.0.1", gw.controlPort, 2000);
        if (!s.isOpen() || !net::SendAll(s.fd(), line + "\n", 2000)) return "<no connection>";
        std::string reply;
        for (;;) {
            const auto r = net::ReadAvailable(s.fd(), reply, 2000);
            if (r.bytes == 0 || r.closed || r.error) break;
        }
        return reply;
    }

    // The four values a port read answers, as hex.
    std::string read(int device, int port) {
        tTcpCmd cmd;
        const char frame[] = {'\xFE', 0, '\x90', static_cast<char>(device), static_cast<char>(port),
                              0,      0, '\xCA'};
        const std::string reply =
            cmd.execute(gw.host(), gw.cmdPort, std::string(frame, sizeof frame), 500);
        return reply.size() == 12 ? BytesToHex(reply.substr(7, 4)) : "<" + BytesToHex(reply) + ">";
    }
};

TEST_F(Simulation, TheDownloadedSampleRunsInTheGatewaysClock) {
    ASSERT_TRUE(gw.started());
    ASSERT_NE(gw.controlPort, 0);
    EXPECT_NE(control("clock run 0").find("rate 0"), std::string::npos);
    EXPECT_NE(control("clock set 2026-01-05 07:29:00").find("clock 2026-01-05 07:29:00"),
              std::string::npos);

    ASSERT_EQ(RunVesk({"compile", project, "--host", gw.host()}).exitCode, 0);
    const size_t before = gw.lineCount();
    const auto down = RunVesk(
        {"download", project, "--host", gw.host(), "--file-port", std::to_string(gw.filePort)});
    ASSERT_EQ(down.exitCode, 0) << down.out;
    ASSERT_FALSE(gw.waitForLog("installation: 14 ports, 2 scenes, 2 timers", 5000, before).empty());

    // Panel 10, key 3 calls scene 1: the light and the dimmer at once, the curtain after 1 s.
    const auto press = RunProgram("vesk-gateway", {"--state", gw.stateDir, "press", "10", "3"});
    EXPECT_EQ(press.exitCode, 0) << press.out;
    EXPECT_NE(press.out.find("press ran its binding"), std::string::npos) << press.out;
    EXPECT_EQ(read(1, 1), "01 00 00 00");
    EXPECT_EQ(read(2, 1), "B4 02 00 00");
    EXPECT_EQ(read(3, 1), "00 00 00 00");
    control("clock step 900ms");
    EXPECT_EQ(read(3, 1), "00 00 00 00");
    control("clock step 100ms");
    EXPECT_EQ(read(3, 1), "01 00 00 00");

    // Key 1 toggles the main light off.
    control("press 10 1");
    EXPECT_EQ(read(1, 1), "00 00 00 00");

    // Timer 1 opens the curtain at 07:30 every day.
    tTcpCmd cmd;
    cmd.execute(gw.host(), gw.cmdPort, std::string("\xFE\x00\x10\x03\x01\x00\x04\0\0\0\0\xCA", 12),
                500);
    EXPECT_EQ(read(3, 1), "00 00 00 00");
    control("clock step 2m");
    EXPECT_EQ(read(3, 1), "01 00 00 00");

    const auto state = RunProgram("vesk-gateway", {"--state", gw.stateDir, "state"});
    EXPECT_NE(state.out.find("state port 2,1 = 180,2,0,0 (客厅 灯带)"), std::string::npos)
        << state.out;
    EXPECT_NE(state.out.find("state timer 1 on"), std::string::npos) << state.out;
    EXPECT_NE(state.out.find("state clock 2026-01-05 07:31:01 rate 0"), std::string::npos)
        << state.out;
}

} // namespace
