// vesk discover | serial | import | setip against vesk-gateway on loopback; the search
// goes to the gateway's own address and free UDP port instead of a broadcast.
#include "common/paths.hpp"
#include "gateway_process.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::RunVesk;
using vesk::test::TGatewayProcess;

namespace {

// mkdtemp rewrites pattern in place; returning it converts it to a std::string before the array
// goes out of scope, and failure gives an empty string.
std::string TempDir() {
    char pattern[] = "/tmp/vesk-disc-XXXXXX";
    return ::mkdtemp(pattern) ? pattern : "";
}

// Aims the search at the gateway's own loopback address and its UDP port rather than a broadcast.
std::vector<std::string> Udp(const TGatewayProcess& gw) {
    return {"--broadcast", "127.0.0.1", "--udp-port", std::to_string(gw.udpPort)};
}

// a is taken by value, so the caller's vector stays unchanged and the joined copy is returned.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

} // namespace

// Only the announced address shows in the output, followed by the closing line.
TEST(DiscoveryCli, DiscoverPrintsTheAnsweringAddressOrFailsOnSilenceAndGarbage) {
    // The address the gateway names in its reply: text only, nothing is sent there.
    TGatewayProcess gw({"--announce", "10.20.30.40"});
    ASSERT_TRUE(gw.started());
    auto found = RunVesk(With({"discover"}, Udp(gw)));
    EXPECT_EQ(found.exitCode, 0) << found.out;
    EXPECT_EQ(found.out, "10.20.30.40\n搜索主机结束。\n");

    // The same gateway is switched to each failure mode in turn; SCOPED_TRACE names the mode when
    // an expectation fails, and both modes must give exit 1 and only the closing line.
    for (const char* mode : {"silent", "garbage"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(gw.setFail(mode));
        auto none = RunVesk(With({"discover"}, Udp(gw)));
        EXPECT_EQ(none.exitCode, 1);
        EXPECT_EQ(none.out, "搜索主机结束。\n");
    }
    // A search target that is not an address is rejected with exit 1 and exactly the
    // invalid-argument line.
    auto bad = RunVesk({"discover", "--broadcast", "everywhere"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "输入参数非法\n");
}

// The gateway's default list has devices 1, 2, 3 and 9; device 9 carries the unrecognised label.
TEST(DiscoveryCli, SerialListsTheDeviceListAsTheDiscoveryTreeLabelsIt) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    auto r = RunVesk({"serial", "--host", gw.host(), "--file-port", std::to_string(gw.filePort)});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "读取完毕\n设备1 - (八路继电器)\n设备2 - (四路调光器)\n设备3 - (四键面板)\n"
                     "设备9 - (未设别设备)\n")
        << r.out;
}

TEST(DiscoveryCli, AGivenListWithBadEntriesShowsTheGoodOnesAndNamesTheRest) {
    const std::string dir = TempDir();
    const std::string list = JoinPath(dir, "list.json");
    // The list has three entries: the first is valid, the second has a string id and the third has
    // no serial.
    ASSERT_TRUE(WriteFileBytes(
        list, R"({"serial":[{"id":7,"serial":"RM08"},{"id":"x","serial":"RM08"},{"id":8}]})",
        nullptr));
    TGatewayProcess gw({"--serial", list});
    ASSERT_TRUE(gw.started());
    auto r = RunVesk({"serial", "--host", gw.host(), "--file-port", std::to_string(gw.filePort)});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Each bad entry is reported with the host and its 1-based position before the good devices,
    // and only device 7 is listed.
    EXPECT_EQ(r.out, "读取完毕\n"
                     "127.0.0.1: serial.json第2项的id非法: \"x\"\n"
                     "127.0.0.1: serial.json第3项缺少serial\n"
                     "设备7 - (八路继电器)\n");

    // With the gateway silent, the read fails with exit 1.
    ASSERT_TRUE(gw.setFail("silent"));
    auto failed =
        RunVesk({"serial", "--host", gw.host(), "--file-port", std::to_string(gw.filePort)});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(Has(failed.out, "读取失败！！\n")) << failed.out;
    DeleteDirTree(dir);
}

TEST(DiscoveryCli, ImportTwiceAddsEachDeviceOnceAndSaves) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    const std::string dir = TempDir();
    const std::string project = JoinPath(dir, "site.xml");
    // The same arguments serve both imports, so the second run tests that nothing is added twice.
    const std::vector<std::string> args{"import",  project,       "--host",
                                        gw.host(), "--file-port", std::to_string(gw.filePort)};
    auto first = RunVesk(args);
    EXPECT_EQ(first.exitCode, 0) << first.out;
    EXPECT_TRUE(Has(first.out, "未识别设备:设备9 - (未设别设备)\n")) << first.out;
    EXPECT_TRUE(Has(first.out, "工程保存完毕！\n"));
    auto second = RunVesk(args);
    EXPECT_EQ(second.exitCode, 0) << second.out;
    auto shown = RunVesk({"project", "show", project});
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    for (const char* line : {"127.0.0.1 - (HX300R)", "设备1 - (八路继电器)", "设备2 - (四路调光器)",
                             "设备3 - (四键面板)"}) {
        // A second search starting just past the first hit must find nothing, so each line appears
        // exactly once after two imports.
        const size_t at = shown.out.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << shown.out;
        EXPECT_EQ(shown.out.find(line, at + 1), std::string::npos) << line;
    }
    // Device 9 is reported as unrecognised during import but never added to the project.
    EXPECT_FALSE(Has(shown.out, "设备9"));
    DeleteDirTree(dir);
}

TEST(DiscoveryCli, SetIpChangesTheGatewayOrSaysWhyNot) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    const std::vector<std::string> base{"setip",  "--host",    gw.host(),   "--ip",     "127.0.0.9",
                                        "--mask", "255.0.0.0", "--gateway", "127.0.0.1"};
    // --dhcp turns the last field of the gateway's log line to "on".
    auto ok = RunVesk(With(With(base, {"--dhcp"}), Udp(gw)));
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(ok.out, "修改成功,等待主机重启！\n");
    EXPECT_FALSE(gw.waitForLog("setip 127.0.0.9 255.0.0.0 127.0.0.1 on -> success!", 2000).empty());

    // Only lines logged after this count are scanned below, so earlier setip lines don't matter.
    const size_t before = gw.lineCount();
    // The octet 300 is out of range, so the command is refused with exit 1.
    auto bad = RunVesk(With({"setip", "--host", gw.host(), "--ip", "127.0.0.300", "--mask",
                             "255.0.0.0", "--gateway", "127.0.0.1"},
                            Udp(gw)));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "输入参数非法\n");

    // A garbage answer turns the same valid request into a failure with exit 1.
    ASSERT_TRUE(gw.setFail("garbage"));
    auto garbage = RunVesk(With(base, Udp(gw)));
    EXPECT_EQ(garbage.exitCode, 1);
    EXPECT_EQ(garbage.out, "修改失败！\n");
    // Only the failure mode's line and the garbage answer reached the gateway's log.
    for (size_t i = before; i < gw.lines().size(); ++i)
        EXPECT_EQ(gw.lines()[i].find("127.0.0.300"), std::string::npos);
}
