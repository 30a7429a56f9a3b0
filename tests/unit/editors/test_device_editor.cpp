/*
 * Exercises the device editor through a TProjectRig that holds the tree, grid, log and workspace;
 * hosts and devices are added by address and ID and then looked up the same way. ShowNode sets the
 * current record that SaveGrid writes into, so the tests check grid cells, log lines and captions
 * after each step. Dialog tests set fields directly or through AnswerDevDialog and then call
 * Validate or the new and edit commands. Section tests round-trip the XML with pugixml, and
 * compile tests read back the GBK name file written for one gateway.
 */
#include "common/gbk.hpp"
#include "test_project_support.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace vesk;
using namespace vesk::testing;

namespace {

// The device record attached to a node, or null for a null node.
TDevNodeData* Rec(TTreeNode* n) {
    return n ? n->DataAs<TDevNodeData>() : nullptr;
}

std::vector<std::string> GridRow(TGridModel& g, int row) {
    return g.RowCells(row);
}

} // namespace

// Hosts sort by numeric address, so the one ending in 3 comes before the one ending in 20, which
// text order would reverse; known devices follow in ID order, and the device with an unknown model
// comes after them and gets a log line.
TEST(DeviceEditor, LabelsImagesAndTreeOrder) {
    TProjectRig rig;
    rig.dev->AddHost("192.168.1.20", "HX300R", "");
    rig.dev->AddHost("192.168.1.3", "NOPE", "");
    rig.dev->AddDevice("192.168.1.20", 9, "", "RL4");
    rig.dev->AddDevice("192.168.1.20", 2, "", "DM2");
    rig.dev->AddDevice("192.168.1.20", 5, "", "XYZ");
    EXPECT_EQ(rig.TreeText(), "192.168.1.3 - (未识别设备)\n"
                              "192.168.1.20 - (HX300R)\n"
                              "  设备2 - (两路调光)\n"
                              "  设备9 - (四路继电器)\n"
                              "  设备5 - (无效型号XYZ)\n");
    EXPECT_TRUE(rig.log.Contains("未识别设备:设备5 - (无效型号XYZ)"));
    TTreeNode* host = rig.dev->FindHostNode("192.168.1.20");
    TTreeNode* d9 = rig.dev->FindDeviceNode(host, 9);
    // Showing a device sets images as SetTreeImages does: host 1, the shown device 3, other
    // devices 2.
    rig.dev->ShowNode(d9);
    EXPECT_EQ(host->ImageIndex(), 1);
    EXPECT_EQ(d9->ImageIndex(), 3);
    EXPECT_EQ(rig.dev->FindDeviceNode(host, 2)->ImageIndex(), 2);
    // The device with an unknown model has no record, so it is not found by ID.
    EXPECT_EQ(rig.dev->FindDeviceNode(host, 5), nullptr);
    EXPECT_EQ(rig.dev->FindDeviceNode(nullptr, 9), nullptr);
    TStrings hosts;
    rig.dev->ListHosts(hosts);
    EXPECT_EQ(hosts, (TStrings{"192.168.1.3", "192.168.1.20"}));
}

TEST(DeviceEditor, AddingToAMissingHostCreatesItAndDuplicatesAreIgnored) {
    TProjectRig rig;
    // A device for an unknown address creates its host with the default gateway model and empty
    // notes.
    rig.dev->AddDevice("10.0.0.1", 3, "灯", "RL4");
    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    ASSERT_NE(host, nullptr);
    auto* h = host->DataAs<TDevHostNodeData>();
    EXPECT_EQ(h->ModelKey(), "HX300R");
    EXPECT_EQ(h->infor, "");
    // The same address again returns that host unchanged.
    EXPECT_EQ(rig.dev->AddHost("10.0.0.1", "RL4", "other"), host);
    EXPECT_EQ(h->infor, "");
    // A second device with ID 3 and one with a negative ID are both ignored, leaving one child
    // that keeps its first notes and the model's four ports numbered 1 to 4.
    rig.dev->AddDevice("10.0.0.1", 3, "dup", "DM2");
    rig.dev->AddDevice("10.0.0.1", -1, "", "DM2");
    ASSERT_EQ(host->Count(), 1u);
    TDevNodeData* d = Rec(host->Child(0));
    EXPECT_EQ(d->info.notes, "灯");
    ASSERT_EQ(d->ports.size(), 4u);
    EXPECT_EQ(d->ports[3].port, 4);
    EXPECT_EQ(d->ports[3].type->name, "开关");
}

TEST(DeviceEditor, ShowNodeFillsTheGridAndTheLog) {
    TProjectRig rig;
    rig.dev->AddHost("10.0.0.1", "HX300R", "");
    rig.dev->AddDevice("10.0.0.1", 4, "", "DM2");
    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    TTreeNode* dev = rig.dev->FindDeviceNode(host, 4);
    Rec(dev)->ports[0].name1 = "客厅";

    // A host writes its name and notes to the log, with a fixed placeholder for empty notes,
    // clears the current record and sets the workspace caption.
    rig.dev->ShowNode(host);
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"设备名称:网关", "备注:无"}));
    EXPECT_EQ(rig.dev->currentNode, nullptr);
    EXPECT_EQ(rig.ws.Caption(), "设备编辑");

    Rec(dev)->info.notes = "走廊";
    rig.dev->ShowNode(dev);
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"设备名称:DM2 两路调光", "备注:走廊"}));
    EXPECT_EQ(rig.dev->currentNode, Rec(dev));
    // The grid has one header row plus one row per port, so the two-port DM2 gives 3 rows; the
    // columns are port, type, four names and an action cell.
    EXPECT_EQ(rig.Grid().RowCount(), 3);
    EXPECT_EQ(GridRow(rig.Grid(), 1),
              (std::vector<std::string>{"1", "调光", "客厅", "", "", "", "操作"}));
    // A port whose type the catalogue lacks shows an empty type.
    EXPECT_EQ(GridRow(rig.Grid(), 2), (std::vector<std::string>{"2", "", "", "", "", "", "操作"}));

    // With nothing shown the grid keeps a header and one blank row.
    rig.dev->ShowNode(nullptr);
    EXPECT_EQ(rig.Grid().RowCount(), 2);
    EXPECT_EQ(rig.Grid().Cell(0, 1), "");
}

TEST(DeviceEditor, ADeviceWithoutRecordEmptiesTheGrid) {
    TProjectRig rig;
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.dev->AddDevice("10.0.0.1", 2, "", "XYZ");
    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    rig.dev->ShowNode(rig.dev->FindDeviceNode(host, 1));
    ASSERT_EQ(rig.Grid().RowCount(), 5);
    // A device with no record clears the current record, so SaveGrid afterwards has nowhere to
    // write.
    rig.dev->ShowNode(host->Child(1));
    EXPECT_TRUE(rig.log.Contains("无设备信息！"));
    EXPECT_EQ(rig.dev->currentNode, nullptr);
    EXPECT_EQ(rig.Grid().RowCount(), 2);
    EXPECT_EQ(rig.Grid().Cell(0, 1), "");
    // An edit typed now lands nowhere; device 1 keeps its names.
    rig.Grid().SetCell(2, 1, "x");
    rig.dev->SaveGrid();
    EXPECT_EQ(Rec(rig.dev->FindDeviceNode(host, 1))->ports[0].name1, "");
}

TEST(DeviceEditor, SaveGridTakesTheNameColumnsOnly) {
    TProjectRig rig;
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    TTreeNode* dev = rig.dev->FindDeviceNode(rig.dev->FindHostNode("10.0.0.1"), 1);
    rig.dev->ShowNode(dev);
    TGridModel& g = rig.Grid();
    // Row 3 maps to ports[2]; only columns 2 to 5 are copied, so the typed type is ignored and the
    // port keeps its own.
    g.SetRowCells(3, {"3", "调光", "a", "b", "c", "d", "x"});
    g.SetCell(0, 4, ""); // a row without port number is skipped
    g.SetCell(2, 4, "lost");
    rig.dev->SaveGrid();
    const auto& ports = Rec(dev)->ports;
    EXPECT_EQ(ports[2].name1, "a");
    EXPECT_EQ(ports[2].name4, "d");
    EXPECT_EQ(ports[2].type->name, "开关");
    // Row 4 lost its port number, so its typed name never reaches ports[3].
    EXPECT_EQ(ports[3].name1, "");

    // Only the name columns 2 to 5 of data rows 1 to 4 are editable; the header, row 5 past the
    // four ports, the number, type and action columns, and a negative column are not.
    const struct {
        int col, row;
        bool editable;
    } cells[] = {{0, 1, false}, {1, 1, false}, {2, 1, true},  {5, 4, true},
                 {6, 1, false}, {3, 0, false}, {3, 5, false}, {-1, 1, false}};
    for (const auto& c : cells)
        EXPECT_EQ(rig.dev->CanEditCell(c.col, c.row), c.editable) << c.col << "," << c.row;
}

TEST(DeviceEditor, ModelChangeKeepsNamesOfSharedPortNumbers) {
    TProjectRig rig;
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    TTreeNode* dev = rig.dev->FindDeviceNode(host, 1);
    Rec(dev)->ports[0].name1 = "keep";

    // The arguments are address, old ID, notes, model and new ID; keeping the model while changing
    // the ID only renames the node and updates the notes.
    rig.dev->ChangeDevice("10.0.0.1", 1, "n", "RL4", 7);
    EXPECT_EQ(dev->Caption(), "设备7 - (四路继电器)");
    EXPECT_EQ(Rec(dev)->ports[0].name1, "keep");
    EXPECT_EQ(Rec(dev)->info.notes, "n");

    // Another model: its own ports, with the names of the port numbers it also has.
    Rec(dev)->ports[0].name4 = "four";
    Rec(dev)->ports[2].name3 = "gone";
    // The ports are rebuilt from DM2 and names are copied by port number: port 1 keeps both its
    // names, while port 3's names are dropped because DM2 has only two ports.
    rig.dev->ChangeDevice("10.0.0.1", 7, "n", "DM2", 7);
    ASSERT_EQ(Rec(dev)->ports.size(), 2u);
    EXPECT_EQ(Rec(dev)->ports[0].name1, "keep");
    EXPECT_EQ(Rec(dev)->ports[0].name4, "four");
    EXPECT_EQ(Rec(dev)->ports[1].name3, "");
    EXPECT_EQ(Rec(dev)->ports[0].type->name, "调光");
    // The catalogue has no type for DM2's second port.
    EXPECT_EQ(Rec(dev)->ports[1].type, nullptr);

    // An unknown model leaves the device with no ports.
    rig.dev->ChangeDevice("10.0.0.1", 7, "n", "GONE", 7);
    EXPECT_EQ(dev->Caption(), "设备7 - (无效型号GONE)");
    EXPECT_TRUE(Rec(dev)->ports.empty());

    rig.dev->AddDevice("10.0.0.1", 8, "", "RL4");
    // Renumbering to ID 8, already in use, is refused with a log line and keeps ID 7.
    rig.dev->ChangeDevice("10.0.0.1", 7, "", "RL4", 8);
    EXPECT_TRUE(rig.log.Contains("已存在主机ID8"));
    EXPECT_EQ(Rec(dev)->info.id, 7);

    rig.dev->AddHost("10.0.0.2", "HX300R", "");
    // Moving to an address another host uses is refused the same way.
    rig.dev->ChangeHost("10.0.0.1", "10.0.0.2", "x", "HX300R");
    EXPECT_TRUE(rig.log.Contains("已存在主机IP10.0.0.2"));
    EXPECT_EQ(host->DataAs<TDevHostNodeData>()->ip, "10.0.0.1");
    // A free address renames the host, and the roots are re-sorted numerically, so it now follows
    // the other host.
    rig.dev->ChangeHost("10.0.0.1", "10.0.0.9", "note", "NOPE");
    EXPECT_EQ(host->Caption(), "10.0.0.9 - (未识别设备)");
    EXPECT_EQ(rig.Tree().Root(1), host); // re-sorted after 10.0.0.2
}

TEST(DeviceEditor, QueriesOfOtherEditors) {
    TProjectRig rig;
    rig.dev->AddDevice("10.0.0.1", 2, "", "DM2");
    TTreeNode* dev = rig.dev->FindDeviceNode(rig.dev->FindHostNode("10.0.0.1"), 2);
    auto& p = Rec(dev)->ports[0];
    p.name1 = " 客厅 ";
    p.name3 = "吊灯";
    const struct {
        int id, pos;
        const char* type;
    } types[] = {{2, 1, "调光"}, {2, 2, ""}, {2, 3, ""}, {2, 0, ""}, {3, 1, ""}};
    for (const auto& t : types)
        EXPECT_EQ(rig.dev->PortTypeName("10.0.0.1", t.id, t.pos), t.type);
    EXPECT_EQ(rig.dev->PortTypeName("10.0.0.9", 2, 1), "");
    // PortNotes trims each name and joins the non-empty ones with one space.
    EXPECT_EQ(rig.dev->PortNotes("10.0.0.1", 2, 1), "客厅 吊灯");
    EXPECT_EQ(rig.dev->PortNotes("10.0.0.1", 2, 9), "");

    TDevPortData q;
    q.name1 = "a  ";
    q.name2 = "b";
    q.name4 = "d";
    // JoinedNotes joins non-empty names with one space but does not trim: "a  " + " " + "b" + " "
    // + "d" leaves three spaces after a, and the empty name3 is skipped.
    EXPECT_EQ(JoinedNotes(q), "a   b d");

    TDevInfor same = Rec(dev)->info;
    // A matching info finds its node; changing only the model makes it match nothing.
    EXPECT_EQ(FindDeviceChild(same, dev->Parent()), dev);
    same.dev = rig.ws.defs.FindDevice("RL4");
    EXPECT_EQ(FindDeviceChild(same, dev->Parent()), nullptr);
}

TEST(DeviceEditorDialog, ValidateAndItsThreeMessages) {
    TProjectRig rig;
    rig.dev->AddHost("10.0.0.1", "HX300R", "");
    rig.dev->AddHost("10.0.0.2", "HX300R", "");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4");
    TfmDevName& dlg = rig.dev->Dialog();
    TTreeNode* h1 = rig.dev->FindHostNode("10.0.0.1");

    // New gateway: model list fixed to HX300R, address defaulted.
    dlg.onShowModal = [] { return false; };
    // The modal hook returns false, so the call fails, but the fields it filled stay readable.
    EXPECT_FALSE(dlg.OpenForNew(nullptr));
    EXPECT_EQ(dlg.EtDispSerialText(), "HX300R");
    EXPECT_FALSE(dlg.etDispSerialEnabled);
    EXPECT_EQ(dlg.gatewayAddress, "192.168.1.100");
    EXPECT_EQ(dlg.label1, "网关  ");
    EXPECT_FALSE(dlg.label4Visible);

    const struct {
        const char* text;
        bool ok;
        const char* stored;
    } adds[] = {{" 10.0.0.7 ", true, "10.0.0.7"},  {"1..2.3.4", true, "1.2.3.4"},
                {"010.000.0.1", true, "10.0.0.1"}, {"10.0.0", false, ""},
                {"10.0.0.256", false, ""},         {"", false, ""}};
    // Validate stores an accepted address in canonical form; a refused one logs the input-error
    // message.
    for (const auto& a : adds) {
        rig.log.Clear();
        dlg.gatewayAddress = a.text;
        EXPECT_EQ(dlg.Validate(), a.ok) << a.text;
        if (a.ok) {
            EXPECT_EQ(dlg.gatewayAddress, a.stored);
        } else {
            EXPECT_TRUE(rig.log.Contains("参数输入有误请重新输入！"));
        }
    }

    // Editing a gateway: its own address passes, another's does not.
    EXPECT_FALSE(dlg.OpenForEdit(h1));
    EXPECT_EQ(dlg.gatewayAddress, "10.0.0.1");
    // The gateway's own address passes, while another host's address is refused.
    EXPECT_TRUE(dlg.Validate());
    dlg.gatewayAddress = "10.0.0.2";
    rig.log.Clear();
    EXPECT_FALSE(dlg.Validate());
    EXPECT_TRUE(rig.log.Contains("参数输入IP存在请重新输入！"));

    // Editing a device: another device's ID is refused.
    EXPECT_FALSE(dlg.OpenForEdit(rig.dev->FindDeviceNode(h1, 1)));
    EXPECT_EQ(dlg.label4, "网关:  10.0.0.1   ");
    EXPECT_EQ(dlg.label1, "设备  ");
    EXPECT_EQ(dlg.EtDispSerialText(), "四路继电器");
    EXPECT_TRUE(dlg.Validate());
    // Index 2 selects ID 2, already used by a sibling, as the message below shows.
    dlg.cbDevIdIndex = 2;
    rig.log.Clear();
    EXPECT_FALSE(dlg.Validate());
    EXPECT_TRUE(rig.log.Contains("参数输入ID存在请重新输入！"));
    // The refusal names the device in the way, in the log and for the dialog.
    const std::string taken = "网关10.0.0.1上已有设备ID 2（" +
                              rig.dev->FindDeviceNode(h1, 2)->Caption() + "），请选择其他ID";
    EXPECT_EQ(dlg.error, taken);
    EXPECT_TRUE(rig.log.Contains(taken));
    dlg.cbDevIdIndex = 3;
    // A free ID passes and clears the earlier error text.
    EXPECT_TRUE(dlg.Validate());
    EXPECT_EQ(dlg.error, "");

    // A new device with a taken ID is refused the same way instead of vanishing.
    EXPECT_FALSE(dlg.OpenForNew(h1));
    dlg.cbDevIdIndex = 2;
    EXPECT_FALSE(dlg.Validate());
    EXPECT_EQ(dlg.error, taken);
    dlg.cbDevIdIndex = 9;
    EXPECT_TRUE(dlg.Validate());

    // With no model selected Validate refuses with the input-error message.
    dlg.etDispSerialIndex = -1;
    rig.log.Clear();
    EXPECT_FALSE(dlg.Validate());
    EXPECT_TRUE(rig.log.Contains("参数输入有误请重新输入！"));
}

TEST(DeviceEditorDialog, NewAndEditThroughTheDialog) {
    TProjectRig rig;
    TfmDevName& dlg = rig.dev->Dialog();
    // The callback's field values become the dialog's answer; the spaced, double-dotted address is
    // stored in canonical form.
    AnswerDevDialog(dlg, [](TfmDevName& d) {
        d.gatewayAddress = " 192.168.1..5";
        d.mMemo = "一楼";
    });
    rig.dev->NewItem(nullptr);
    TTreeNode* host = rig.dev->FindHostNode("192.168.1.5");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->DataAs<TDevHostNodeData>()->infor, "一楼");

    AnswerDevDialog(dlg, [](TfmDevName& d) {
        d.cbDevIdIndex = 12;
        d.SelectModelText("四路继电器");
        d.mMemo = "";
    });
    rig.dev->NewItem(host);
    TTreeNode* dev = rig.dev->FindDeviceNode(host, 12);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Caption(), "设备12 - (四路继电器)");

    // Editing the gateway's address renames it.
    AnswerDevDialog(dlg, [](TfmDevName& d) { d.gatewayAddress = "192.168.1.6"; });
    rig.dev->EditItem(host);
    EXPECT_EQ(host->Caption(), "192.168.1.6 - (HX300R)");
    // Editing the device to another model rebuilds its ports.
    AnswerDevDialog(dlg, [](TfmDevName& d) { d.SelectModelText("两路调光"); });
    rig.dev->EditItem(dev);
    EXPECT_EQ(dev->Caption(), "设备12 - (两路调光)");
    // Two ports plus the header row show that the grid was refilled for the new model.
    EXPECT_EQ(rig.Grid().RowCount(), 3);
    // A refused input changes nothing.
    AnswerDevDialog(dlg, [](TfmDevName& d) { d.gatewayAddress = "nonsense"; });
    rig.dev->EditItem(host);
    EXPECT_EQ(host->Caption(), "192.168.1.6 - (HX300R)");
}

TEST(DeviceEditorSection, WritesReadsAndKeepsTheSelection) {
    TProjectRig rig;
    rig.dev->AddHost("10.0.0.1", "HX300R", "主楼");
    rig.dev->AddDevice("10.0.0.1", 2, "灯", "DM2");
    rig.dev->AddDevice("10.0.0.1", 3, "", "RL4");
    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    Rec(rig.dev->FindDeviceNode(host, 2))->ports[0].name2 = "N2";

    pugi::xml_document doc;
    pugi::xml_node sec = doc.append_child("devName");
    // SaveSection writes each host's notes, then each device's ID, notes and ports with the
    // catalogue's type key.
    rig.dev->SaveSection(sec);
    pugi::xml_node d2 = sec.child("host").child("list").child("device");
    EXPECT_STREQ(sec.child("host").child("infor").text().get(), "主楼");
    EXPECT_STREQ(d2.child("id").text().get(), "2");
    EXPECT_STREQ(d2.child("node").text().get(), "灯");
    EXPECT_STREQ(d2.child("ports").first_child().child("type").text().get(), "dim");
    EXPECT_STREQ(d2.child("ports").first_child().child("name2").text().get(), "N2");
    // The port whose type the catalogue lacks is written as "nil".
    EXPECT_STREQ(d2.child("ports").last_child().child("type").text().get(), "nil");

    // Select device 3, then load a section where it moved to the front and
    // another device was added: the same device stays selected.
    rig.Tree().Select(rig.dev->FindDeviceNode(host, 3));
    // ShowNode makes device 3 the current record before the reload.
    rig.dev->ShowNode(rig.Tree().Selected());
    pugi::xml_document other;
    other.load_string("<devName><host><ip>10.0.0.1</ip><dev>HX300R</dev><list>"
                      "<device><id>1</id><dev>UNKNOWN</dev><ports><port><port>x</port>"
                      "<type>nil</type><name1>a</name1></port></ports></device>"
                      "<device><id>3</id><dev>RL4</dev><ports><port><port>1</port>"
                      "<type>sw</type></port></ports></device>"
                      "</list></host><host><ip>10.0.0.5</ip><dev>ZZZ</dev></host></devName>");
    // The selection is matched by host and device ID, not by position, so device 3 stays selected
    // though it is now second.
    rig.dev->LoadSection(other.child("devName"));
    EXPECT_EQ(rig.TreeText(), "10.0.0.1 - (HX300R)\n"
                              "  设备1 - (未识别设备)\n"
                              "  设备3 - (四路继电器)\n"
                              "10.0.0.5 - (未识别设备)\n");
    TTreeNode* sel = rig.Tree().Selected();
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(Rec(sel)->info.id, 3);
    EXPECT_EQ(rig.dev->currentNode, Rec(sel));
    // Ports read from the file replace the defaults completely.
    EXPECT_EQ(Rec(sel)->ports.size(), 1u);
    EXPECT_EQ(rig.Grid().RowCount(), 2);
    TTreeNode* d1 = rig.dev->FindDeviceNode(rig.dev->FindHostNode("10.0.0.1"), 1);
    // The non-numeric port text "x" loads as port 0.
    EXPECT_EQ(Rec(d1)->ports[0].port, 0);
    // Unknown model keys survive a save.
    pugi::xml_document again;
    pugi::xml_node sec2 = again.append_child("devName");
    rig.dev->SaveSection(sec2);
    // Model keys are written back as loaded, even those the catalogue lacks.
    EXPECT_STREQ(sec2.last_child().child("dev").text().get(), "ZZZ");
    EXPECT_STREQ(sec2.first_child().child("list").first_child().child("dev").text().get(),
                 "UNKNOWN");

    // Selection gone from the new contents: host alone, then nothing.
    pugi::xml_document only;
    only.load_string("<devName><host><ip>10.0.0.1</ip><dev>HX300R</dev></host></devName>");
    rig.dev->LoadSection(only.child("devName"));
    // With device 3 gone the selection falls back to its host, with no current record; an empty
    // section leaves an empty tree and no selection.
    EXPECT_EQ(rig.Tree().Selected(), rig.dev->FindHostNode("10.0.0.1"));
    EXPECT_EQ(rig.dev->currentNode, nullptr);
    pugi::xml_document empty;
    rig.dev->LoadSection(empty.append_child("devName"));
    EXPECT_EQ(rig.Tree().Count(), 0u);
    EXPECT_EQ(rig.Tree().Selected(), nullptr);
}

TEST(DeviceEditorSection, ANonNumericOrOutOfRangeIdIsRefused) {
    TProjectRig rig;
    // IDs are trimmed and must be integers from 0 to 65535; -3 and 65536 get the range message,
    // while the empty, partly numeric and eleven-digit texts get the not-an-integer message.
    const struct {
        const char* id;
        bool ok;
    } ids[] = {{"12", true},  {" 7 ", true}, {"65535", true},  {"", false},
               {"1x", false}, {"-3", false}, {"65536", false}, {"99999999999", false}};
    for (const auto& c : ids) {
        pugi::xml_document doc;
        std::string xml = std::string("<devName><host><ip>1.2.3.4</ip><list><device><id>") + c.id +
                          "</id></device></list></host></devName>";
        doc.load_string(xml.c_str());
        std::string error;
        EXPECT_EQ(rig.dev->ValidateSection(doc.child("devName"), error), c.ok) << c.id;
        if (!c.ok) {
            const bool number = std::string(c.id) == "-3" || std::string(c.id) == "65536";
            EXPECT_EQ(error, number ? "设备编号超出范围(0-65535):" + std::string(c.id)
                                    : NotIntegerText(c.id));
        }
    }
}

TEST(DeviceEditorCompile, NameFileLines) {
    TProjectRig rig;
    // Device 300 with port 12 shows how a line key is built: after the fixed prefix come the
    // device as four hex digits (300 = 012C) and the port as two (12 = 0C).
    rig.dev->AddDevice("10.0.0.1", 300, "", "RL4");
    rig.dev->AddDevice("10.0.0.1", 10, "", "DM2");
    rig.dev->AddDevice("10.0.0.1", 11, "", "XYZ"); // no record: no lines
    rig.dev->AddDevice("10.0.0.2", 1, "", "DM2");
    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    auto& big = Rec(rig.dev->FindDeviceNode(host, 300))->ports;
    big[3].port = 12;
    big[3].name1 = "客厅,东";
    big[3].name2 = "a\r\nb";
    Rec(rig.dev->FindDeviceNode(host, 10))->ports[0].name1 = "A";

    TCompileContext ctx;
    ctx.projectDir = rig.dir;
    ctx.hostDir = rig.Path("objs/10.0.0.1");
    pugi::xml_node none;
    rig.dev->CompileHost("10.0.0.1", none, ctx);
    auto bytes = ReadFileBytes(rig.Path("objs/10.0.0.1/name.cvs"));
    ASSERT_TRUE(bytes);
    // Devices appear in ID order and ports in order; each line holds four names with commas, CR
    // and LF turned into spaces, so "a\r\nb" becomes "a  b". Device 11 has no record, and the
    // other gateway's device is not part of this compile.
    EXPECT_EQ(GbkToUtf8(*bytes), "FE000A01,A,,,\r\n"
                                 "FE000A02,,,,\r\n"
                                 "FE0012C01,,,,\r\n"
                                 "FE0012C02,,,,\r\n"
                                 "FE0012C03,,,,\r\n"
                                 "FE0012C0C,客厅 东,a  b,,\r\n");
    // The file is GBK encoded, so the raw bytes contain the GBK form of the name.
    EXPECT_NE(bytes->find(Utf8ToGbk("客厅")), std::string::npos);

    EXPECT_FALSE(ctx.failedLine);

    // An address without gateway writes nothing.
    ctx.hostDir = rig.Path("objs/10.9.9.9");
    // An address with no gateway creates no directory.
    rig.dev->CompileHost("10.9.9.9", none, ctx);
    EXPECT_FALSE(DirectoryExists(ctx.hostDir));
}

TEST(DeviceEditorCompile, AnUnwritableNameFileMarksTheCompileFailed) {
    TProjectRig rig;
    rig.dev->AddDevice("10.0.0.1", 10, "", "DM2");
    TCompileContext ctx;
    ctx.projectDir = rig.dir;
    ctx.hostDir = rig.Path("objs/10.0.0.1");
    // A directory where the file should go: the write fails.
    ASSERT_TRUE(EnsureDir(rig.Path("objs")));
    ASSERT_TRUE(EnsureDir(ctx.hostDir));
    // A directory at the file's path makes the write fail.
    ASSERT_TRUE(EnsureDir(rig.Path("objs/10.0.0.1/name.cvs")));
    TCapturingLog log;
    TLogScope scope(&log);
    pugi::xml_node none;
    rig.dev->CompileHost("10.0.0.1", none, ctx);
    EXPECT_TRUE(ctx.failedLine);
    ASSERT_FALSE(log.Lines().empty());
    // rfind from position 0 checks that the last log line starts with the write-failed prefix.
    EXPECT_EQ(log.Lines().back().rfind("写入失败:", 0), 0u);
}
