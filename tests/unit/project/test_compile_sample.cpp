// The sample project in data/ is a file the editors themselves saved, and both of its
// gateways compile without a failing line.
#include "common/log.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/app_virtual.hpp"
#include "project/compile.hpp"
#include "project/zip_archive.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>

namespace vesk::testing {
namespace {

// Path of the sample project in the data folder.
const std::string kSample = std::string(VESK_DATA) + "/sample.xml";

// Members are built in declaration order: a temporary folder, a captured log installed for the
// object's whole life, the workspace, the catalogue loaded into it, then each editor and the
// application over that same workspace.
struct TSampleProject {
    std::string dir = MakeTempDir("sample");
    TCapturingLog log;
    TLogScope logScope{&log};
    TWorkspace ws;
    struct TLoad {
        // TLoad exists so the catalogue is loaded inside the member list, after ws and before the
        // editors are built.
        explicit TLoad(TWorkspace& ws) { ws.defs.Load(std::string(VESK_DATA) + "/"); }
    } load{ws};
    TAppDeviceName dev{ws};
    TAppScene scene{ws};
    TAppTimer timer{ws};
    TAppPanel panels{ws, kPanelKind};
    TAppPanel sensors{ws, kSensorKind};
    TAppVirtual virtuals{ws};
    TApplicationVesk app{ws};

    TSampleProject() {
        // A fixed clock makes saved output independent of the time of the run.
        app.clock = [] { return std::string("2026-01-01 09:00"); };
        app.projectDir = dir;
        app.projectFile = "sample.xml";
        EnsureDir(JoinPath(dir, "objs"));
    }
    ~TSampleProject() { DeleteDirTree(dir); }
};

TEST(CompileSample, IsAProjectTheEditorsSaved) {
    TSampleProject p;
    ASSERT_TRUE(p.app.LoadProject(kSample));
    ASSERT_TRUE(p.app.SaveProject(p.app.ProjectPath()));
    // Loading and saving again must reproduce the sample byte for byte.
    EXPECT_EQ(ReadFileBytes(p.app.ProjectPath()), ReadFileBytes(kSample));
}

TEST(CompileSample, BothGatewaysCompileCleanly) {
    TSampleProject p;
    ASSERT_TRUE(p.app.LoadProject(kSample));
    TStrings hosts;
    p.dev.ListHosts(hosts);
    ASSERT_EQ(hosts, (TStrings{"127.0.0.1", "127.0.0.2"}));
    for (const auto& h : hosts) {
        p.log.Clear();
        ASSERT_TRUE(SaveAndCompile(p.app, h));
        // No line of either gateway's compile may report an error.
        EXPECT_EQ(p.log.Joined().find("出错"), std::string::npos) << p.log.Joined();
        EXPECT_EQ(CheckArchive(p.dir, h), TArchiveState::Ready);
        std::vector<TArchiveEntry> entries;
        ASSERT_TRUE(ListArchive(ArchivePath(p.dir, h), entries));
        TStrings names;
        for (const auto& e : entries)
            names.push_back(e.name);
        // The first gateway's panel, sensor and virtual keys fill their default key files.
        if (h == "127.0.0.1")
            EXPECT_EQ(names, (TStrings{"k1.json", "k100.json", "k200.json", "name.cvs", "s1.json",
                                       "s2.json", "t1.json", "t2.json"}));
        else
            EXPECT_EQ(names, (TStrings{"name.cvs", "s1.json", "t1.json"}));
    }
}

} // namespace
} // namespace vesk::testing
