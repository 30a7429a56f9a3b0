#include "test_scene_editors.hpp"

#include <pugixml.hpp>

using namespace vesk;
using namespace vesk::testing;

namespace {

using SceneEditor = TSceneEditorsTest;

TEST_F(SceneEditor, GatewaysFollowTheDeviceTreeWithLabelsAndOrder) {
    auto& tree = ws.trees[catScenes];
    ASSERT_EQ(tree.Count(), 1u);
    EXPECT_EQ(tree.Root(0)->Caption(), "10.0.0.1 - (HX300R网关)");
    dev->AddHost("192.168.1.20", "HX300R", "");
    dev->AddHost("192.168.1.3", "HX300R", "");
    EXPECT_EQ(tree.Root(1)->Caption(), "192.168.1.3 - (HX300R网关)");
    EXPECT_EQ(tree.Root(2)->Caption(), "192.168.1.20 - (HX300R网关)");
    // Scene-side AddHost refuses an address already in the tree and a three-part address, logging
    // one line each; neither counts toward sceneReports.
    EXPECT_EQ(scene->AddHost("10.0.0.1", ""), nullptr);
    EXPECT_EQ(scene->AddHost("10.0.0", ""), nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"已存在网关:10.0.0.1", "无效网关:10.0.0"}));
    EXPECT_EQ(sceneReports, 0);

    log.Clear();
    // Renaming onto another gateway's address fails with a log line, while a free address succeeds
    // and re-sorts the node: .30 ends up after .20 at root 2.
    EXPECT_EQ(scene->RenameHost("192.168.1.3", "192.168.1.20", ""), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"已存在IP:192.168.1.20"});
    ASSERT_NE(scene->RenameHost("192.168.1.3", "192.168.1.30", ""), nullptr);
    EXPECT_EQ(tree.Root(2)->Caption(), "192.168.1.30 - (HX300R网关)");
}

// Captions concatenate the name parts ("A"+"B" gives "(AB)"), while SceneNameOf separates them
// with a space. Children sort by number, so 3 precedes 30. A duplicate number returns null, so
// only two creates are reported.
TEST_F(SceneEditor, ScenesAreLabelledAndOrderedByNumber) {
    scene->CreateScene("10.0.0.1", 30, "X", "", "", "");
    scene->CreateScene("10.0.0.1", 3, "A", "B", "", "");
    TTreeNode* host = ws.trees[catScenes].Root(0);
    EXPECT_EQ(host->Child(0)->Caption(), "场景3 (AB)");
    EXPECT_EQ(host->Child(1)->Caption(), "场景30 (X)");
    EXPECT_EQ(scene->CreateScene("10.0.0.1", 3, "", "", "", ""), nullptr);
    EXPECT_EQ(sceneReports, 2);
    EXPECT_EQ(scene->SceneNameOf("10.0.0.1", 3), "A B");
    EXPECT_EQ(scene->SceneNameOf("10.0.0.1", 4), "");
    // A scene of a gateway the tree lacks brings the gateway along.
    ASSERT_NE(scene->CreateScene("10.0.0.9", 1, "", "", "", ""), nullptr);
    EXPECT_NE(scene->FindHostNode("10.0.0.9"), nullptr);

    // Renumbering scene 3 to 30 fails because 30 is taken, and nothing is returned.
    EXPECT_EQ(scene->ChangeScene("10.0.0.1", 3, "A", "", "", "", 30), nullptr);
    EXPECT_TRUE(log.Contains("已存在场景:30"));
    // The caption keeps the names as given (" Y " then "Z" gives " Y Z"), but SceneNameOf yields
    // "Y Z" without outer spaces or a gap for the empty second part.
    TTreeNode* n = scene->ChangeScene("10.0.0.1", 3, " Y ", "", "Z", "", 40);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Caption(), "场景40 ( Y Z)");
    EXPECT_EQ(scene->SceneNameOf("10.0.0.1", 40), "Y Z");
}

// Selecting a scene makes it current, sets the workspace title and logs its name. Addresses are
// normalised for their kind: light "12" becomes "12,1" and is named after that port. Scene "1,4"
// becomes "1" and takes scene 1's name "名". Rows with no kind or an unparsable address stay as
// typed and get no name. The shown scene uses image 3 and its gateway image 1.
TEST_F(SceneEditor, ShowNodeLogsAndFillsTheGrid) {
    TTreeNode* n =
        ShowScene(1, {Act("灯光", "12", "开(1,0,0,0)", "2"), Act("场景", "1,4", "无", "0"),
                      Act("", "x", "无", "1"), Act("灯光", "junk", "无", "1")});
    EXPECT_EQ(scene->CurrentNode(), n);
    EXPECT_EQ(ws.Caption(), "场景编辑");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"场景名称:名   "});
    // Addresses are normalised and names refreshed on the way.
    EXPECT_EQ(Rows(SceneGrid()), (std::vector<std::string>{
                                     "1|灯光|12,1|客厅 主灯|开(1,0,0,0)|2|删除",
                                     "2|场景|1|名|无|0|删除",
                                     "3||x||无|1|删除",
                                     "4|灯光|junk||无|1|删除",
                                 }));
    EXPECT_EQ(n->ImageIndex(), 3);
    EXPECT_EQ(n->Parent()->ImageIndex(), 1);

    // Selecting the gateway clears the current scene, resets the grid to one blank row of seven
    // cells and gives the scene image 2. Showing never reports, so the count stays at the single
    // create.
    ws.trees[catScenes].Select(n->Parent());
    EXPECT_EQ(scene->CurrentNode(), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"设备名称:智能网关"});
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"||||||"});
    EXPECT_EQ(n->ImageIndex(), 2);
    EXPECT_EQ(sceneReports, 1); // CreateScene only

    // Showing a node while another category is visible leaves the title alone.
    ws.SetCaption("设备编辑");
    // With isVisible returning false, showing a node keeps the caption set by another category.
    scene->isVisible = [] { return false; };
    ws.trees[catScenes].Select(n);
    EXPECT_EQ(ws.Caption(), "设备编辑");
}

// On an empty scene, AddRow fills the blank row with defaults: light, 1,1, no operation and delay
// 1. Later calls copy the current row into the next one, move the cursor there and advance the
// port ("10,3" gives "10,4").
TEST_F(SceneEditor, AddRowFillsTheEmptyRowThenAdvancesTheAddress) {
    ShowScene(1, {});
    scene->AddRow();
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"1|灯光|1,1||无|1|删除"});
    SceneGrid().SetCell(2, 1, "10,3");
    SceneGrid().SetCurrent(1, 1);
    scene->AddRow();
    EXPECT_EQ(SceneGrid().Cell(2, 2), "10,4");
    EXPECT_EQ(SceneGrid().Row(), 2);
    // A number object advances its number; an address that does not parse gives 0.
    SceneGrid().SetCell(1, 2, "场景");
    SceneGrid().SetCell(2, 2, "5");
    scene->AddRow();
    EXPECT_EQ(SceneGrid().Cell(2, 3), "6");
    SceneGrid().SetCell(1, 3, "窗帘");
    SceneGrid().SetCell(2, 3, "a,b");
    scene->AddRow();
    EXPECT_EQ(SceneGrid().Cell(2, 4), "0,1");
    EXPECT_EQ(scene->CurrentScene()->actions.size(), 4u);
    EXPECT_EQ(sceneReports, 1 + 4);
}

// The row created from "12,0" becomes "12,1", and that port's name is written both to the grid and
// to the stored action.
TEST_F(SceneEditor, NewRowNamesThePortOfItsDevice) {
    ShowScene(1, {Act("灯光", "12,0", "无", "1")});
    SceneGrid().SetCurrent(2, 1);
    scene->AddRow();
    EXPECT_EQ(Rows(SceneGrid())[1], "2|灯光|12,1|客厅 主灯|无|1|删除");
    EXPECT_EQ(scene->CurrentScene()->actions[1].name, "客厅 主灯");
}

// Column 6 is the delete column. Deleting the only action leaves one blank row, and a second click
// finds nothing to remove. AddRow then fills that same row, so RowCount is header plus one.
TEST_F(SceneEditor, DeletingTheOnlyActionThenAddingFillsTheSameRow) {
    ShowScene(1, {Act("灯光", "1,1", "无", "1")});
    ctl->CellClicked(catScenes, 1, 6);
    EXPECT_TRUE(scene->CurrentScene()->actions.empty());
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"||||||"});
    ctl->CellClicked(catScenes, 1, 6); // nothing left to delete
    scene->AddRow();
    EXPECT_EQ(SceneGrid().RowCount(), 2);
    EXPECT_EQ(scene->CurrentScene()->actions.size(), 1u);
}

// Deleting row 2 removes 1,2 from the action list and renumbers the sequence column. A click in
// column 5 deletes nothing.
TEST_F(SceneEditor, DeletingARowRenumbersAndSaves) {
    ShowScene(1, {Act("灯光", "1,1", "无", "1"), Act("灯光", "1,2", "无", "2"),
                  Act("灯光", "1,3", "无", "3")});
    ctl->CellClicked(catScenes, 2, 6);
    EXPECT_EQ(Rows(SceneGrid()),
              (std::vector<std::string>{"1|灯光|1,1||无|1|删除", "2|灯光|1,3||无|3|删除"}));
    EXPECT_EQ(scene->CurrentScene()->actions[1].idAddr, "1,3");
    ctl->CellClicked(catScenes, 1, 5); // not the delete column
    EXPECT_EQ(scene->CurrentScene()->actions.size(), 2u);
}

// ClearRows leaves the blank row, and AddRow reuses it rather than appending, so exactly one
// action results.
TEST_F(SceneEditor, ClearThenAddLeavesExactlyOneAction) {
    ShowScene(1, {Act("灯光", "1,1", "无", "1"), Act("灯光", "1,2", "无", "2")});
    scene->ClearRows();
    EXPECT_TRUE(scene->CurrentScene()->actions.empty());
    scene->AddRow();
    EXPECT_EQ(scene->CurrentScene()->actions.size(), 1u);
    EXPECT_EQ(SceneGrid().RowCount(), 2);
}

// Finishing an edit saves the grid sorted numerically by delay, stable for ties (1,1 stays before
// 1,4 at 5). Ten follows five despite string order, and an empty delay goes last. The grid is
// rewritten too: row 5 now holds 1,2 with sequence 5.
TEST_F(SceneEditor, SaveGridSortsByDelayStablyWithEmptyDelaysLast) {
    ShowScene(1, {Act("灯光", "1,1", "无", "5"), Act("灯光", "1,2", "无", ""),
                  Act("灯光", "1,3", "无", "10"), Act("灯光", "1,4", "无", "5"),
                  Act("灯光", "1,5", "无", "0")});
    ctl->EditChanged(catScenes);
    ctl->EditDone(catScenes);
    std::vector<std::string> order;
    for (const auto& a : scene->CurrentScene()->actions)
        order.push_back(a.idAddr + "@" + a.delay);
    EXPECT_EQ(order, (std::vector<std::string>{"1,5@0", "1,1@5", "1,4@5", "1,3@10", "1,2@"}));
    EXPECT_EQ(SceneGrid().Cell(0, 5), "5");
    EXPECT_EQ(SceneGrid().Cell(2, 5), "1,2");
}

// Only the object column (a pick list of six kinds) and the delay column (numeric) are editable.
// Once the only row is deleted, even the object cell gives None.
TEST_F(SceneEditor, CellRulesOfTheSceneGrid) {
    ShowScene(1, {Act("灯光", "1,1", "无", "1")});
    TCellEditor obj = ctl->CellEditor(catScenes, 1, 1);
    EXPECT_EQ(obj.kind, TCellEditorKind::Pick);
    EXPECT_EQ(obj.items, (TStrings{"灯光", "窗帘", "场景", "定时", "编组", "范围"}));
    EXPECT_EQ(ctl->CellEditor(catScenes, 5, 1).kind, TCellEditorKind::Number);
    for (int col : {0, 2, 3, 4, 6})
        EXPECT_EQ(ctl->CellEditor(catScenes, col, 1).kind, TCellEditorKind::None);
    ctl->CellClicked(catScenes, 1, 6);
    EXPECT_EQ(ctl->CellEditor(catScenes, 1, 1).kind, TCellEditorKind::None);
}

// Changing the object kind stores the new type and sets recording without a report. The refreshed
// row shows address "12" for the scene kind and keeps the operation text.
TEST_F(SceneEditor, ObjectChangeIsStoredWithoutAReport) {
    ShowScene(1, {Act("灯光", "12,1", "开(1,0,0,0)", "1")});
    int before = sceneReports;
    SceneGrid().SetCell(1, 1, "场景");
    ctl->DropDownChanged(catScenes, 1, 1);
    EXPECT_EQ(sceneReports, before);
    EXPECT_TRUE(scene->recording);
    EXPECT_EQ(scene->CurrentScene()->actions[0].tyObject, ws.defs.FindTypeByName("场景"));
    // ShowNode refreshed the address for the new kind.
    EXPECT_EQ(SceneGrid().Cell(2, 1), "12");
    EXPECT_EQ(SceneGrid().Cell(4, 1), "开(1,0,0,0)");
}

// Double-clicking the address opens the dialog with the current device number 1. Entering 12 and
// port 2 rewrites the address and switches the object to that port's kind. A port the device lacks
// changes only the address, and cancelling produces no report.
TEST_F(SceneEditor, AddressDialogSetsTheObjectKindOfThePort) {
    ShowScene(1, {Act("灯光", "1,1", "无", "1")});
    addressForm.onShowModal = [&] {
        EXPECT_EQ(addressForm.Value1(), 1);
        addressForm.SetText1("12");
        addressForm.SetText2("2");
        return true;
    };
    ctl->CellDoubleClicked(catScenes, 1, 2);
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"1|窗帘|12,2||无|1|删除"});
    EXPECT_EQ(scene->CurrentScene()->actions[0].tyObject, ws.defs.FindTypeByName("窗帘"));
    // A port the device does not have leaves the object column alone.
    addressForm.onShowModal = [&] {
        addressForm.SetText2("3");
        return true;
    };
    ctl->CellDoubleClicked(catScenes, 1, 2);
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"1|窗帘|12,3||无|1|删除"});
    // Cancel changes nothing.
    addressForm.onShowModal = [] { return false; };
    int before = sceneReports;
    ctl->CellDoubleClicked(catScenes, 1, 2);
    EXPECT_EQ(sceneReports, before);
}

// Choosing operation 2 with 50 in box 0 stores "调光(50,0,0,0)". After the row is deleted, the blank
// row opens no dialog.
TEST_F(SceneEditor, OperationDialogWritesTheOperationText) {
    ShowScene(1, {Act("灯光", "1,1", "无", "1")});
    optionForm.onShowModal = [&] {
        optionForm.SelectOperation(2);
        optionForm.SetBoxText(0, "50");
        return optionForm.OkClick();
    };
    ctl->CellDoubleClicked(catScenes, 1, 4);
    EXPECT_EQ(scene->CurrentScene()->actions[0].opt, "调光(50,0,0,0)");
    // No double-click dialog on a row without a number.
    ctl->CellClicked(catScenes, 1, 6);
    bool shown = false;
    optionForm.onShowModal = [&] { return shown = true; };
    ctl->CellDoubleClicked(catScenes, 1, 4);
    EXPECT_FALSE(shown);
}

// After an append import, the blank row 1 and a pasted header row are both dropped, and the
// remaining data row is renumbered 1.
TEST_F(SceneEditor, AfterAppendImportDropsTheEmptyRowAndTheHeaderLine) {
    ShowScene(1, {});
    auto& g = SceneGrid();
    g.SetRowCount(4);
    g.SetRowCells(2, {"序号", "对象", "地址", "名称", "操作", "延时(秒)", "删除"});
    g.SetRowCells(3, {"1", "灯光", "1,1", "", "无", "1", "删除"});
    scene->AfterAppendImport();
    EXPECT_EQ(Rows(g), std::vector<std::string>{"1|灯光|1,1||无|1|删除"});
}

// Deleting the shown scene, or the gateway above the shown scene, clears the current node.
// Removing the fixture's only gateway empties the tree, and a null node must be tolerated.
TEST_F(SceneEditor, DeletingTheShownSceneOrItsGatewayForgetsIt) {
    TTreeNode* n = ShowScene(1, {Act("灯光", "1,1", "无", "1")});
    scene->DeleteNode(n);
    EXPECT_EQ(scene->CurrentNode(), nullptr);
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"||||||"});
    ShowScene(2, {});
    scene->DeleteNode(scene->FindHostNode("10.0.0.1"));
    EXPECT_EQ(scene->CurrentNode(), nullptr);
    EXPECT_EQ(ws.trees[catScenes].Count(), 0u);
    scene->DeleteNode(nullptr);
}

// NewItem opens the scene dialog filled with the gateway address. Validate rejects "x" and "" as
// non-decimal and "5" as taken, then accepts " 6 " with spaces trimmed. i persists between
// openings, so each typed value is tried once.
TEST_F(SceneEditor, SceneDialogValidation) {
    TTreeNode* host = scene->FindHostNode("10.0.0.1");
    scene->CreateScene("10.0.0.1", 5, "", "", "", "");
    auto& dlg = scene->SceneDialog();
    std::vector<std::string> typed = {"x", "", "5", " 6 "};
    size_t i = 0;
    dlg.onShowModal = [&] {
        EXPECT_EQ(dlg.etIP, "10.0.0.1");
        while (i < typed.size()) {
            dlg.etScene = typed[i++];
            dlg.etName[0] = " 新 ";
            if (dlg.Validate()) return true;
        }
        return false;
    };
    scene->NewItem(host);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"场景号必须为10进制数字!", "场景号必须为10进制数字!",
                                        "已存在场景ID操作失败!"}));
    TTreeNode* made = scene->FindScene("10.0.0.1", 6);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Caption(), "场景6 ( 新 )"); // names as typed

    // Editing a scene accepts its own number; a later gateway opening forgets it.
    dlg.onShowModal = [&] { return dlg.Validate(); };
    scene->EditItem(made);
    EXPECT_NE(scene->FindScene("10.0.0.1", 6), nullptr);
    log.Clear();
    scene->NewItem(host); // etScene still reads 6
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"已存在场景ID操作失败!"});

    log.Clear();
    // NewItem without a gateway node only logs a request to pick a host.
    scene->NewItem(nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"请选择主机！"});
}

// The host dialog offers the fixture's model list with a default model. Validate refuses "10.0.0"
// without a log line and refuses another gateway's address with one. It accepts its own address
// despite the surrounding spaces, which is why all three entries are tried.
TEST_F(SceneEditor, GatewayDialogValidation) {
    dev->AddHost("10.0.0.2", "HX300R", "");
    auto& dlg = scene->HostDialog();
    EXPECT_EQ(dlg.model, "HX300R");
    EXPECT_EQ(dlg.models, (TStrings{"DIM2", "HX300R"}));
    std::vector<std::string> typed = {"10.0.0", "10.0.0.2", " 10.0.0.1 "};
    size_t i = 0;
    dlg.onShowModal = [&] {
        EXPECT_EQ(dlg.FlatEdit1, "10.0.0.1");
        while (i < typed.size()) {
            dlg.FlatEdit1 = typed[i++];
            if (dlg.Validate()) return true;
        }
        return false;
    };
    scene->EditItem(scene->FindHostNode("10.0.0.1"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"已存在主机IP操作失败"});
    EXPECT_EQ(i, 3u); // its own address is accepted
}

TEST_F(SceneEditor, SectionRoundTripAndSelectionKept) {
    dev->AddHost("10.0.0.2", "HX300R", "");
    TTreeNode* n = ShowScene(7, {Act("灯光", "12,1", "开(1,0,0,0)", "2"), Act("", "3", "无", "")});
    (void)n;
    pugi::xml_document doc;
    pugi::xml_node sec = doc.append_child("scene");
    scene->SaveSection(sec);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\"?><scene>"
              "<host><ip>10.0.0.1</ip><dev>HX300R</dev><infor/><list><scene><id>7</id>"
              "<name1>名</name1><name2/><name3/><name4/><scenes>"
              "<opt><tyObject>a_light</tyObject><idAddr>12,1</idAddr><name>客厅 主灯</name>"
              "<opt>开(1,0,0,0)</opt><delay>2</delay></opt>"
              "<opt><tyObject/><idAddr>3</idAddr><name/><opt>无</opt><delay/></opt>"
              "</scenes></scene></list></host>"
              "<host><ip>10.0.0.2</ip><dev>HX300R</dev><infor/><list/></host></scene>");

    std::string error;
    EXPECT_TRUE(scene->ValidateSection(sec, error));
    // Read back into a changed tree: the selection comes back, the data too.
    scene->CreateScene("10.0.0.2", 1, "", "", "", "");
    dev->AddHost("10.0.0.3", "HX300R", "");
    scene->LoadSection(sec);
    ASSERT_EQ(ws.trees[catScenes].Count(), 2u);
    EXPECT_EQ(scene->FindScene("10.0.0.2", 1), nullptr);
    TTreeNode* back = scene->FindScene("10.0.0.1", 7);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ws.trees[catScenes].Selected(), back);
    EXPECT_EQ(scene->CurrentNode(), back);
    EXPECT_EQ(Rows(SceneGrid())[0], "1|灯光|12,1|客厅 主灯|开(1,0,0,0)|2|删除");
}

TEST_F(SceneEditor, AnAddressThatDoesNotParseStaysAsTypedAndTheCompileRefusesIt) {
    TTreeNode* n = ShowScene(4, {Act("灯光", "10,x", "开(1,0,0,0)", "1")});
    EXPECT_EQ(Rows(SceneGrid()), std::vector<std::string>{"1|灯光|10,x||开(1,0,0,0)|1|删除"});
    // Shown again after a save of the grid, it is still what was typed.
    scene->SaveGrid();
    scene->ShowNode(n);
    EXPECT_EQ(n->DataAs<TSceneNodeData>()->actions.at(0).idAddr, "10,x");

    pugi::xml_document doc;
    pugi::xml_node sec = doc.append_child("scene");
    scene->SaveSection(sec);
    EXPECT_STREQ(sec.child("host")
                     .child("list")
                     .child("scene")
                     .child("scenes")
                     .child("opt")
                     .child("idAddr")
                     .text()
                     .get(),
                 "10,x");
    log.Clear();
    TCompileContext ctx;
    ctx.projectDir = dir;
    ctx.hostDir = dir + "/objs/10.0.0.1";
    scene->CompileHost("10.0.0.1", sec, ctx);
    EXPECT_TRUE(ctx.failedLine);
    EXPECT_TRUE(log.Contains("编译s4.json-第1行出错")) << log.Joined();
    // The line that does not parse never becomes an action.
    EXPECT_EQ(ReadFileBytes(ctx.hostDir + "/s4.json").value_or("").find("\"obj\""),
              std::string::npos);
}

// A gateway loaded with model key DIM2 is renamed in both the scene and the timer editor.
// Afterwards the caption shows the default model's label, but saving still writes DIM2 together
// with the new address and remark.
TEST_F(SceneEditor, RenamingAGatewayKeepsTheModelItWasStoredWith) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        "<p><scene><host><ip>10.0.0.1</ip><dev>DIM2</dev><infor>x</infor><list/></host></scene>"
        "<timer><host><ip>10.0.0.1</ip><dev>DIM2</dev><infor>x</infor><list/></host></timer></p>"));
    scene->LoadSection(doc.child("p").child("scene"));
    timer->LoadSection(doc.child("p").child("timer"));
    ASSERT_EQ(ws.trees[catScenes].Root(0)->Caption(), "10.0.0.1 - (二路调光)");
    ASSERT_NE(scene->RenameHost("10.0.0.1", "10.0.0.7", "备注"), nullptr);
    ASSERT_NE(timer->RenameHost("10.0.0.1", "10.0.0.7", "备注"), nullptr);
    for (TEditor* e : {static_cast<TEditor*>(scene), static_cast<TEditor*>(timer)}) {
        EXPECT_EQ(e->Tree().Root(0)->Caption(), "10.0.0.7 - (HX300R网关)");
        pugi::xml_document out;
        pugi::xml_node sec = out.append_child("section");
        e->SaveSection(sec);
        EXPECT_STREQ(sec.child("host").child("ip").text().get(), "10.0.0.7");
        EXPECT_STREQ(sec.child("host").child("dev").text().get(), "DIM2");
        EXPECT_STREQ(sec.child("host").child("infor").text().get(), "备注");
    }
}

// Loading accepts gateway and item as element names and an unknown model key, and parses " -3 " as
// -3. The previous scene is gone, so nothing stays selected. The unknown key is written back
// unchanged, ValidateSection reports the bad id "1x", and loading adds no reports.
TEST_F(SceneEditor, LoadingUnknownModelsFewerHostsAndBadNumbers) {
    ShowScene(7, {});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<scene>
        <gateway><ip>10.0.0.5</ip><dev>NOPE</dev><list><item><id> -3 </id></item></list></gateway>
    </scene>)"));
    scene->LoadSection(doc.child("scene"));
    ASSERT_EQ(ws.trees[catScenes].Count(), 1u);
    TTreeNode* h = ws.trees[catScenes].Root(0);
    EXPECT_EQ(h->Caption(), "10.0.0.5 - (未识别设备)");
    EXPECT_EQ(h->Child(0)->Caption(), "场景-3 ()");
    EXPECT_EQ(ws.trees[catScenes].Selected(), nullptr);
    EXPECT_EQ(scene->CurrentNode(), nullptr);
    // The model key survives a save.
    pugi::xml_document out;
    pugi::xml_node sec = out.append_child("scene");
    scene->SaveSection(sec);
    EXPECT_STREQ(sec.child("host").child("dev").text().get(), "NOPE");

    ASSERT_TRUE(
        doc.load_string("<scene><host><list><scene><id>1x</id></scene></list></host></scene>"));
    std::string error;
    EXPECT_FALSE(scene->ValidateSection(doc.child("scene"), error));
    EXPECT_NE(error.find("1x"), std::string::npos);
    EXPECT_EQ(sceneReports, 1);
}

} // namespace
