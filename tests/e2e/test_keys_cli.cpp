// vesk keys set|clear against vesk-gateway on loopback: the bindings the gateway holds
// afterwards, and the log lines the tool prints.
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_virtual.hpp"
#include "gateway_process.hpp"
#include "project/application.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace vesk;
using namespace vesk::test;

namespace {

const std::string kIp = "127.0.0.1";

// A project with gateway 127.0.0.1: panel 5 (KP04) keys 1 and 3 bound, key 2 bound with
// key number 260; panel 6 (KP04) key 1 bound to a switch stored as "12"; sensor 7
// (SR03) key 1 bound; virtual keys 1 (unbound) and 5 (scene 3).
std::string MakeProject(const std::string& dir) {
    TCapturingLog log;
    TLogScope scope(&log);
    TWorkspace ws;
    ws.defs.Load(std::string(VESK_DATA) + "/");
    TAppDeviceName dev(ws);
    TAppPanel panels(ws, kPanelKind);
    TAppPanel sensors(ws, kSensorKind);
    TAppVirtual virt(ws);
    TApplicationVesk app(ws);
    app.templatePath = std::string(VESK_DATA) + "/init.db";
    if (!app.SetProject(dir, "keys.xml")) return {};
    dev.AddDevice(kIp, 5, "", "KP04");
    dev.AddDevice(kIp, 6, "", "KP04");
    dev.AddDevice(kIp, 7, "", "SR03");
    auto bind = [&](TPanelData& k, const char* type, const char* addr, const char* mode) {
        k.exeObj = ws.defs.FindType(type);
        k.idAddr = addr;
        k.exeMode = mode;
    };
    auto& p = panels.FindPanelNode(kIp, 5)->DataAs<TPanelNodeData>()->panels;
    bind(p[0], "t01_switch", "12,2", "取反");
    bind(p[1], "t01_switch", "12,3", "开");
    p[1].key = 260;
    bind(p[2], "t04_scene", "3", "调用");
    bind(panels.FindPanelNode(kIp, 6)->DataAs<TPanelNodeData>()->panels[0], "t01_switch", "12",
         "开");
    auto& s = sensors.FindPanelNode(kIp, 7)->DataAs<TPanelNodeData>()->panels;
    bind(s[0], "t05_timer", "2", "开启");
    auto& v = virt.FindHostNode(kIp)->DataAs<TVirPanelHostNodeData>()->block.panels;
    v.push_back(NewKey(ws.defs, 1, 200));
    v.push_back(NewKey(ws.defs, 5, 200));
    bind(v[1], "t04_scene", "3", "调用");
    return app.SaveProject(app.ProjectPath()) ? app.ProjectPath() : std::string();
}

struct KeysCli : ::testing::Test {
    std::string dir;
    std::string project;
    KeysCli() {
        char pattern[] = "/tmp/vesk-keys-e2e-XXXXXX";
        if (::mkdtemp(pattern)) dir = pattern;
        project = MakeProject(dir);
    }
    ~KeysCli() override { DeleteDirTree(dir); }

    TRunResult Keys(const std::string& verb, const TGatewayProcess& gw,
                    std::vector<std::string> which) {
        std::vector<std::string> args{
            "keys",      verb, project, "--host", kIp, "--cmd-port", std::to_string(gw.cmdPort),
            "--timeout", "200"};
        args.insert(args.end(), which.begin(), which.end());
        return RunVesk(args);
    }
};

// The key codes the gateway holds, from its "state" report.
std::string Bindings(TGatewayProcess& gw) {
    const size_t before = gw.lineCount();
    gw.command("state");
    gw.waitForLog("state fail", 3000, before);
    std::string out;
    const std::vector<std::string> lines = gw.lines();
    for (size_t i = before; i < lines.size(); ++i) {
        const std::string tag = "state binding ";
        if (lines[i].rfind(tag, 0) == 0) out += lines[i].substr(tag.size(), 8) + ";";
    }
    return out;
}

std::string Repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += line + "\n";
    return out;
}

} // namespace

TEST_F(KeysCli, SetAndClearAPanelSensorAndVirtualKeys) {
    ASSERT_FALSE(project.empty());
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());

    TRunResult r = Keys("set", gw, {"--panel", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Key 260 is told as the compile tells it, not written onto key 4; the others go out.
    EXPECT_EQ(r.out, "编译k1.json-按键260出错\n" + Repeat("设置完成!", 2));
    r = Keys("set", gw, {"--panel", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    r = Keys("set", gw, {"--virtual"});
    EXPECT_EQ(r.out, Repeat("设置完成!", 1));
    EXPECT_EQ(Bindings(gw), "00050001;00050003;00070001;0EFE0005;");

    // Clearing panel 5 clears each of its keys, bound or not (260 has no key code); the
    // others stay.
    r = Keys("clear", gw, {"--panel", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, Repeat("清除完成!", 3));
    EXPECT_EQ(Bindings(gw), "00070001;0EFE0005;");
    // A virtual key is cleared under the code it was set with.
    r = Keys("clear", gw, {"--virtual"});
    EXPECT_EQ(r.out, Repeat("清除完成!", 2));
    EXPECT_FALSE(gw.waitForLog("clear binding 0EFE0005, 1 removed", 2000).empty());
    EXPECT_EQ(Bindings(gw), "00070001;");
}

TEST_F(KeysCli, SetSendsTheRowsAsTheWindowShowsThem) {
    ASSERT_FALSE(project.empty());
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    const size_t before = gw.lineCount();
    TRunResult r = Keys("set", gw, {"--panel", "6"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "设置完成!\n");
    // The window shows the address "12" as "12,1" before it sends: port 1, not port 12.
    EXPECT_FALSE(
        gw.waitForLog("<- FE 0E 10 FE 0A 01 0E 00 06 00 01 FE 00 0C 01 02 00 00 00 00 00 CA", 2000,
                      before)
            .empty());
}

TEST_F(KeysCli, SilentGatewayAndBadArguments) {
    ASSERT_FALSE(project.empty());
    TGatewayProcess gw({"--fail", "silent"});
    ASSERT_TRUE(gw.started());
    size_t before = gw.lineCount();
    TRunResult r = Keys("clear", gw, {"--panel", "5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "清除失败!\n");
    // Two attempts at the first key, then the command stops.
    auto attempts = [&] {
        int n = 0;
        const std::vector<std::string> lines = gw.lines();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].find("<- FE 0E 10 FE 0A FE 04 00 05 00 01 CA") != std::string::npos) ++n;
        return n;
    };
    for (int i = 0; i < 100 && attempts() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(attempts(), 2);
    EXPECT_EQ(gw.lines().size() - before, 2u);

    // The frames are made before the first is sent: key 260 is told first.
    r = Keys("set", gw, {"--panel", "5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "编译k1.json-按键260出错\n设置失败!\n");

    r = Keys("set", gw, {"--panel", "9"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "无面板信息！\n");
    r = Keys("set", gw, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "输入参数非法\n");
    r = Keys("set", gw, {"--panel", "5", "--virtual"});
    EXPECT_NE(r.exitCode, 0);
}
