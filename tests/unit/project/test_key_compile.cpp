// The key files a whole compile writes from the panel, sensor and virtual key editors.
#include "common/paths.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "test_panel_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk;
using namespace vesk::testing;

namespace {

// Gateway whose objs/<ip>/kN.json files the test reads.
const std::string kIp = "10.0.0.1";

struct KeyCompile : ::testing::Test {
    TKeyRig rig;
    std::string dir;
    std::unique_ptr<TApplicationVesk> app;

    // Each test gets its own temporary project folder, which the destructor removes.
    KeyCompile() {
        std::string pattern = "/tmp/vesk-keys-XXXXXX";
        // mkdtemp replaces the X's in pattern in place, so pattern then holds the created folder's
        // name; on failure dir stays empty.
        dir = mkdtemp(pattern.data()) ? pattern : std::string();
        app = std::make_unique<TApplicationVesk>(rig.ws);
        app->templatePath = std::string(VESK_DATA) + "/init.db";
        // A fixed clock keeps the written output independent of when the test runs.
        app->clock = [] { return std::string("2026-01-02 03:04"); };
    }
    ~KeyCompile() override { DeleteDirTree(dir); }

    // Binds a key to the type found by typeKey, with its address, mode and group.
    void Bind(TPanelData& k, const char* typeKey, const char* addr, const char* mode,
              int32_t group) {
        k.exeObj = rig.ws.defs.FindType(typeKey);
        k.idAddr = addr;
        k.exeMode = mode;
        k.group = group;
    }
    // "<missing>" makes an absent file show as a readable mismatch in EXPECT_EQ.
    std::string KeyFile(int n) {
        auto bytes =
            ReadFileBytes(JoinPath(dir, "objs/" + kIp + "/k" + std::to_string(n) + ".json"));
        return bytes ? *bytes : std::string("<missing>");
    }
};

} // namespace

TEST_F(KeyCompile, PanelSensorAndVirtualKeysShareKeyFiles) {
    ASSERT_TRUE(app->SetProject(dir, "p.xml"));
    rig.dev->AddDevice(kIp, 5, "", "KP04");
    rig.dev->AddDevice(kIp, 7, "", "SR03");
    auto& panel = rig.Panel(*rig.panels, kIp, 5)->panels;
    auto& sensor = rig.Panel(*rig.sensors, kIp, 7)->panels;
    auto& virt = rig.virt->FindHostNode(kIp)->DataAs<TVirPanelHostNodeData>()->block.panels;
    virt.push_back(NewKey(rig.ws.defs, 5, 200));
    virt.push_back(NewKey(rig.ws.defs, 6, 200));
    Bind(panel[0], "t01_switch", "12,2", "取反", 1);
    Bind(panel[1], "t04_scene", "3", "调用", 200);
    // Four keys are bound to group 1, but k1.json below holds three entries; the log reports key
    // 260.
    panel[2].key = 260;
    Bind(panel[2], "t01_switch", "12,3", "开", 1);
    Bind(sensor[0], "t05_timer", "2", "开启", 1);
    // A display-only binding with no target object set; its entry, with mode 0, lands in
    // k100.json.
    sensor[1].dispObj = rig.ws.defs.FindType("t01_switch");
    sensor[1].dispAddr = "12,2";
    sensor[1].dispMode = "反显";
    Bind(virt[0], "t04_scene", "3", "调用", 200);
    Bind(virt[1], "t01_switch", "1,1", "开", 1);

    // Compile reads the saved file, so the project is saved first; clearing the log leaves only
    // the compile's lines.
    ASSERT_TRUE(app->SaveProject(app->ProjectPath()));
    rig.log.Clear();
    ASSERT_TRUE(Compile(*app, kIp, app->ProjectPath()));

    // Keys from the panel, sensor and virtual key editors share one file per group; each later
    // entry starts with a comma, and lines end in CR LF.
    EXPECT_EQ(KeyFile(1),
              "{\r\n\t\"type\":\"key\",\r\n\t\"key\":[\r\n"
              "\t\t {\"key\":\"00050001\",\"obj\":\"FE000C02\",\"mode\":1,\"fback\":\"00000000\","
              "\"fbmode\":0}\r\n"
              "\t\t,{\"key\":\"00070001\",\"obj\":\"FE200002\",\"mode\":1,\"fback\":\"00000000\","
              "\"fbmode\":0}\r\n"
              "\t\t,{\"key\":\"0EFE0006\",\"obj\":\"FE000101\",\"mode\":2,\"fback\":\"00000000\","
              "\"fbmode\":0}\r\n"
              "]}\r\n");
    EXPECT_EQ(KeyFile(100),
              "{\r\n\t\"type\":\"key\",\r\n\t\"key\":[\r\n"
              "\t\t {\"key\":\"00070002\",\"obj\":\"00000000\",\"mode\":0,\"fback\":\"FE000C02\","
              "\"fbmode\":128}\r\n"
              "]}\r\n");
    // Both group-200 keys are bound to the same scene address, and their obj values match.
    EXPECT_EQ(KeyFile(200),
              "{\r\n\t\"type\":\"key\",\r\n\t\"key\":[\r\n"
              "\t\t {\"key\":\"00050002\",\"obj\":\"FE100003\",\"mode\":1,\"fback\":\"00000000\","
              "\"fbmode\":0}\r\n"
              "\t\t,{\"key\":\"0EFE0005\",\"obj\":\"FE100003\",\"mode\":1,\"fback\":\"00000000\","
              "\"fbmode\":0}\r\n"
              "]}\r\n");
    // Key 260 is reported, not wrapped onto key 4; key files in order of first use.
    std::vector<std::string> lines = rig.log.Lines();
    // Returns positions, so EXPECT_LT checks the order of the log lines.
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l); };
    EXPECT_NE(at("编译k1.json-按键260出错"), lines.end());
    ASSERT_NE(at("编译k1.json通过"), lines.end());
    EXPECT_LT(at("编译k1.json通过"), at("编译k200.json通过"));
    EXPECT_LT(at("编译k200.json通过"), at("编译k100.json通过"));
    // The compile also leaves objs/<ip>.zip.
    EXPECT_TRUE(FileExists(JoinPath(dir, "objs/" + kIp + ".zip")));
}
