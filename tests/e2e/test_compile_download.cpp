// Compile with the vesk tool, download to vesk-gateway on loopback, and read the archive
// back: the gateway holds the very bytes the editor's compile makes.
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/app_virtual.hpp"
#include "gateway_process.hpp"
#include "project/compile.hpp"
#include "project/zip_archive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vesk;
using vesk::test::RunVesk;
using vesk::test::TGatewayProcess;

const std::string kSample = std::string(VESK_DATA) + "/sample.xml";
const std::string kHost = "127.0.0.1";

// mkdtemp rewrites the six X's of pattern in place and returns it, or null on failure; the
// conditional turns it into a std::string before the local array goes away, and failure gives an
// empty string.
std::string TempDir() {
    char pattern[] = "/tmp/vesk-e2e-compile-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

// The window's editors over the bundled catalogue, with the project at path open.
struct TEditorSide {
    TCapturingLog log;
    // Takes the address of log, which is declared above it, so log is built before scope and
    // destroyed after it.
    TLogScope scope{&log};
    TWorkspace ws;
    // The nested type exists so that defs.Load runs during member initialisation, after ws and
    // before any editor below is constructed; a constructor body would run too late for that.
    struct TCatalogue {
        explicit TCatalogue(TWorkspace& ws) { ws.defs.Load(std::string(VESK_BIN) + "/"); }
    } catalogue{ws};
    TAppDeviceName dev{ws};
    TAppScene scene{ws};
    TAppTimer timer{ws};
    TAppPanel panels{ws, kPanelKind};
    TAppPanel sensors{ws, kSensorKind};
    TAppVirtual virtuals{ws};
    TApplicationVesk app{ws};
    // The directory and file name are set, and the objs directory is made, before LoadProject
    // runs; loaded keeps its result for the test to assert.
    explicit TEditorSide(const std::string& path) {
        app.projectDir = DirOf(path);
        app.projectFile = FileNameOf(path);
        EnsureDir(JoinPath(app.projectDir, "objs"));
        loaded = app.LoadProject(path);
    }
    bool loaded = false;
};

// Each test gets its own temporary directory holding a copy of the sample project; dir is declared
// before project, so it is set first, and the destructor removes the whole tree.
struct CompileDownload : ::testing::Test {
    std::string dir = TempDir();
    std::string project = JoinPath(dir, "sample.xml");
    CompileDownload() { WriteFileBytes(project, ReadFileBytes(kSample).value_or(""), nullptr); }
    ~CompileDownload() override { DeleteDirTree(dir); }
    std::string Archive() const { return ArchivePath(dir, kHost); }
};

// Compiles once with the CLI and keeps every object file and the archive, then compiles a second
// copy through the editor side in another directory and requires the same file list, the same
// bytes per file and the same archive.
TEST_F(CompileDownload, CliCompileMakesWhatTheEditorMakes) {
    // The host is passed with a space on each side, while every path below is built from the bare
    // kHost.
    auto cli = RunVesk({"compile", project, "--host", " " + kHost + " "});
    ASSERT_EQ(cli.exitCode, 0) << cli.out;
    EXPECT_NE(cli.out.find("工程保存完毕！\n"), std::string::npos);
    EXPECT_NE(cli.out.find("编译s1.json 通过\n"), std::string::npos);
    EXPECT_NE(cli.out.find("编译k1.json通过\n"), std::string::npos);
    // The file list is taken in the order ArchivableFiles gives; the later vector comparison needs
    // the editor run to list them in that same order.
    const TStrings files = ArchivableFiles(HostObjectsDir(dir, kHost));
    std::vector<std::string> cliBytes;
    for (const auto& f : files)
        cliBytes.push_back(ReadFileBytes(JoinPath(HostObjectsDir(dir, kHost), f)).value());
    const auto cliArchive = ReadFileBytes(Archive());
    ASSERT_TRUE(cliArchive);

    // A separate directory keeps the editor's output from overwriting the CLI's, so the two can be
    // compared.
    const std::string other = TempDir();
    const std::string copy = JoinPath(other, "sample.xml");
    WriteFileBytes(copy, ReadFileBytes(kSample).value(), nullptr);
    {
        // The editor lives only inside this block, so its log scope and workspace end before the
        // outputs are compared.
        TEditorSide editor(copy);
        ASSERT_TRUE(editor.loaded);
        ASSERT_TRUE(SaveAndCompile(editor.app, kHost));
    }
    EXPECT_EQ(ArchivableFiles(HostObjectsDir(other, kHost)), files);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ReadFileBytes(JoinPath(HostObjectsDir(other, kHost), files[i])), cliBytes[i])
            << files[i];
    // Equal archives from two compiles in different directories show the archive bytes depend only
    // on the project and the host.
    EXPECT_EQ(ReadFileBytes(ArchivePath(other, kHost)), cliArchive);
    DeleteDirTree(other);
}

TEST_F(CompileDownload, CompileRefusesBadGatewaysAndMissingProjects) {
    // An address with only three parts fails with exit 1, and no objs directory appears.
    auto bad = RunVesk({"compile", project, "--host", "127.0.0"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("无效网关:127.0.0"), std::string::npos);
    EXPECT_FALSE(DirectoryExists(JoinPath(dir, "objs")));

    auto missing = RunVesk({"compile", JoinPath(dir, "none.xml"), "--host", kHost});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("工程文件不存在:"), std::string::npos) << missing.out;

    // A project file without an extension is the file compiled and saved.
    const std::string plain = JoinPath(dir, "plain");
    WriteFileBytes(plain, ReadFileBytes(kSample).value_or(""), nullptr);
    auto noExtension = RunVesk({"compile", plain, "--host", kHost});
    EXPECT_EQ(noExtension.exitCode, 0) << noExtension.out;
    EXPECT_NE(noExtension.out.find("编译s1.json 通过\n"), std::string::npos) << noExtension.out;
    // The project is saved under its own name; no .xml name is made beside it.
    EXPECT_FALSE(FileExists(plain + ".xml"));

    auto empty = RunVesk({"compile", project, "--host", "127.0.0.9"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.out.find("主机127.0.0.9没有编译内容"), std::string::npos);
}

// The gateway runs on loopback; downloads go to its file port.
TEST_F(CompileDownload, DownloadedArchiveArrivesAndReadsBackByteForByte) {
    TGatewayProcess gateway;
    ASSERT_TRUE(gateway.started());
    const std::string port = std::to_string(gateway.filePort);

    // Before any compile there is no archive, so the download exits 1.
    auto none = RunVesk({"download", project, "--host", kHost, "--file-port", port});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.out.find("工程编译文件不存在!"), std::string::npos);

    ASSERT_EQ(RunVesk({"compile", project, "--host", kHost}).exitCode, 0);
    auto sent = RunVesk({"download", project, "--host", kHost, "--file-port", port});
    ASSERT_EQ(sent.exitCode, 0) << sent.out;
    EXPECT_NE(sent.out.find("上传完毕"), std::string::npos);
    const auto archive = ReadFileBytes(Archive());
    // The gateway stores the download as vesk.prj in its files directory, byte for byte the local
    // archive.
    EXPECT_EQ(ReadFileBytes(JoinPath(gateway.filesDir(), "vesk.prj")), archive);

    const std::string back = JoinPath(dir, "back.prj");
    // Fetching vesk.prj back into the test's directory must give the same bytes again.
    auto fetched =
        RunVesk({"fetch", "--host", kHost, "--file-port", port, "--remote", "vesk.prj", back});
    ASSERT_EQ(fetched.exitCode, 0) << fetched.out;
    EXPECT_EQ(ReadFileBytes(back), archive);

    // The gateway lists every object file it received with its size.
    std::vector<TArchiveEntry> entries;
    // Every entry of the local archive, as name and size, must show up in the gateway's log within
    // 2000 ms.
    ASSERT_TRUE(ListArchive(Archive(), entries));
    for (const auto& e : entries)
        EXPECT_NE(gateway.waitForLog(e.name + " " + std::to_string(e.size), 2000), "") << e.name;
}

TEST_F(CompileDownload, ArchiveWithErrorsNeedsForce) {
    {
        TEditorSide editor(project);
        ASSERT_TRUE(editor.loaded);
        // Adds scene 9 for kHost and saves it, so the compile below writes s9.json.
        TTreeNode* s = editor.scene.CreateScene(kHost, 9, "坏", "", "", "");
        TSceneData a;
        a.tyObject = editor.ws.defs.FindType("t01_switch");
        a.idAddr = "x,1";
        a.opt = "开(1,0,0,0)";
        a.delay = "0";
        s->DataAs<TSceneNodeData>()->actions.push_back(a);
        editor.scene.Touch();
        ASSERT_TRUE(editor.app.SaveProject(project));
    }
    // A compile error still exits 0; the error is only reported in the output.
    auto compiled = RunVesk({"compile", project, "--host", kHost});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.out;
    EXPECT_NE(compiled.out.find("编译s9.json-第1行出错"), std::string::npos);

    TGatewayProcess gateway;
    ASSERT_TRUE(gateway.started());
    const std::string port = std::to_string(gateway.filePort);
    // Without --force the download exits 1 and the gateway receives no vesk.prj.
    auto refused = RunVesk({"download", project, "--host", kHost, "--file-port", port});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("编译有错误"), std::string::npos);
    EXPECT_FALSE(FileExists(JoinPath(gateway.filesDir(), "vesk.prj")));

    // With --force the same archive is sent and stored whole.
    auto forced = RunVesk({"download", project, "--host", kHost, "--file-port", port, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.out;
    EXPECT_EQ(ReadFileBytes(JoinPath(gateway.filesDir(), "vesk.prj")), ReadFileBytes(Archive()));
}

} // namespace
