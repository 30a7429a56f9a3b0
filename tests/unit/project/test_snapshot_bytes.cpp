// Undo snapshots are written piece by piece from the sections (and the gateways of the
// scene and timer sections) kept since the last one: the file holds the bytes of the
// whole project's save, whatever was edited before, and a change that no editor told is
// caught by the check mode instead of going into a snapshot.
#include "../../../bench/project_generator.hpp"
#include "common/paths.hpp"
#include "editors/device_grid.hpp"
#include "editors/scene_data.hpp"
#include "editors/scene_grid.hpp"
#include "editors/timer_grid.hpp"
#include "shell/vesk_app.hpp"
#include "test_rig.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

const char* const kDate = "2020-01-01 00:00";

// A program with a project opened from a copy of file, the snapshots written in the
// background as the window does, or at once as the CLI does.
struct TOpened : TTempDir, TCapturedLog, TAnswers<TScriptedPrompt> {
    TVeskApp app{std::string(VESK_BIN) + "/"};
    TOpened(const std::string& file, bool background) : TTempDir("snapshot") {
        app.project.clock = [] { return std::string(kDate); };
        app.project.templatePath = Path("no-template");
        const auto bytes = ReadFileBytes(file);
        EXPECT_TRUE(bytes && WriteFileBytes(Path("p.xml"), *bytes, nullptr));
        if (background) app.project.WriteSnapshotsInBackground([](std::function<void()>) {});
        // As the window opens a file: the opening snapshot, then the state is the saved one.
        EXPECT_TRUE(app.actions.OpenPath(Path("p.xml")));
    }
    ~TOpened() { app.project.WaitForSnapshots(); }

    // The newest snapshot file against the whole project saved under its name.
    void ExpectSnapshotIsWholeSave(const std::string& after) {
        app.project.WaitForSnapshots();
        const std::string name = std::to_string(app.project.undoIndex) + ".xml";
        const auto written = ReadFileBytes(JoinPath(app.project.ScratchDir(), name));
        ASSERT_TRUE(written) << after;
        EXPECT_TRUE(*written == app.project.ProjectBytes(name)) << after;
    }

    // A typed cell edit as the window commits it.
    void EditCell(TCategory category, int gateway, int item, int col, const std::string& text) {
        TTreeModel& tree = app.ws.trees[category];
        ASSERT_LT(static_cast<size_t>(gateway), tree.Count());
        TTreeNode* host = tree.Root(static_cast<size_t>(gateway));
        ASSERT_LT(static_cast<size_t>(item), host->Count());
        tree.Select(host->Child(static_cast<size_t>(item)));
        TGridModel& grid = *app.ws.grids[category];
        ASSERT_GT(grid.RowCount(), 1);
        grid.SetCell(col, 1, text);
        app.ctl.EditChanged(category);
        app.ctl.EditDone(category);
    }
};

} // namespace

TEST(SnapshotBytes, EveryEditsSnapshotIsTheWholeProjectsSave) {
    bench::TProjectShape shape;
    shape.gateways = 3;
    shape.devicesPerGateway = 4;
    shape.scenesPerGateway = 5;
    shape.timersPerGateway = 3;
    shape.panelsPerGateway = 2;
    shape.virtualKeysPerGateway = 4;
    bench::TGeneratedProject generated(shape);
    // sample: every section filled; edge-cases: markup and characters outside the BMP in
    // names, an empty section; generated: several gateways in every section but "sence".
    const std::string files[] = {std::string(VESK_DATA) + "/sample.xml",
                                 std::string(VESK_FIXTURES) + "/projects/edge-cases.xml",
                                 generated.file};
    for (const std::string& file : files)
        for (bool background : {false, true}) {
            SCOPED_TRACE(file + (background ? " (background)" : ""));
            TOpened p(file, background);
            p.ExpectSnapshotIsWholeSave("open");
            const size_t gateways = p.app.ws.trees[catScenes].Count();
            // Gateways edited one after the other, the same one twice, then undone.
            for (size_t g = 0; g < gateways; ++g) {
                if (p.app.ws.trees[catScenes].Root(g)->Count() == 0) continue;
                p.EditCell(catScenes, static_cast<int>(g), 0, scDelay, std::to_string(40 + g));
                p.ExpectSnapshotIsWholeSave("scene edit");
            }
            if (p.app.ws.trees[catTimers].Count() > 0 &&
                p.app.ws.trees[catTimers].Root(0)->Count() > 0) {
                p.EditCell(catTimers, 0, 0, tcOperation, "关");
                p.ExpectSnapshotIsWholeSave("timer edit");
            }
            p.EditCell(catDevices, 0, 0, dcNotes1, "改过的名字");
            p.ExpectSnapshotIsWholeSave("device edit");
            p.app.project.Undo();
            p.app.project.Undo();
            p.EditCell(catScenes, 0, 0, scDelay, "99");
            p.ExpectSnapshotIsWholeSave("edit after undo");
        }
}

TEST(SnapshotBytes, ChangeUndoneByHandGivesTheSavedStateAgain) {
    // The gateway's piece built again after the edit keys like the one the open kept.
    for (bool background : {false, true}) {
        TOpened p(std::string(VESK_DATA) + "/sample.xml", background);
        p.app.project.WaitForSnapshots();
        ASSERT_FALSE(p.app.project.IsModified());
        TGridModel& grid = *p.app.ws.grids[catTimers];
        p.app.ws.trees[catTimers].Select(p.app.ws.trees[catTimers].Root(0)->Child(0));
        const std::string operation = grid.Cell(tcOperation, 1);
        p.EditCell(catTimers, 0, 0, tcOperation, operation == "关" ? "开" : "关");
        p.app.project.WaitForSnapshots();
        EXPECT_TRUE(p.app.project.IsModified());
        p.EditCell(catTimers, 0, 0, tcOperation, operation);
        p.app.project.WaitForSnapshots();
        EXPECT_FALSE(p.app.project.IsModified()) << background;
    }
}

using SnapshotCheckDeathTest = ::testing::Test;

TEST(SnapshotCheckDeathTest, AChangeNoEditorToldStopsTheSnapshot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool was = TApplicationVesk::checkSnapshots;
    TApplicationVesk::checkSnapshots = true;
    EXPECT_DEATH(
        {
            TOpened p(std::string(VESK_DATA) + "/sample.xml", false);
            TTreeNode* item = p.app.ws.trees[catScenes].Root(0)->Child(0);
            item->DataAs<TSceneNodeData>()->name1 = "changed behind the editor's back";
            p.app.devices.RecordChange();
        },
        "snapshot check: section scene");
    TApplicationVesk::checkSnapshots = was;
}
