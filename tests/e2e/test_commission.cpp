// Every gateway of a project compiled and downloaded in one go against vesk-gateway
// instances on 127.0.0.x: one silent and one corrupt gateway fail, the others verify.
#include "../../bench/project_generator.hpp"
#include "common/paths.hpp"
#include "gateway_process.hpp"
#include "project/compile.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using vesk::test::RunVesk;
using vesk::test::TGatewayProcess;

std::string LocalIp(int index) {
    return "127.0.0." + std::to_string(index + 1);
}

// A generated project whose gateways are 127.0.0.1 .. 127.0.0.N.
struct TLoopbackProject {
    std::string dir;
    std::string file;
    // Generates the project, then rewrites every ip element whose text equals generated gateway
    // g's address to LocalIp(g), so gateway g is reachable on loopback.
    explicit TLoopbackProject(int gateways) {
        char tmpl[] = "/tmp/vesk-e2e-all-XXXXXX";
        dir = mkdtemp(tmpl);
        file = JoinPath(dir, "all.xml");
        bench::TProjectShape shape;
        shape.gateways = gateways;
        shape.devicesPerGateway = 2;
        shape.portsPerDevice = 2;
        shape.scenesPerGateway = 2;
        shape.actionsPerScene = 2;
        pugi::xml_document doc;
        bench::GenerateProject(doc, shape, "all.xml");
        for (pugi::xpath_node ip : doc.select_nodes("//ip")) {
            const std::string text = ip.node().text().get();
            for (int g = 0; g < gateways; ++g)
                if (text == bench::GatewayIp(g)) ip.node().text().set(LocalIp(g).c_str());
        }
        bench::SaveProjectDocument(doc, file);
    }
    // Removes the whole temporary folder, including the compiled archives.
    ~TLoopbackProject() { DeleteDirTree(dir); }
};

TEST(Commission, DownloadAllReportsEachGatewayAndVerifies) {
    TLoopbackProject project(4);
    // --all compiles every gateway; each must have its archive before any download starts.
    auto compiled = RunVesk({"compile", project.file, "--all"});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.out;
    for (int g = 0; g < 4; ++g)
        EXPECT_TRUE(FileExists(ArchivePath(project.dir, LocalIp(g)))) << g;

    std::vector<std::unique_ptr<TGatewayProcess>> gateways;
    // The first gateway picks a free file port. The other three bind their own loopback address on
    // that same port, because download takes one --file-port for every gateway.
    gateways.push_back(std::make_unique<TGatewayProcess>());
    const std::string port = std::to_string(gateways[0]->filePort);
    ASSERT_NE(gateways[0]->filePort, 0);
    gateways.push_back(std::make_unique<TGatewayProcess>(
        std::vector<std::string>{"--fail", "silent"}, LocalIp(1), port));
    gateways.push_back(std::make_unique<TGatewayProcess>(
        std::vector<std::string>{"--fail", "corrupt"}, LocalIp(2), port));
    gateways.push_back(
        std::make_unique<TGatewayProcess>(std::vector<std::string>{}, LocalIp(3), port));
    // Each gateway's ready line must report the shared port.
    for (auto& g : gateways)
        ASSERT_EQ(std::to_string(g->filePort), port);

    // Runs at most two transfers at once over four gateways; the silent and corrupt gateways make
    // the whole run exit with 1.
    auto run = RunVesk({"download", project.file, "--all", "--jobs", "2", "--file-port", port});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // The report comes last, one line per gateway, with what its compile reported.
    auto lineIn = [](const std::string& out, int g) {
        // The leading newline lets the first line match too; rfind takes the last match, which is
        // the final report line rather than a progress line.
        const std::string text = "\n" + out;
        const size_t at = text.rfind("\n" + LocalIp(g) + ": ");
        return at == std::string::npos ? std::string()
                                       : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    auto lineOf = [&](int g) { return lineIn(run.out, g); };
    for (int g = 0; g < 4; ++g) {
        ASSERT_NE(lineIn(compiled.out, g).find("压缩文件"), std::string::npos) << compiled.out;
        // Each report line must start with that gateway's compile line followed by " 下载".
        EXPECT_EQ(lineOf(g).rfind(lineIn(compiled.out, g) + " 下载", 0), 0u) << run.out;
    }
    EXPECT_NE(lineOf(0).find("下载成功（校验通过）"), std::string::npos) << run.out;
    // The silent gateway, index 1, is reported as a verification failure just like the corrupt
    // one.
    EXPECT_NE(lineOf(1).find("下载失败：校验失败"), std::string::npos) << run.out;
    EXPECT_NE(lineOf(2).find("下载失败：校验失败"), std::string::npos) << run.out;
    EXPECT_NE(lineOf(3).find("下载成功（校验通过）"), std::string::npos) << run.out;
    // Lines of concurrent transfers name their gateway.
    for (const std::string& line : {LocalIp(0) + ": 上传完毕", LocalIp(0) + ": 校验通过",
                                    LocalIp(2) + ": 上传完毕", LocalIp(2) + ": 校验失败"})
        EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << line << run.out;

    // The healthy gateways hold exactly the archive that was sent.
    for (int g : {0, 3})
        EXPECT_EQ(
            ReadFileBytes(JoinPath(gateways[static_cast<size_t>(g)]->stateDir, "files/vesk.prj")),
            ReadFileBytes(ArchivePath(project.dir, LocalIp(g))))
            << g;

    // Without verification the corrupt one looks fine: only the read-back shows it.
    auto unverified = RunVesk(
        {"download", project.file, "--host", LocalIp(2), "--file-port", port, "--no-verify"});
    // --no-verify skips the read-back, so the corrupt gateway's download looks successful.
    EXPECT_EQ(unverified.exitCode, 0) << unverified.out;
    auto verified = RunVesk({"download", project.file, "--host", LocalIp(2), "--file-port", port});
    EXPECT_EQ(verified.exitCode, 1) << verified.out;
    EXPECT_NE(verified.out.find("校验失败"), std::string::npos) << verified.out;
    auto good = RunVesk({"download", project.file, "--host", LocalIp(0), "--file-port", port});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_NE(good.out.find("校验通过"), std::string::npos) << good.out;

    // The gateway holds what the project compiles to: no difference.
    const auto objsBefore = ReadFileBytes(ArchivePath(project.dir, LocalIp(0)));
    // diff compares what the gateway holds with a fresh compile; exit 0 and empty output mean the
    // two are identical.
    auto same = RunVesk({"diff", project.file, "--host", LocalIp(0), "--file-port", port});
    EXPECT_EQ(same.exitCode, 0) << same.out;
    EXPECT_EQ(same.out, "");

    // One action's value changed: exactly that entry differs.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(project.file.c_str()));
    pugi::xml_node scene;
    for (pugi::xml_node host : doc.document_element().child("scene").children("host"))
        if (std::string(host.child("ip").text().get()) == LocalIp(0)) scene = host;
    pugi::xml_node action = scene.child("list").first_child().child("scenes").first_child();
    ASSERT_EQ(std::string(action.child("opt").text().get()), "关(0,0,0,0)");
    // Only the last of the four values changes, from 0 to 80.
    action.child("opt").text().set("关(0,0,0,80)");
    ASSERT_TRUE(bench::SaveProjectDocument(doc, project.file));
    auto changed = RunVesk({"diff", project.file, "--host", LocalIp(0), "--file-port", port});
    EXPECT_EQ(changed.exitCode, 1) << changed.out;
    // The diff names the changed file, then the scene, action and field with its old and new
    // value.
    EXPECT_EQ(changed.out, "修改 s1.json\n    场景1 动作1: 值 0,0,0,0 → 0,0,0,80\n");
    // The project's own objs/ is left as it was.
    EXPECT_EQ(ReadFileBytes(ArchivePath(project.dir, LocalIp(0))), objsBefore);

    auto nothing = RunVesk({"diff", project.file, "--host", LocalIp(1), "--file-port", port});
    // Against the silent gateway there is nothing to compare, and diff exits with 2 rather than
    // the 1 it gives for a difference.
    EXPECT_EQ(nothing.exitCode, 2) << nothing.out;
}

// A generated project with one gateway, two scenes and two timers, changed by edit;
// after(file) runs once the check has been made.
std::string CheckOutput(const std::function<void(pugi::xml_node)>& edit, int* exitCode,
                        const std::function<void(const std::string&)>& after = {}) {
    // Builds a one-gateway project in its own temporary folder, stores check's exit code through
    // exitCode and returns its output; the folder is deleted before returning, so after is the
    // only place that can use the file.
    char tmpl[] = "/tmp/vesk-e2e-check-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = JoinPath(dir, "check.xml");
    bench::TProjectShape shape;
    shape.gateways = 1;
    shape.devicesPerGateway = 2;
    shape.portsPerDevice = 2;
    shape.scenesPerGateway = 2;
    shape.actionsPerScene = 2;
    shape.timersPerGateway = 2;
    shape.actionsPerTimer = 1;
    pugi::xml_document doc;
    const pugi::xml_node root = bench::GenerateProject(doc, shape, "check.xml");
    // The edit runs on the document before it is saved, so check sees the changed project.
    edit(root);
    bench::SaveProjectDocument(doc, file);
    const auto before = ReadFileBytes(file);
    auto run = RunVesk({"check", file});
    *exitCode = run.exitCode;
    // Nothing of the project is written.
    EXPECT_EQ(ReadFileBytes(file), before);
    // check must not compile anything: no objs folder may appear.
    EXPECT_FALSE(DirectoryExists(JoinPath(dir, "objs")));
    if (after) after(file);
    DeleteDirTree(dir);
    return run.out;
}

// Returns the row-th action of the item-th entry in the section's first host, both counted from 1;
// an entry's actions are the children of its last child element.
pugi::xml_node Action(pugi::xml_node root, const char* section, int item, int row) {
    pugi::xml_node it = root.child(section).child("host").child("list").first_child();
    for (int i = 1; i < item; ++i)
        it = it.next_sibling();
    pugi::xml_node a = it.last_child().first_child();
    for (int i = 1; i < row; ++i)
        a = a.next_sibling();
    return a;
}

void AddKeys(pugi::xml_node root, const char* section, int panelId,
             const std::vector<bench::TGeneratedKey>& keys) {
    // Always adds to the first generated gateway.
    bench::AddKeys(root, section, bench::GatewayIp(0), panelId, keys);
}

// Keys that bind what the gateway has: scene 1, timer 2, a port of each device.
void AddGoodKeys(pugi::xml_node root) {
    AddKeys(root, "panel", 5,
            {{"t04_scene", "1", "调用", "nil", "", "无"},
             {"t01_switch", "2,8", "开", "t01_switch", "1,1", "跟随"},
             {"t05_timer", "2", "开启", "nil", "", "无"}});
}

TEST(Commission, CheckFindsEachProblemWithItsPlace) {
    int code = -1;
    const std::string out = CheckOutput(
        [](pugi::xml_node root) {
            // Each edit plants one problem that the expected output names: an unknown device, a
            // missing port, an out-of-range value and a call to a missing scene.
            Action(root, "scene", 1, 1).child("idAddr").text().set("9,1");
            Action(root, "scene", 1, 2).child("idAddr").text().set("1,9"); // RM08 has 8
            Action(root, "scene", 2, 2).child("opt").text().set("开(300,0,0,0)");
            Action(root, "scene", 2, 1).child("tyObject").text().set("t04_scene");
            Action(root, "scene", 2, 1).child("idAddr").text().set("3");
            Action(root, "scene", 2, 1).child("opt").text().set("调用(1,0,0,0)");
            // The last timer gets id 1, which the first timer already has.
            root.child("timer").child("host").child("list").last_child().child("id").text().set(
                "1");
            AddKeys(root, "panel", 5,
                    {{"t04_scene", "9", "调用", "nil", "", "无"},
                     {"t01_switch", "1,1", "开", "t01_switch", "1,9", "跟随"},
                     {"t01_switch", "1,1", "闪烁", "nil", "", "无"},
                     {"t04_scene", "1", "调用", "nil", "", "无"}});
            // A sensor key calls timer 7, which does not exist; the gateway has only two timers.
            AddKeys(root, "sence", 6, {{"t05_timer", "7", "开启", "nil", "", "无"}});
            AddKeys(root, "virtual", 0,
                    {{"t01_switch", "2,1", "开", "nil", "", "无"},
                     {"t01_switch", "9,1", "开", "nil", "", "无"}});
            // A panel with no keys under an invalid gateway address, reported with empty place
            // fields.
            bench::AddKeys(root, "panel", "10.0.0", 7, {});
        },
        &code);
    EXPECT_EQ(code, 1) << out;
    const std::string gw = bench::GatewayIp(0);
    // The load names the duplicate first, the check then gives its place.
    EXPECT_EQ(out, "timer: 网关 " + gw + " 编号 1 重复\n10.0.0 /  /  / : 网关地址无效: 10.0.0\n" +
                       gw + " / 场景 / 2 / 2: 编译s2.json-第2行出错\n" + gw +
                       " / 场景 / 1 / 1: 设备不在设备树中: 9,1\n" + gw +
                       " / 场景 / 1 / 2: 设备没有此端口: 1,9\n" + gw +
                       " / 场景 / 2 / 1: 调用的场景不存在: 3\n" + gw +
                       " / 定时 / 1 / : 定时号重复: 1\n" + gw +
                       " / 面板 / 5 / 1: 调用的场景不存在: 9\n" + gw +
                       " / 面板 / 5 / 2: 设备没有此端口: 1,9\n" + gw +
                       " / 面板 / 5 / 3: 编译k1.json-按键3出错\n" + gw +
                       " / 传感器 / 6 / 1: 调用的定时不存在: 7\n" + gw +
                       " / 虚拟 /  / 2: 设备不在设备树中: 9,1\n");
}

TEST(Commission, CleanProjectHasNoFindings) {
    int code = -1;
    // AddGoodKeys binds only a scene, timer and ports that exist, so check must report nothing.
    const std::string out = CheckOutput(AddGoodKeys, &code, [](const std::string& file) {
        // What the check passes compiles without errors.
        auto compiled = RunVesk({"compile", file, "--all"});
        EXPECT_EQ(compiled.exitCode, 0) << compiled.out;
        EXPECT_NE(compiled.out.find(bench::GatewayIp(0) + ": 对象文件 "), std::string::npos)
            << compiled.out;
        // The compile summary must state that there are no errors.
        EXPECT_NE(compiled.out.find("，无错误，"), std::string::npos) << compiled.out;
        EXPECT_EQ(compiled.out.find("有错误"), std::string::npos) << compiled.out;
    });
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "");
}

TEST(Commission, CompileAllNeedsHostOrAll) {
    TLoopbackProject project(1);
    // Without --host or --all, neither compile nor download runs; the test requires only a nonzero
    // exit code.
    EXPECT_NE(RunVesk({"compile", project.file}).exitCode, 0);
    EXPECT_NE(RunVesk({"download", project.file}).exitCode, 0);
}

} // namespace
