// Grid export and import through the assembled program over the sample project.
#include "common/csv.hpp"
#include "common/gbk.hpp"
#include "project/compile.hpp"
#include "shell/vesk_app.hpp"
#include "test_project_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>

using namespace vesk;
using namespace vesk::testing;

namespace {

const std::string kHost = "127.0.0.1";

// Each test builds its own rig, so every case starts from a freshly opened copy of the sample
// project.
struct TCsvRig : TAppRig<> {
    // A member initializer, so the application exists before the constructor body opens the
    // project with it.
    TVeskApp& app = Assemble(std::string(VESK_BIN) + "/");

    TCsvRig() {
        // Copied into the rig's folder so saves and compiles write there, not beside the data.
        std::string sample = *ReadFileBytes(std::string(VESK_DATA) + "/sample.xml");
        WriteFileBytes(Path("sample.xml"), sample, nullptr);
        // A fixed clock keeps compiled output the same between compiles, which the round-trip test
        // compares byte for byte.
        app.project.clock = [] { return kBuildDate; };
        app.actions.openFile.fileName = Path("sample.xml");
        // Returning true accepts the dialog with fileName as set, so Open runs without a window.
        app.actions.openFile.onShowModal = [] { return true; };
        app.actions.Open();
        EXPECT_TRUE(app.project.IsOpen());
    }
    TGridModel& Grid(TCategory category) { return *app.ws.grids[static_cast<size_t>(category)]; }
    // Switches the category first so the selection lands in that category's tree; the grid and
    // gridCsv then act on the selected item.
    void Show(TCategory category, TTreeNode* node) {
        app.ctl.SwitchCategory(category);
        app.ws.trees[static_cast<size_t>(category)].Select(node);
    }
    TTreeNode* ShowScene(int number) {
        TTreeNode* n = app.scenes.FindScene(kHost, number);
        Show(catScenes, n);
        return n;
    }
    // Reads the scene's stored data, not its grid, so tests see what a save or import actually
    // stored.
    TSceneNodeData& Scene(int number) {
        return *app.scenes.FindScene(kHost, number)->DataAs<TSceneNodeData>();
    }
    // One editor's section of the project file as text.
    std::string Section(TEditor& ed) {
        // SaveSection writes under a throwaway root so the output serialises whole; equal text
        // from two calls means the editor's stored state is unchanged.
        pugi::xml_document doc;
        pugi::xml_node s = doc.append_child("s");
        ed.SaveSection(s);
        std::ostringstream out;
        doc.save(out);
        return out.str();
    }
    // Starts at row 1 because row 0 holds the headers.
    std::vector<TCsvRow> GridData(TCategory category) {
        std::vector<TCsvRow> rows;
        for (int r = 1; r < Grid(category).RowCount(); ++r)
            rows.push_back(Grid(category).RowCells(r));
        return rows;
    }
    void WriteCsvFile(const std::string& name, const TCsvTable& rows) {
        WriteFileBytes(Path(name), EncodeCsvFile(rows), nullptr);
    }
};

// The scene grid's seven headers, which a replace import must leave in place.
const TCsvRow kSceneHeader = {"序号", "对象", "地址", "名称", "操作", "延时(秒)", "删除"};

// One '|'-joined line per action, with '-' where an action has no type object, so stored states
// compare as plain strings.
std::string Actions(const TSceneNodeData& s) {
    std::string out;
    for (const auto& a : s.actions)
        out += (a.tyObject ? a.tyObject->name : "-") + "|" + a.idAddr + "|" + a.name + "|" + a.opt +
               "|" + a.delay + "\n";
    return out;
}

} // namespace

TEST(GridCsv, SceneExportThenOverwriteImportChangesNothing) {
    TCsvRig rig;
    rig.ShowScene(1);
    // Cells with a comma, quotes and line breaks, stored as an edit stores them.
    rig.Grid(catScenes).SetCell(3, 1, "客厅,\"主\"\r\n灯");
    // A bare line feed too, beside the CR LF pair above.
    rig.Grid(catScenes).SetCell(3, 2, "a\nb");
    // Stores the edited grid into the scene before the fingerprint and the compile are taken.
    rig.app.scenes.SaveGrid();
    std::string before = Actions(rig.Scene(1));
    ASSERT_TRUE(SaveAndCompile(rig.app.project, kHost));
    // Kept so the end can show the import compiles to the same bytes.
    std::string compiled = *ReadFileBytes(rig.Path("objs/127.0.0.1/s1.json"));

    ASSERT_TRUE(rig.app.gridCsv.ExportTo(catScenes, rig.Path("s1.csv")));
    std::string bytes = *ReadFileBytes(rig.Path("s1.csv"));
    // The export's first line is the header row in GBK, ended by CR LF.
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              Utf8ToGbk("序号,对象,地址,名称,操作,延时(秒),删除"));
    // A cell holding commas is written quoted.
    EXPECT_NE(bytes.find(Utf8ToGbk("\"开(1,0,0,0)\"")), std::string::npos);

    // Emptying the scene makes the imported rows the only source of the actions compared below.
    rig.app.scenes.ClearRows();
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catScenes, rig.Path("s1.csv"), TImportMode::Replace));
    EXPECT_EQ(Actions(rig.Scene(1)), before);
    ASSERT_TRUE(SaveAndCompile(rig.app.project, kHost));
    EXPECT_EQ(*ReadFileBytes(rig.Path("objs/127.0.0.1/s1.json")), compiled);
}

TEST(GridCsv, AppendingTwoRowsToThreeGivesFiveFileRowsFirst) {
    TCsvRig rig;
    rig.ShowScene(1);
    rig.WriteCsvFile("add.csv", {kSceneHeader,
                                 {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"},
                                 {"2", "开关", "1,4", "乙", "开(1,0,0,0)", "0", "删除"}});
    // The scene holds three actions; Append puts the file's two rows first, so the old first
    // action, address "1,1", moves to index 2.
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catScenes, rig.Path("add.csv"), TImportMode::Append));
    const auto& actions = rig.Scene(1).actions;
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0].idAddr, "1,3");
    EXPECT_EQ(actions[1].idAddr, "1,4");
    EXPECT_EQ(actions[2].idAddr, "1,1");
    // Six rows are the header plus five actions, and the last row's first cell reads "5":
    // numbering is recounted after the append.
    EXPECT_EQ(rig.Grid(catScenes).RowCount(), 6);
    EXPECT_EQ(rig.Grid(catScenes).Cell(0, 5), "5");
}

TEST(GridCsv, AppendingToAnEmptySceneLeavesNoEmptyAction) {
    TCsvRig rig;
    rig.ShowScene(1);
    // Appending one row to the emptied scene must store just that action, with no empty one beside
    // it.
    rig.app.scenes.ClearRows();
    rig.WriteCsvFile("add.csv",
                     {kSceneHeader, {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"}});
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catScenes, rig.Path("add.csv"), TImportMode::Append));
    ASSERT_EQ(rig.Scene(1).actions.size(), 1u);
    EXPECT_EQ(rig.Scene(1).actions[0].idAddr, "1,3");
}

TEST(GridCsv, ReplacingKeepsTheGridsHeadersAndColumns) {
    TCsvRig rig;
    rig.ShowScene(1);
    // The header row has two unrelated cells; the first data row has an eighth cell, the second
    // only two.
    rig.WriteCsvFile("other.csv", {{"x", "y"},
                                   {"1", "开关", "1,5", "甲", "开(1,0,0,0)", "2", "删除", "extra"},
                                   {"2", "开关"}});
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catScenes, rig.Path("other.csv"), TImportMode::Replace));
    // The grid's own headers and width stay: the extra cell is dropped and the short row is padded
    // with empty cells.
    EXPECT_EQ(rig.Grid(catScenes).Headers(), kSceneHeader);
    EXPECT_EQ(rig.Grid(catScenes).ColCount(), 7);
    // Sorted by delay on save: the short row (no delay) goes last.
    EXPECT_EQ(rig.GridData(catScenes),
              (std::vector<TCsvRow>{{"1", "开关", "1,5", "甲", "开(1,0,0,0)", "2", "删除"},
                                    {"2", "开关", "", "", "", "", ""}}));
}

TEST(GridCsv, ExportNameWithoutExtensionGetsCsv) {
    TCsvRig rig;
    rig.ShowScene(2);
    // The path hook replaces the save dialog; a bare name gets ".csv" and nothing is written under
    // the bare name, while "s.txt" keeps its extension.
    rig.app.gridCsv.onExportPath = [&] { return std::optional<std::string>(rig.Path("scenes")); };
    rig.app.gridCsv.Export(catScenes);
    EXPECT_TRUE(FileExists(rig.Path("scenes.csv")));
    EXPECT_FALSE(FileExists(rig.Path("scenes")));
    rig.app.gridCsv.onExportPath = [&] { return std::optional<std::string>(rig.Path("s.txt")); };
    rig.app.gridCsv.Export(catScenes);
    EXPECT_TRUE(FileExists(rig.Path("s.txt")));
}

TEST(GridCsv, VirtualKeysImportTouchesNoSensorData) {
    TCsvRig rig;
    // Captured before the import so the end can show both sections unchanged.
    std::string sensors = rig.Section(rig.app.sensors);
    std::string panels = rig.Section(rig.app.panels);
    rig.Show(catVirtual, rig.app.virtualKeys.FindHostNode(kHost));
    rig.WriteCsvFile("v.csv",
                     {{"按键"},
                      {"1", "200", "场景", "1", "", "无", "场景", "1", "无", "同步", "删除"},
                      {"2", "200", "场景", "2", "", "无", "场景", "2", "无", "同步", "删除"}});
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catVirtual, rig.Path("v.csv"), TImportMode::Replace));
    auto* host = rig.app.virtualKeys.FindHostNode(kHost)->DataAs<TVirPanelHostNodeData>();
    ASSERT_EQ(host->block.panels.size(), 2u);
    EXPECT_EQ(host->block.panels[1].key, 2);
    EXPECT_EQ(host->block.panels[1].exeObj->name, "场景");
    EXPECT_EQ(rig.Section(rig.app.sensors), sensors);
    EXPECT_EQ(rig.Section(rig.app.panels), panels);
}

TEST(GridCsv, VirtualKeysExportThenReplaceImportChangesNothing) {
    TCsvRig rig;
    rig.Show(catVirtual, rig.app.virtualKeys.FindHostNode(kHost));
    const std::string keys = rig.Section(rig.app.virtualKeys);
    ASSERT_TRUE(rig.app.gridCsv.ExportTo(catVirtual, rig.Path("v.csv")));
    const TCsvTable rows = DecodeCsvFile(*ReadFileBytes(rig.Path("v.csv")));
    // One key is shown, so the file is the header row plus one row matching the grid cell for
    // cell.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], rig.Grid(catVirtual).Headers());
    EXPECT_EQ(rows[1], rig.Grid(catVirtual).RowCells(1));
    EXPECT_EQ(rows[1][0], "1");
    // The address "1,1" comes out as one cell despite its comma.
    EXPECT_NE(std::find(rows[1].begin(), rows[1].end(), "1,1"), rows[1].end());

    // Other keys imported, then the export: the keys as they were.
    rig.WriteCsvFile(
        "other.csv",
        {{"按键"}, {"1", "200", "场景", "2", "", "无", "场景", "2", "无", "同步", "删除"}});
    ASSERT_TRUE(
        rig.app.gridCsv.ImportFrom(catVirtual, rig.Path("other.csv"), TImportMode::Replace));
    // Proves the import changed the keys, so the final equality is not met trivially.
    ASSERT_NE(rig.Section(rig.app.virtualKeys), keys);
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catVirtual, rig.Path("v.csv"), TImportMode::Replace));
    EXPECT_EQ(rig.Section(rig.app.virtualKeys), keys);
}

TEST(GridCsv, GbkAndUtf8FilesReadAlike) {
    const std::string text = "序号,对象,地址,名称,操作,延时(秒),删除\r\n"
                             "1,开关,\"1,3\",客厅,\"开(1,0,0,0)\",0,删除\r\n";
    // GBK bytes, plain UTF-8, and UTF-8 after a byte order mark; a fresh rig per pass keeps the
    // three imports apart.
    for (const std::string& bytes : {Utf8ToGbk(text), text, "\xEF\xBB\xBF" + text}) {
        TCsvRig rig;
        rig.ShowScene(2);
        WriteFileBytes(rig.Path("in.csv"), bytes, nullptr);
        ASSERT_TRUE(
            rig.app.gridCsv.ImportFrom(catScenes, rig.Path("in.csv"), TImportMode::Replace));
        ASSERT_EQ(rig.Scene(2).actions.size(), 1u);
        // The quoted cell with commas stays one value, and the name reads the same whatever the
        // file's encoding.
        EXPECT_EQ(rig.Scene(2).actions[0].opt, "开(1,0,0,0)");
        EXPECT_EQ(rig.Scene(2).actions[0].name, "客厅");
    }
}

TEST(GridCsv, BrokenFilesNeverBreakTheGrid) {
    // Six damaged files; the length argument keeps the zero byte in the binary one, and the huge
    // cell is 10 MiB.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"empty", ""},
        {"header only, no line end", "序号,对象"},
        {"ragged rows", "h\r\n1\r\n1,开关,1,2,x,开(1,0,0,0),0,删除,9,9\r\n,,\r\n"},
        {"quote to the end", "h\r\n1,开关,\"1,1\r\n2,开关"},
        {"binary", std::string("\xFF\xFE\x00\x81,\"\r\n\x80", 9)},
        {"huge cell", "h\r\n1,开关,1,\"" + std::string(10 * 1024 * 1024, 'n') + "\"\r\n"},
    };
    // Every file is tried on each of these four categories, with a fresh rig per pass.
    for (TCategory category : {catScenes, catTimers, catPanels, catVirtual}) {
        for (const auto& [name, bytes] : files) {
            TCsvRig rig;
            if (category == catScenes) rig.ShowScene(1);
            if (category == catTimers) rig.Show(catTimers, rig.app.timers.FindTimer(kHost, 1));
            if (category == catPanels) rig.Show(catPanels, rig.app.panels.FindPanelNode(kHost, 10));
            if (category == catVirtual)
                rig.Show(catVirtual, rig.app.virtualKeys.FindHostNode(kHost));
            // Checked first, so the import is known to get past the no-item case.
            ASSERT_TRUE(rig.app.gridCsv.HasItem(category)) << category;
            WriteFileBytes(rig.Path("bad.csv"), bytes, nullptr);
            // A damaged file is not an error: the import returns true, and the grid keeps one
            // column per header and at least the header plus one row.
            EXPECT_TRUE(
                rig.app.gridCsv.ImportFrom(category, rig.Path("bad.csv"), TImportMode::Replace))
                << name;
            EXPECT_EQ(rig.Grid(category).ColCount(),
                      static_cast<int>(rig.Grid(category).Headers().size()));
            EXPECT_GE(rig.Grid(category).RowCount(), 2) << name;
            // The project still saves and compiles.
            EXPECT_TRUE(rig.app.project.SaveProject(rig.app.project.ProjectPath())) << name;
        }
    }
}

TEST(GridCsv, UnreadableOrUnwritableFileChangesNothing) {
    TCsvRig rig;
    rig.ShowScene(1);
    auto grid = rig.GridData(catScenes);
    std::string section = rig.Section(rig.app.scenes);
    // Grid rows, stored section and undo position, kept to show the failed calls touched none of
    // them.
    int undo = rig.app.project.undoIndex;

    EXPECT_FALSE(
        rig.app.gridCsv.ImportFrom(catScenes, rig.Path("missing.csv"), TImportMode::Replace));
    // The rig's folder itself, a directory, passed as the file to read.
    EXPECT_FALSE(rig.app.gridCsv.ImportFrom(catScenes, rig.dir, TImportMode::Append));
    EXPECT_FALSE(rig.app.gridCsv.ExportTo(catScenes, rig.Path("no/such/dir/x.csv")));
    // Each failure adds one error prompt with the path and the system's error text.
    ASSERT_EQ(rig.prompt.messages.size(), 3u);
    EXPECT_EQ(rig.prompt.messages[0],
              "错误|" + rig.Path("missing.csv") + ": No such file or directory");
    EXPECT_EQ(rig.prompt.messages[1], "错误|" + rig.dir + ": Is a directory");
    EXPECT_EQ(rig.prompt.messages[2],
              "错误|" + rig.Path("no/such/dir/x.csv") + ": No such file or directory");
    EXPECT_EQ(rig.GridData(catScenes), grid);
    EXPECT_EQ(rig.Section(rig.app.scenes), section);
    EXPECT_EQ(rig.app.project.undoIndex, undo);
}

TEST(GridCsv, WithoutAnItemNothingIsReadOrWritten) {
    TCsvRig rig;
    rig.WriteCsvFile("in.csv",
                     {kSceneHeader, {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"}});
    for (TCategory category : {catDevices, catScenes, catTimers, catPanels, catSensors}) {
        // The tree's first root is no item the grid can export or import, so both calls fail and
        // log the same line.
        rig.Show(category, rig.app.ws.trees[static_cast<size_t>(category)].Root(0));
        rig.log.Clear();
        EXPECT_FALSE(rig.app.gridCsv.ExportTo(category, rig.Path("out.csv"))) << category;
        EXPECT_FALSE(
            rig.app.gridCsv.ImportFrom(category, rig.Path("in.csv"), TImportMode::Replace));
        EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"表格无数据", "表格无数据"}))
            << category;
    }
    // The refused exports wrote no file.
    EXPECT_FALSE(FileExists(rig.Path("out.csv")));
    // The virtual keys without a gateway shown say nothing.
    rig.Show(catVirtual, nullptr);
    rig.log.Clear();
    EXPECT_FALSE(rig.app.gridCsv.ImportFrom(catVirtual, rig.Path("in.csv"), TImportMode::Replace));
    EXPECT_TRUE(rig.log.Lines().empty());
}

TEST(GridCsv, AnImportIsOneUndoStep) {
    TCsvRig rig;
    rig.ShowScene(1);
    std::string before = Actions(rig.Scene(1));
    rig.WriteCsvFile("add.csv",
                     {kSceneHeader, {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"}});
    int undo = rig.app.project.undoIndex;
    ASSERT_TRUE(rig.app.gridCsv.ImportFrom(catScenes, rig.Path("add.csv"), TImportMode::Append));
    // One import is one snapshot: the undo index moves by one, wrapping at kUndoSlots.
    EXPECT_EQ(rig.app.project.undoIndex, (undo + 1) % TApplicationVesk::kUndoSlots);
    rig.app.actions.Undo();
    EXPECT_EQ(Actions(rig.Scene(1)), before);
}

TEST(GridCsv, ImportDialogChoosesTheSceneImport) {
    TCsvRig rig;
    rig.ShowScene(1);
    rig.WriteCsvFile("add.csv",
                     {kSceneHeader, {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"}});
    // Only add.csv exists, so importing the bare "add" shows the importer adds ".csv".
    rig.app.gridCsv.onImportPath = [&] { return std::optional<std::string>(rig.Path("add")); };
    TfmLoad::TChoice choice = TfmLoad::TChoice::Cancel;
    // Reads the captured choice, so each Import below sees the value set just before it.
    rig.app.gridCsv.loadForm.onShowModal = [&] {
        rig.app.gridCsv.loadForm.choice = choice;
        return true;
    };
    rig.app.gridCsv.Import(catScenes);
    // Cancel keeps the three actions; Append then adds the file's row, and Overwrite leaves only
    // it.
    EXPECT_EQ(rig.Scene(1).actions.size(), 3u);
    choice = TfmLoad::TChoice::Append;
    rig.app.gridCsv.Import(catScenes);
    EXPECT_EQ(rig.Scene(1).actions.size(), 4u);
    choice = TfmLoad::TChoice::Overwrite;
    rig.app.gridCsv.Import(catScenes);
    EXPECT_EQ(rig.Scene(1).actions.size(), 1u);
}
