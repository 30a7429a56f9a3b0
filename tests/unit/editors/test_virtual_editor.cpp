/*
 * Exercises the virtual-key editor of a TKeyRig, both through a TMainController and directly. Keys
 * enter a gateway's block only by adding rows, and they are renumbered when one is deleted. A
 * rename onto an address already in use is refused with a log line. The XML section round-trips
 * unchanged and keeps a model name the catalogue lacks, and a set frame is built from a gateway's
 * key block. Each test builds a fresh rig, and Block reaches into the host node's data so a test
 * can check keys without going through the grid.
 */
#include "comm/vesk_protocol.hpp"
#include "editors/key_compiler.hpp"
#include "shell/main_controller.hpp"
#include "test_panel_fixture.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

using namespace vesk;
using namespace vesk::testing;

namespace {
// Address of the single gateway most tests add; the tree shows it as the start of the gateway's
// line.
const std::string kIp = "192.168.1.20";

// Returns, by reference, the key block stored in the data of the virtual tree's host node for ip,
// so changes the test makes land in the editor's own data. The result of FindHostNode is
// dereferenced directly, so the host must already exist.
TPanelNodeData& Block(TKeyRig& rig, const std::string& ip) {
    return rig.virt->FindHostNode(ip)->DataAs<TVirPanelHostNodeData>()->block;
}
} // namespace

TEST(VirtualEditor, KeysOnlyThroughAddAndRenumberedAfterDelete) {
    TKeyRig rig;
    TMainController ctl(rig.ws);
    rig.dev->AddHost(kIp, "HX300R", "");
    rig.dev->AddDevice(kIp, 4, "", "KP04");
    ctl.SwitchCategory(catVirtual);
    EXPECT_EQ(rig.ws.Caption(), "虚键编辑");
    // The virtual tree lists the gateway with its model in parentheses, and the device added just
    // above gets no line of its own.
    EXPECT_EQ(rig.TreeText(catVirtual), "192.168.1.20 - (HX300R)\n");
    TTreeNode* host = rig.virt->FindHostNode(kIp);
    TPanelNodeData& block = Block(rig, kIp);
    EXPECT_TRUE(block.panels.empty());
    EXPECT_EQ(block.id, 0);

    // Showing the host makes it the current node and logs one line describing the gateway's model.
    rig.virt->ShowNode(host);
    EXPECT_EQ(rig.virt->CurrentNode(), host);
    EXPECT_EQ(rig.log.Lines(),
              std::vector<std::string>{"设备名称:HX300R 智能网关（以太网 + 总线）"});
    // Each AddRow numbers the new key one past the last, giving 1, 2, 3. Every new key starts with
    // group 200, both addresses 1,1 and the same default text for both modes.
    for (int i = 0; i < 3; ++i)
        ctl.ClickAction(TGridAction::AddRow);
    EXPECT_EQ(TKeyRig::Keys(block), "1,2,3");
    for (const auto& k : block.panels) {
        EXPECT_EQ(k.group, 200);
        EXPECT_EQ(k.idAddr, "1,1");
        EXPECT_EQ(k.dispAddr, "1,1");
        EXPECT_EQ(k.exeMode, "无");
        EXPECT_EQ(k.dispMode, "无");
    }
    // Key 3 gets a different execution mode, and SaveGrid copies the grid into the block, so after
    // the delete the test can see which key moved.
    rig.Grid(catVirtual).SetCell(kcExeMode, 3, "开");
    rig.virt->SaveGrid();

    // Deleting key 2 of 1, 2, 3: the former key 3 becomes key 2 with its binding.
    ctl.CellClicked(catVirtual, 2, kcDelete);
    EXPECT_EQ(rig.Column(catVirtual, kcKey), "1,2");
    EXPECT_EQ(TKeyRig::Keys(block), "1,2");
    EXPECT_EQ(block.panels[1].exeMode, "开");
    // Adding after the delete gives number 3, one past the last remaining key, and not 4.
    ctl.ClickAction(TGridAction::AddRow);
    EXPECT_EQ(TKeyRig::Keys(block), "1,2,3");

    // The virtual tree has gateways only; devices leave it alone.
    rig.virt->DropDevice(rig.dev->FindDeviceNode(rig.dev->FindHostNode(kIp), 4));
    EXPECT_EQ(TKeyRig::Keys(Block(rig, kIp)), "1,2,3");
    // Dropping the gateway itself removes its node, clears the current node that pointed at it,
    // and leaves the editor holding no keys.
    rig.virt->DropDevice(rig.dev->FindHostNode(kIp));
    EXPECT_EQ(rig.virt->FindHostNode(kIp), nullptr);
    EXPECT_EQ(rig.virt->CurrentNode(), nullptr);
    EXPECT_FALSE(rig.virt->HoldsKeys());
}

TEST(VirtualEditor, RenameConflictIsLogged) {
    TKeyRig rig;
    rig.dev->AddHost(kIp, "HX300R", "");
    rig.dev->AddHost("10.0.0.1", "HX300R", "");
    // Clearing after the adds leaves only the rename's lines in the log.
    rig.log.Clear();
    // RenameHost is called on every editor of the rig, yet exactly one conflict line is logged in
    // total.
    for (TKeyGridEditor* e : rig.Editors())
        e->RenameHost(kIp, "10.0.0.1");
    EXPECT_EQ(rig.log.Lines(), std::vector<std::string>{"已存在IP:10.0.0.1"});
    EXPECT_NE(rig.virt->FindHostNode(kIp), nullptr);
    rig.virt->RenameHost(kIp, "10.0.0.2");
    // The free address is taken, and the renamed gateway is now listed after the one that was
    // added second.
    EXPECT_EQ(rig.TreeText(catVirtual), "10.0.0.1 - (HX300R)\n10.0.0.2 - (HX300R)\n");
    // Renaming to itself is no conflict.
    rig.log.Clear();
    rig.virt->RenameHost("10.0.0.2", "10.0.0.2");
    EXPECT_TRUE(rig.log.Lines().empty());
}

TEST(VirtualEditor, SectionHasNoListLevelAndRoundTrips) {
    TKeyRig rig;
    rig.dev->AddHost(kIp, "HX300R", "");
    rig.virt->ShowNode(rig.virt->FindHostNode(kIp));
    // Two AddRow calls on the shown host give keys 1 and 2.
    rig.virt->AddRow();
    rig.virt->AddRow();
    TPanelNodeData& block = Block(rig, kIp);
    // The second key gets an execution object, an address and a mode so that these fields appear
    // in the written XML.
    block.panels[1].exeObj = rig.ws.defs.FindType("t04_scene");
    block.panels[1].idAddr = "3";
    block.panels[1].exeMode = "调用";
    rig.virt->FindHostNode(kIp)->DataAs<TVirPanelHostNodeData>()->infor = "备注";

    pugi::xml_document doc;
    pugi::xml_node section = doc.append_child("virtual");
    rig.virt->SaveSection(section);
    pugi::xml_node host = section.child("host");
    std::string names;
    for (pugi::xml_node c : host.children())
        names += std::string(c.name()) + ";";
    // The host element's children come in this fixed order, with panels directly under host and no
    // list element between them.
    EXPECT_EQ(names, "ip;dev;infor;panels;");
    EXPECT_EQ(std::string(host.child("dev").text().get()), "HX300R");
    // exeObj is written as the name of the catalogue type that was looked up.
    EXPECT_EQ(std::string(
                  host.child("panels").child("panel").next_sibling().child("exeObj").text().get()),
              "t04_scene");

    // A second rig loads the section; the keys, the mode and the default group 200 come back.
    TKeyRig other;
    other.virt->LoadSection(section);
    EXPECT_EQ(other.TreeText(catVirtual), "192.168.1.20 - (HX300R)\n");
    TPanelNodeData& b2 = Block(other, kIp);
    EXPECT_EQ(TKeyRig::Keys(b2), "1,2");
    EXPECT_EQ(b2.panels[1].exeMode, "调用");
    EXPECT_EQ(b2.panels[0].group, 200);
    pugi::xml_document again;
    pugi::xml_node s2 = again.append_child("virtual");
    other.virt->SaveSection(s2);
    std::ostringstream a, b;
    section.print(a);
    s2.print(b);
    // Saving the loaded data again and printing both sections compares them as text, so any change
    // in order, defaults or formatting fails.
    EXPECT_EQ(a.str(), b.str());

    // A model the catalogue lacks shows as unknown and is written back unchanged.
    host.child("dev").text() = "NOPE";
    // Loading again replaces what the other rig held: the tree still has one line, now with a
    // placeholder for the model, and SaveSection writes back the model text that was read.
    other.virt->LoadSection(section);
    EXPECT_EQ(other.TreeText(catVirtual), "192.168.1.20 - (未识别设备)\n");
    pugi::xml_document third;
    pugi::xml_node s3 = third.append_child("virtual");
    other.virt->SaveSection(s3);
    EXPECT_EQ(std::string(s3.child("host").child("dev").text().get()), "NOPE");
}

TEST(VirtualEditor, SetFramesCarryTheGatewayKeyBlock) {
    TKeyRig rig;
    rig.dev->AddHost(kIp, "HX300R", "");
    TPanelNodeData& block = Block(rig, kIp);
    // Five keys are pushed straight into the block with NewKey, bypassing the editor, and the
    // fifth gets a scene binding.
    for (int k = 1; k <= 5; ++k)
        block.panels.push_back(NewKey(rig.ws.defs, k, 200));
    block.panels[4].exeObj = rig.ws.defs.FindType("t04_scene");
    block.panels[4].idAddr = "3";
    block.panels[4].exeMode = "调用";
    // SetFrame builds the frame for that key's grid row from the block id, the true flag and the
    // key's fields; the result is compared as spaced hex text.
    EXPECT_EQ(BytesToHex(
                  SetFrame(rig.ws.defs, block.id, TKeyGridEditor::RowOfKey(block.panels[4]), true)),
              "FE 0E 10 FE 0A 01 0E 0E FE 00 05 FE 10 00 03 01 00 00 00 00 00 CA");
    rig.virt->ShowNode(rig.virt->FindHostNode(kIp));
    // With the host shown, both bulk binding actions return a job that tests true.
    EXPECT_TRUE(rig.virt->ActionJob(TGridAction::SetBindings));
    EXPECT_TRUE(rig.virt->ActionJob(TGridAction::ClearBindings));
}
