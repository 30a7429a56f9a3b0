/*
 * Tests the key-grid editors for panels, sensors and virtual panels, whose trees follow the device
 * editor. `TKeyRig` adds gateways and devices through `rig.dev`, and each category's tree then
 * picks them up, giving each panel model its own keys and defaults. The tests show nodes in the
 * grid and let `ShowNode` rewrite key addresses and names. They also edit cells through
 * `TMainController`, delete, add and clear rows, change a panel's ID or model, rename and drop
 * gateways, and save, validate and load XML sections. Undo steps are counted in `rig.snapshots`:
 * following the device tree must leave it at zero, while grid edits raise it.
 */
#include "shell/main_controller.hpp"
#include "test_panel_fixture.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

using namespace vesk;
using namespace vesk::testing;

namespace {
// Gateway address used by most tests; panel and sensor IDs below are looked up under it.
const std::string kIp = "192.168.1.20";
}

TEST(PanelEditor, TreesFollowTheDeviceTree) {
    TKeyRig rig;
    rig.dev->AddHost(kIp, "HX300R", "");
    rig.dev->AddHost("192.168.1.3", "HX300R", "");
    // The expected tree texts show KP05 in the panel tree, SR03 in the sensor tree and RM08 in
    // neither.
    rig.dev->AddDevice(kIp, 5, "", "KP05");
    rig.dev->AddDevice(kIp, 7, "", "SR03");
    rig.dev->AddDevice(kIp, 3, "", "RM08");
    EXPECT_EQ(rig.TreeText(catPanels), "192.168.1.3 - (HX300R)\n"
                                       "192.168.1.20 - (HX300R)\n"
                                       "  设备5 - (四键总关面板)\n");
    EXPECT_EQ(rig.TreeText(catSensors), "192.168.1.3 - (HX300R)\n"
                                        "192.168.1.20 - (HX300R)\n"
                                        "  设备7 - (人体感应器)\n");
    // The virtual tree holds only the two gateways; none of the models added here gives it a
    // panel.
    EXPECT_EQ(rig.TreeText(catVirtual), "192.168.1.3 - (HX300R)\n192.168.1.20 - (HX300R)\n");

    TPanelNodeData* p = rig.Panel(*rig.panels, kIp, 5);
    ASSERT_NE(p, nullptr);
    // The key numbers come from the KP05 model: five keys numbered 1 to 4 and 7, not a plain run
    // of five.
    EXPECT_EQ(TKeyRig::Keys(*p), "1,2,3,4,7");
    for (const auto& k : p->panels) {
        EXPECT_EQ(k.group, 1);
        // Every new key starts bound to the first catalogue type on both the execute and the
        // display side, with address "1,1" and mode "无"; panel keys take group 1.
        EXPECT_EQ(k.exeObj, rig.ws.defs.types().front().get());
        EXPECT_EQ(k.dispObj, rig.ws.defs.types().front().get());
        EXPECT_EQ(k.idAddr, "1,1");
        EXPECT_EQ(k.dispAddr, "1,1");
        EXPECT_EQ(k.exeMode, "无");
        EXPECT_EQ(k.dispMode, "无");
    }
    TPanelNodeData* s = rig.Panel(*rig.sensors, kIp, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TKeyRig::Keys(*s), "1,2,3");
    // Sensor keys take group 100, where panel keys take 1.
    EXPECT_EQ(s->panels[0].group, 100);
    // The virtual gateway's block exists but holds no keys.
    EXPECT_TRUE(rig.virt->FindHostNode(kIp)->DataAs<TVirPanelHostNodeData>()->block.panels.empty());

    // Switching to the category again adds nothing and keeps edited keys.
    p->panels.erase(p->panels.begin());
    p->panels[0].exeMode = "开";
    std::string before = rig.TreeText(catPanels);
    // A second SyncWithDevices must neither bring back the erased key 1 nor reset key 2's edited
    // mode; panel nodes that already exist are left as they are.
    rig.panels->SyncWithDevices();
    EXPECT_EQ(rig.TreeText(catPanels), before);
    EXPECT_EQ(TKeyRig::Keys(*p), "2,3,4,7");
    EXPECT_EQ(p->panels[0].exeMode, "开");
    // Following the device tree records no undo step of its own.
    EXPECT_EQ(rig.snapshots, 0);
}

TEST(PanelEditor, ShowNodeFillsGridTitleAndLog) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    rig.dev->AddDevice(kIp, 2, "", "RM08");
    TTreeNode* host = rig.panels->FindHostNode(kIp);
    TTreeNode* panel = rig.panels->FindPanelNode(kIp, 4);
    // Key addresses read "device,port" with ports counted from 1. Address "2,3" on key 2 therefore
    // takes its name from ports[2] of relay 2, and that name shows as "客厅" in the grid row checked
    // below.
    rig.dev->FindDeviceNode(rig.dev->FindHostNode(kIp), 2)->DataAs<TDevNodeData>()->ports[2].name1 =
        "客厅";
    rig.Panel(*rig.panels, kIp, 4)->panels[1].idAddr = "2,3";

    // Showing a gateway logs its model description, leaves no current node and keeps the panel
    // caption "按钮编辑".
    rig.panels->ShowNode(host);
    EXPECT_EQ(rig.log.Lines(),
              std::vector<std::string>{"设备名称:HX300R 智能网关（以太网 + 总线）"});
    EXPECT_EQ(rig.panels->CurrentNode(), nullptr);
    EXPECT_EQ(rig.ws.Caption(), "按钮编辑");

    rig.panels->ShowNode(panel);
    EXPECT_EQ(rig.log.Lines(), std::vector<std::string>{"设备名称:KP04 四键智能面板"});
    EXPECT_EQ(rig.panels->CurrentNode(), panel);
    // The shown panel's image index changes to 3, while its gateway stays at 1.
    EXPECT_EQ(panel->ImageIndex(), 3);
    EXPECT_EQ(host->ImageIndex(), 1);
    TGridModel& g = rig.Grid(catPanels);
    // Five rows: row 0 holds no key, and rows 1 to 4 hold the four KP04 keys, so grid row 2 is
    // panels[1].
    ASSERT_EQ(g.RowCount(), 5);
    // Cells run key, group, execute type, address, name and mode, then display type, address and
    // mode, then the "同步" and "删除" cells. Types appear by their display name "开关", not by their
    // catalogue key.
    EXPECT_EQ(g.RowCells(2), (std::vector<std::string>{"2", "1", "开关", "2,3", "客厅", "无",
                                                       "开关", "1,1", "无", "同步", "删除"}));
    // Showing nothing in the sensor editor still switches the caption to "感应编辑".
    rig.sensors->ShowNode(nullptr);
    EXPECT_EQ(rig.ws.Caption(), "感应编辑");
}

TEST(PanelEditor, RefreshKeysNormalisesAddressesAndNames) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 9, "", "RM08");
    rig.dev->AddDevice(kIp, 4, "", "KP08");
    auto* relay = rig.dev->FindDeviceNode(rig.dev->FindHostNode(kIp), 9)->DataAs<TDevNodeData>();
    relay->ports[0].name1 = "走廊";
    relay->ports[0].name3 = "灯";
    TPanelNodeData* p = rig.Panel(*rig.panels, kIp, 4);
    const TSysDefines& d = rig.ws.defs;
    struct Case {
        const char* typeKey;
        const char* address;
        const char* wantAddress;
        const char* wantName;
    };
    // Each row binds one key to a type and an address. After ShowNode the address is normalised
    // and the name "old" is replaced. A switch address "9" becomes "9,1", port 1 of relay 9, and
    // is named by joining that port's name1 and name3 with a space. Scene and timer addresses keep
    // only the first number and are named with it and the gateway address. Group addresses keep
    // the first number and get no name. Addresses that do not parse, and empty ones, stay as they
    // are with an empty name.
    const Case cases[] = {
        {"t01_switch", "9", "9,1", "走廊 灯"},
        {"t01_switch", "9,2", "9,2", ""},
        {"t04_scene", "3,2", "3", "场景3@192.168.1.20"},
        {"t05_timer", "6", "6", "定时6@192.168.1.20"},
        {"t06_group", "7,1", "7", ""},
        {"t01_switch", "junk", "junk", ""},
        {"t02_dimmer", "", "", ""},
        {"nil", "5,5", "5,5", ""},
    };
    // Emptied first so that case i becomes key index i. Every case uses key number 1, and all
    // eight duplicates are kept.
    p->panels.clear();
    for (const auto& c : cases) {
        // NewKey takes the catalogue, the key number and the group.
        TPanelData k = NewKey(d, 1, 1);
        k.exeObj = d.FindType(c.typeKey);
        k.idAddr = c.address;
        k.name = "old";
        p->panels.push_back(k);
    }
    // ShowNode rewrites the keys in the data itself, not only in the grid.
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 4));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].typeKey) + " " + cases[i].address);
        EXPECT_EQ(p->panels[i].idAddr, cases[i].wantAddress);
        EXPECT_EQ(p->panels[i].name, cases[i].wantName);
    }
    // A key without a type is shown, and kept, with the first catalogue type.
    EXPECT_EQ(p->panels.back().exeObj, d.types().front().get());
}

TEST(PanelEditor, GridEditsKeepKeysAndRecords) {
    TKeyRig rig;
    // The controller forwards cell clicks and edit events for the category it is given. The tree
    // selection and ShowNode make panel 4 the one being edited.
    TMainController ctl(rig.ws);
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    ctl.SwitchCategory(catPanels);
    rig.ws.trees[catPanels].Select(rig.panels->FindPanelNode(kIp, 4));
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 4));
    TPanelNodeData* p = rig.Panel(*rig.panels, kIp, 4);
    TGridModel& g = rig.Grid(catPanels);
    // Undo steps taken before the edits, compared at the end.
    int before = rig.snapshots;

    // Bind key 2, then "同步" copies object and address to the display side.
    g.SetCell(kcExeObj, 2, "场景");
    g.SetCell(kcExeAddr, 2, "5");
    g.SetCell(kcExeMode, 2, "调用");
    g.SetCell(kcDispMode, 2, "反显");
    ctl.CellClicked(catPanels, 2, kcSync);
    EXPECT_EQ(g.Cell(kcDispObj, 2), "场景");
    EXPECT_EQ(g.Cell(kcDispAddr, 2), "5");
    // The sync copies only the type and the address; the display mode keeps the "反显" set by hand.
    EXPECT_EQ(g.Cell(kcDispMode, 2), "反显");
    // Setting the type cell by its display name stores the matching catalogue entry in panels[1],
    // which is grid row 2.
    EXPECT_EQ(p->panels[1].dispObj, rig.ws.defs.FindType("t04_scene"));
    EXPECT_EQ(p->panels[1].dispAddr, "5");
    // RowType takes a key index counted from 0 and gives that row's type, or null past the last
    // key.
    EXPECT_EQ(rig.panels->RowType(1), rig.ws.defs.FindType("t04_scene"));
    EXPECT_EQ(rig.panels->RowType(0), rig.ws.defs.FindType("t01_switch"));
    EXPECT_EQ(rig.panels->RowType(7), nullptr);

    // A new key number re-sorts the rows before they are stored.
    g.SetCell(kcKey, 1, "9");
    // EditChanged followed by EditDone commits the cell. Key 1 renamed to 9 moves to the end,
    // giving 2,3,4,9 in the grid and in the data alike.
    ctl.EditChanged(catPanels);
    ctl.EditDone(catPanels);
    EXPECT_EQ(rig.Column(catPanels, kcKey), "2,3,4,9");
    EXPECT_EQ(TKeyRig::Keys(*p), "2,3,4,9");

    // Emptying a key cell takes that key out and leaves the others with their bindings.
    g.SetCell(kcKey, 2, "");
    ctl.EditChanged(catPanels);
    ctl.EditDone(catPanels);
    EXPECT_EQ(TKeyRig::Keys(*p), "2,4,9");
    // Bindings travel with their key: key 2 keeps "调用" through the re-sort and the removal of key
    // 3, and key 4 keeps "无".
    EXPECT_EQ(p->panels[0].exeMode, "调用");
    EXPECT_EQ(p->panels[1].exeMode, "无");
    EXPECT_EQ(rig.panels->RowType(3), nullptr); // the row without key number

    // Deleting row 2 of keys 1, 2, 3 and adding gives 1, 3, 3: a new key takes its row.
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 4));
    p->panels.clear();
    for (int k = 1; k <= 3; ++k)
        p->panels.push_back(NewKey(rig.ws.defs, k, 1));
    // Shown again after the direct edit, so that grid rows 1 to 3 match keys 1 to 3 before the
    // delete click.
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 4));
    ctl.CellClicked(catPanels, 2, kcDelete);
    EXPECT_EQ(TKeyRig::Keys(*p), "1,3");
    rig.panels->AddRow();
    EXPECT_EQ(rig.Column(catPanels, kcKey), "1,3,3");
    EXPECT_EQ(TKeyRig::Keys(*p), "1,3,3");
    // The added key takes the panel group 1 and the default "1,1" address, read back from grid row
    // 3.
    EXPECT_EQ(p->panels[2].group, 1);
    EXPECT_EQ(g.RowCells(3)[kcExeAddr], "1,1");
    // Grid edits, unlike following the device tree, record undo steps.
    EXPECT_GT(rig.snapshots, before);
}

TEST(PanelEditor, DeletingTheOnlyKeyAndClearing) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 7, "", "SR03");
    TTreeNode* node = rig.sensors->FindPanelNode(kIp, 7);
    TPanelNodeData* s = node->DataAs<TPanelNodeData>();
    // Cut down to one key, so the single delete below empties the sensor.
    s->panels.resize(1);
    rig.sensors->ShowNode(node);
    rig.sensors->ClickCell(1, kcDelete);
    EXPECT_TRUE(s->panels.empty());
    EXPECT_FALSE(rig.sensors->HoldsKeys());
    // With no keys left the grid still keeps one blank row below row 0, so RowCount is 2.
    EXPECT_EQ(rig.Grid(catSensors).RowCount(), 2);
    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("sence");
    // Saving still writes an empty panels element under host, list and data, so the emptied sensor
    // stays in the section.
    rig.sensors->SaveSection(section);
    pugi::xml_node panels = section.child("host").child("list").child("data").child("panels");
    ASSERT_TRUE(panels);
    EXPECT_FALSE(panels.first_child());

    // "增加" on the empty grid takes row 1 with key 1 and the sensor group.
    rig.sensors->AddRow();
    rig.sensors->AddRow();
    EXPECT_EQ(TKeyRig::Keys(*s), "1,2");
    // Both added keys take the sensor group 100.
    EXPECT_EQ(rig.Column(catSensors, kcGroup), "100,100");
    rig.sensors->ClearRows();
    EXPECT_TRUE(s->panels.empty());
    // ClearRows empties the data and blanks the grid's first key cell.
    EXPECT_EQ(rig.Grid(catSensors).Cell(kcKey, 1), "");
    // Nothing shown: the buttons do nothing.
    rig.sensors->ShowNode(nullptr);
    rig.sensors->AddRow();
    EXPECT_FALSE(rig.sensors->HoldsKeys());
}

TEST(PanelEditor, ChangePanel) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    rig.dev->AddDevice(kIp, 5, "", "KP05");
    rig.dev->AddDevice(kIp, 6, "", "RM08");
    TPanelNodeData* p = rig.Panel(*rig.panels, kIp, 4);
    p->panels[0].exeMode = "开";

    // ChangePanel takes the gateway, the old ID, the new ID and a model key. ID 5 belongs to
    // another panel, so the call logs and panel 4 keeps its ID.
    rig.panels->ChangePanel(kIp, 4, 5, "KP04");
    EXPECT_TRUE(rig.log.Contains("已存在面板:5"));
    EXPECT_EQ(p->id, 4);
    // An ID another (non-panel) device of the gateway holds is refused by the device
    // editor, so the panel keeps its ID too.
    rig.panels->ChangePanel(kIp, 4, 6, "KP04");
    EXPECT_EQ(p->id, 4);

    // Same model: keys and bindings stay; the caption takes the new form.
    rig.panels->ChangePanel(kIp, 4, 9, "KP04");
    EXPECT_EQ(p->id, 9);
    EXPECT_EQ(p->panels[0].exeMode, "开");
    EXPECT_EQ(rig.panels->FindPanelNode(kIp, 9)->Caption(), "面板9(四键面板)");
    // Trees stay in ID order.
    EXPECT_EQ(rig.panels->FindHostNode(kIp)->Child(1), rig.panels->FindPanelNode(kIp, 9));

    // Another model rebuilds the keys from its input; the shown grid follows.
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 9));
    // Changing the model to KP05 replaces the keys, dropping the edited mode. Because the node is
    // shown, the grid is refreshed too.
    rig.panels->ChangePanel(kIp, 9, 9, "KP05");
    EXPECT_EQ(TKeyRig::Keys(*p), "1,2,3,4,7");
    EXPECT_EQ(p->panels[0].exeMode, "无");
    EXPECT_EQ(rig.Column(catPanels, kcKey), "1,2,3,4,7");
    // An unknown model key leaves no keys, and the caption shows "无效设备".
    rig.panels->ChangePanel(kIp, 9, 9, "GONE");
    EXPECT_TRUE(p->panels.empty());
    EXPECT_EQ(rig.panels->FindPanelNode(kIp, 9)->Caption(), "面板9(无效设备)");
    // A sensor editor has no panel 9: nothing happens there.
    rig.sensors->ChangePanel(kIp, 9, 10, "SR03");
    EXPECT_EQ(rig.sensors->FindPanelNode(kIp, 10), nullptr);
}

TEST(PanelEditor, RenameAndDrop) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    rig.dev->AddDevice(kIp, 5, "", "KP05");
    rig.dev->AddHost("10.0.0.1", "HX300R", "");
    // Renaming onto an address another gateway already has is refused: the old node stays, and
    // this editor logs no "已存在IP" message.
    rig.panels->RenameHost(kIp, "10.0.0.1");
    EXPECT_NE(rig.panels->FindHostNode(kIp), nullptr);
    EXPECT_FALSE(rig.log.Contains("已存在IP:10.0.0.1"));
    rig.panels->RenameHost(kIp, "10.0.0.200");
    EXPECT_EQ(rig.TreeText(catPanels), "10.0.0.1 - (HX300R)\n"
                                       "10.0.0.200 - (HX300R)\n"
                                       "  设备4 - (四键面板)\n"
                                       "  设备5 - (四键总关面板)\n");
    rig.panels->RenameHost("10.0.0.200", kIp);

    // DropDevice receives nodes of the device tree, not of the editor's own tree; each editor
    // removes its matching entry.
    TTreeNode* devHost = rig.dev->FindHostNode(kIp);
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 4));
    // Dropping the shown panel also clears the current node and the held keys.
    for (TKeyGridEditor* e : rig.Editors())
        e->DropDevice(rig.dev->FindDeviceNode(devHost, 4));
    EXPECT_EQ(rig.panels->FindPanelNode(kIp, 4), nullptr);
    EXPECT_EQ(rig.panels->CurrentNode(), nullptr);
    EXPECT_FALSE(rig.panels->HoldsKeys());
    EXPECT_NE(rig.panels->FindPanelNode(kIp, 5), nullptr);
    // The gateway itself stays in every tree, the virtual tree included.
    EXPECT_NE(rig.virt->FindHostNode(kIp), nullptr);

    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 5));
    for (TKeyGridEditor* e : rig.Editors())
        e->DropDevice(devHost);
    for (TKeyGridEditor* e : rig.Editors())
        EXPECT_EQ(e->FindHostNode(kIp), nullptr);
    EXPECT_EQ(rig.panels->CurrentNode(), nullptr);
    EXPECT_NE(rig.panels->FindHostNode("10.0.0.1"), nullptr);
    // A null node is ignored.
    rig.panels->DropDevice(nullptr);
}

TEST(PanelEditor, SectionRoundTrip) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    rig.dev->AddDevice("10.0.0.1", 5, "", "KP05");
    TPanelNodeData* p = rig.Panel(*rig.panels, kIp, 4);
    // Edits the saved XML must carry: a scene binding with a name, a missing display type, a group
    // other than the default, and the gateway's infor text.
    p->panels[1].exeObj = rig.ws.defs.FindType("t04_scene");
    p->panels[1].idAddr = "3";
    p->panels[1].exeMode = "调用";
    p->panels[1].name = "晚安";
    p->panels[2].dispObj = nullptr;
    p->panels[3].group = 7;
    rig.panels->FindHostNode(kIp)->DataAs<TPanelHostNodeData>()->infor = "一楼";

    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("panel");
    rig.panels->SaveSection(section);
    pugi::xml_node host = section.child("host");
    EXPECT_EQ(std::string(host.child("ip").text().get()), "10.0.0.1");
    pugi::xml_node data = section.last_child().child("list").child("data");
    EXPECT_EQ(std::string(data.child("id").text().get()), "4");
    EXPECT_EQ(std::string(data.child("dev").text().get()), "KP04");
    // Each key's children are written in a fixed order, with types given by their catalogue key.
    pugi::xml_node second = data.child("panels").first_child().next_sibling();
    std::string names;
    for (pugi::xml_node c : second.children())
        names += std::string(c.name()) + "=" + c.text().get() + ";";
    EXPECT_EQ(names, "key=2;group=1;exeObj=t04_scene;idAddr=3;name=晚安;exeMode=调用;"
                     "dispObj=t01_switch;dispAddr=1,1;dispMode=无;");
    // A key without a display type is written as "nil".
    EXPECT_EQ(std::string(data.child("panels")
                              .child("panel")
                              .next_sibling()
                              .next_sibling()
                              .child("dispObj")
                              .text()
                              .get()),
              "nil");

    // A rig with no devices builds its trees from the section alone.
    TKeyRig other;
    std::string error;
    ASSERT_TRUE(other.panels->ValidateSection(section, error));
    other.panels->LoadSection(section);
    EXPECT_EQ(other.TreeText(catPanels), rig.TreeText(catPanels));
    TPanelNodeData* q = other.Panel(*other.panels, kIp, 4);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(TKeyRig::Keys(*q), "1,2,3,4");
    EXPECT_EQ(q->panels[1].exeObj, other.ws.defs.FindType("t04_scene"));
    EXPECT_EQ(q->panels[1].name, "晚安");
    EXPECT_EQ(q->panels[3].group, 7);
    // "nil" reads back as null, not as a default type.
    EXPECT_EQ(q->panels[2].dispObj, nullptr);
    EXPECT_EQ(other.panels->FindHostNode(kIp)->DataAs<TPanelHostNodeData>()->infor, "一楼");
    pugi::xml_document again;
    pugi::xml_node s2 = again.append_child("panel");
    other.panels->SaveSection(s2);
    std::ostringstream a, b;
    section.print(a);
    s2.print(b);
    // Saving what was loaded gives the same text, so a load followed by a save loses nothing.
    EXPECT_EQ(a.str(), b.str());
    // Shown, a key without display type gets the first catalogue type.
    other.panels->ShowNode(other.panels->FindPanelNode(kIp, 4));
    EXPECT_EQ(other.Grid(catPanels).Cell(kcDispObj, 3), "开关");
}

TEST(PanelEditor, LoadingUnknownModelsAndReselecting) {
    TKeyRig rig;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<panel>
      <host><ip>10.0.0.9</ip><dev>NOPE</dev><infor/><list>
        <data><id>3</id><dev>ALSO</dev><panels>
          <panel><key>2</key><group>x</group><exeObj>t01_switch</exeObj><idAddr>1,2</idAddr>
            <name/><exeMode>开</exeMode><dispObj>gone</dispObj><dispAddr/><dispMode>无</dispMode></panel>
        </panels></data></list></host></panel>)"));
    // Unknown model keys still load: both nodes show "未识别设备", and the panel has no model.
    rig.panels->LoadSection(doc.child("panel"));
    EXPECT_EQ(rig.TreeText(catPanels), "10.0.0.9 - (未识别设备)\n  设备3 - (未识别设备)\n");
    TTreeNode* node = rig.panels->FindPanelNode("10.0.0.9", 3);
    TPanelNodeData* p = node->DataAs<TPanelNodeData>();
    EXPECT_EQ(p->dev, nullptr);
    // A group that is not a number reads as 0, and an unknown display type reads as null.
    EXPECT_EQ(p->panels[0].group, 0);
    EXPECT_EQ(p->panels[0].dispObj, nullptr);
    // The model keys read come back out unchanged.
    pugi::xml_document out;
    pugi::xml_node s = out.append_child("panel");
    rig.panels->SaveSection(s);
    // The raw model keys are written back exactly as read.
    EXPECT_EQ(std::string(s.child("host").child("dev").text().get()), "NOPE");
    EXPECT_EQ(std::string(s.child("host").child("list").child("data").child("dev").text().get()),
              "ALSO");

    // The selected panel is shown again after a reload; a vanished one leaves nothing.
    rig.Tree(catPanels).Select(node);
    rig.panels->ShowNode(node);
    rig.panels->LoadSection(doc.child("panel"));
    ASSERT_NE(rig.panels->CurrentNode(), nullptr);
    EXPECT_EQ(rig.panels->CurrentBlock()->id, 3);
    EXPECT_EQ(rig.Grid(catPanels).Cell(kcKey, 1), "2");
    // Gone from a gateway that is still there: nothing stays selected, not the gateway.
    pugi::xml_document moved;
    ASSERT_TRUE(moved.load_string("<panel><host><ip>10.0.0.9</ip><list><data><id>4</id>"
                                  "</data></list></host></panel>"));
    rig.panels->LoadSection(moved.child("panel"));
    EXPECT_NE(rig.panels->FindHostNode("10.0.0.9"), nullptr);
    EXPECT_EQ(rig.Tree(catPanels).Selected(), nullptr);
    EXPECT_EQ(rig.panels->CurrentNode(), nullptr);
    pugi::xml_document empty;
    // An empty section empties the tree.
    rig.panels->LoadSection(empty.append_child("panel"));
    EXPECT_EQ(rig.Tree(catPanels).Count(), 0u);
    EXPECT_EQ(rig.panels->CurrentNode(), nullptr);

    // Assigning to the text edits the loaded document in place, making the ID non-numeric.
    doc.child("panel").child("host").child("list").child("data").child("id").text() = "3x";
    std::string error;
    // ValidateSection fails and puts its message in error.
    EXPECT_FALSE(rig.panels->ValidateSection(doc.child("panel"), error));
    EXPECT_EQ(error, "'3x' 不是有效的整数值");
}

TEST(PanelEditor, ActionJobsNeedSomethingToSend) {
    TKeyRig rig;
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    // With nothing shown there are no keys to act on.
    EXPECT_FALSE(rig.panels->ActionJob(TGridAction::SetBindings));
    rig.panels->ShowNode(rig.panels->FindPanelNode(kIp, 4));
    // Nothing bound: nothing to set, but every key can be cleared.
    EXPECT_FALSE(rig.panels->ActionJob(TGridAction::SetBindings));
    EXPECT_TRUE(rig.panels->ActionJob(TGridAction::ClearBindings));
    EXPECT_FALSE(rig.panels->ActionJob(TGridAction::Load)); // not a key action
    rig.Panel(*rig.panels, kIp, 4)->panels[0].exeMode = "开";
    // One key with a mode other than "无" is enough to enable SetBindings.
    EXPECT_TRUE(rig.panels->ActionJob(TGridAction::SetBindings));
}
