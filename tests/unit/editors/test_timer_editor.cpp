#include "test_scene_editors.hpp"

#include <pugixml.hpp>

using namespace vesk;
using namespace vesk::testing;

namespace {

using TimerEditor = TSceneEditorsTest;

// FindTypeByName with an unknown or empty name leaves tyObject as whatever it returns;
// SectionWithNilKinds relies on "" yielding null.
TTimerData TAct(const TWorkspace& ws, const char* type, const char* addr, const char* time,
                const char* opt) {
    TTimerData a;
    a.tyObject = ws.defs.FindTypeByName(type);
    a.idAddr = addr;
    a.timer = time;
    a.opt = opt;
    return a;
}

// Touch follows the direct replacement of the action list, and selection happens only after the
// category switch, so the grid shows the new actions.
TTreeNode* ShowTimer(TSceneEditorsTest& t, int32_t id, std::vector<TTimerData> actions) {
    TTreeNode* n = t.timer->CreateTimer("10.0.0.1", id, "T", "", "", "");
    n->DataAs<TTimerNodeData>()->actions = std::move(actions);
    t.timer->Touch();
    t.ctl->SwitchCategory(catTimers);
    t.ws.trees[catTimers].Select(n);
    return n;
}

// Three caption spacings appear: one space after creating, none after ChangeTimer and two after a
// save and load. The two reports come from the create and the change only. Renumbering onto the
// existing timer 6 fails with a log line.
TEST_F(TimerEditor, TheThreeLabelForms) {
    TTreeNode* n = timer->CreateTimer("10.0.0.1", 4, "早", "安", "", "");
    EXPECT_EQ(n->Caption(), "定时4 (早安)");
    n = timer->ChangeTimer("10.0.0.1", 4, "早", "安", "", "", 5);
    EXPECT_EQ(n->Caption(), "定时5(早安)");
    pugi::xml_document doc;
    pugi::xml_node sec = doc.append_child("timer");
    timer->SaveSection(sec);
    timer->LoadSection(sec);
    EXPECT_EQ(timer->FindTimer("10.0.0.1", 5)->Caption(), "定时5  (早安)");
    EXPECT_EQ(timer->TimerNameOf("10.0.0.1", 5), "早 安");
    EXPECT_EQ(timerReports, 2);

    timer->CreateTimer("10.0.0.1", 6, "", "", "", "");
    EXPECT_EQ(timer->ChangeTimer("10.0.0.1", 5, "", "", "", "", 6), nullptr);
    EXPECT_TRUE(log.Contains("已存在定时:6"));
}

// Unlike the scene editor, the timer AddHost refuses a duplicate without logging and accepts any
// text as an address.
TEST_F(TimerEditor, GatewaysAreAddedWithoutChecks) {
    EXPECT_EQ(timer->AddHost("10.0.0.1", ""), nullptr);
    EXPECT_NE(timer->AddHost("not-an-address", ""), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
    EXPECT_EQ(timerReports, 0);
}

// AddRow copies the time and operation of the current row and advances the port; 12,2 has no port
// name. A scene-kind row advances 7 to 8 and takes its name from the scene editor's scene 8. The
// grid keeps insertion order.
TEST_F(TimerEditor, GridShowsTimeAndOperationAndAddRowKeepsOrder) {
    ShowTimer(*this, 3, {TAct(ws, "灯光", "12,1", "每年 每月 每日 周一 7时 30分", "开(1,0,0,0)")});
    EXPECT_EQ(ws.Caption(), "定时编辑");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"定时名称:T   "});
    EXPECT_EQ(Rows(TimerGrid()),
              std::vector<std::string>{
                  "1|灯光|12,1|客厅 主灯|每年 每月 每日 周一 7时 30分|开(1,0,0,0)|删除"});
    TimerGrid().SetCurrent(1, 1);
    scene->CreateScene("10.0.0.1", 8, "回家", "", "", "");
    timer->AddRow();
    EXPECT_EQ(Rows(TimerGrid())[1], "2|灯光|12,2||每年 每月 每日 周一 7时 30分|开(1,0,0,0)|删除");
    TimerGrid().SetCell(1, 2, "场景");
    TimerGrid().SetCell(2, 2, "7");
    TimerGrid().SetCurrent(1, 2);
    timer->AddRow();
    // Scene actions are named by the scene editor; the grid is not sorted.
    EXPECT_EQ(Rows(TimerGrid())[2], "3|场景|8|回家|每年 每月 每日 周一 7时 30分|开(1,0,0,0)|删除");
    EXPECT_EQ(timer->CurrentTimer()->actions.size(), 3u);
}

// An empty timer defaults to light 1,1 with no time and no operation, and deleting the only action
// empties the list. ClearRows followed by AddRow again leaves one action.
TEST_F(TimerEditor, EmptyTimerGetsDefaultRows) {
    ShowTimer(*this, 3, {});
    timer->AddRow();
    EXPECT_EQ(Rows(TimerGrid()), std::vector<std::string>{"1|灯光|1,1||无|无|删除"});
    ctl->CellClicked(catTimers, 1, 6);
    EXPECT_TRUE(timer->CurrentTimer()->actions.empty());
    timer->AddRow();
    timer->ClearRows();
    timer->AddRow();
    EXPECT_EQ(timer->CurrentTimer()->actions.size(), 1u);
}

// Timer 0 defaults to the timer kind at address 1 and offers only that kind. Its time dialog opens
// with hour and minute locked. Week index 7 is 周日, because index 0 is the every entry.
TEST_F(TimerEditor, TimerZeroRestrictions) {
    ShowTimer(*this, 0, {});
    EXPECT_TRUE(timer->CurrentIsTimerZero());
    timer->AddRow();
    EXPECT_EQ(Rows(TimerGrid()), std::vector<std::string>{"1|定时|1||无|无|删除"});
    TCellEditor e = ctl->CellEditor(catTimers, 1, 1);
    EXPECT_EQ(e.kind, TCellEditorKind::Pick);
    EXPECT_EQ(e.items, TStrings{"定时"});
    timeForm.onShowModal = [&] {
        EXPECT_FALSE(timeForm.Enabled(TTimeDialog::cbHour));
        EXPECT_FALSE(timeForm.Enabled(TTimeDialog::cbMin));
        timeForm.SetIndex(TTimeDialog::cbWeek, 7);
        return true;
    };
    ctl->CellDoubleClicked(catTimers, 1, 4);
    EXPECT_EQ(timer->CurrentTimer()->actions[0].timer, "每年 每月 每日 周日 每时 每分");

    // Another timer: all types, and the lock does not stick.
    ShowTimer(*this, 1, {TAct(ws, "灯光", "1,1", "2015年 5月 1日 周日 7时 30分", "无")});
    EXPECT_EQ(ctl->CellEditor(catTimers, 1, 1).items.size(), 6u);
    timeForm.onShowModal = [&] {
        EXPECT_TRUE(timeForm.Enabled(TTimeDialog::cbHour));
        return true;
    };
    ctl->CellDoubleClicked(catTimers, 1, 4);
    EXPECT_EQ(timer->CurrentTimer()->actions[0].timer, "2015年 5月 1日 周日 7时 30分");
}

// Unlike the scene grid, changing the object kind resets the operation to "无" in both the action
// and the grid, still without a report.
TEST_F(TimerEditor, ObjectChangeResetsTheOperationWithoutAReport) {
    ShowTimer(*this, 1, {TAct(ws, "灯光", "1,1", "无", "开(1,0,0,0)")});
    int before = timerReports;
    TimerGrid().SetCell(1, 1, "窗帘");
    ctl->DropDownChanged(catTimers, 1, 1);
    EXPECT_EQ(timerReports, before);
    EXPECT_EQ(timer->CurrentTimer()->actions[0].opt, "无");
    EXPECT_EQ(TimerGrid().Cell(5, 1), "无");
    EXPECT_EQ(timer->CurrentTimer()->actions[0].tyObject, ws.defs.FindTypeByName("窗帘"));
}

// The address dialog updates only the address here; the object stays light. Confirming the
// operation dialog with its defaults stores "开(0,0,0,0)".
TEST_F(TimerEditor, AddressAndOperationDialogs) {
    ShowTimer(*this, 1, {TAct(ws, "灯光", "1,1", "无", "无")});
    addressForm.onShowModal = [&] {
        addressForm.SetText1("12");
        addressForm.SetText2("2");
        return true;
    };
    ctl->CellDoubleClicked(catTimers, 1, 2);
    // The object column stays in the timer grid.
    EXPECT_EQ(Rows(TimerGrid())[0], "1|灯光|12,2||无|无|删除");
    optionForm.onShowModal = [&] { return optionForm.OkClick(); };
    ctl->CellDoubleClicked(catTimers, 1, 5);
    EXPECT_EQ(timer->CurrentTimer()->actions[0].opt, "开(0,0,0,0)");
}

// A null type is saved as "nil" and read back as null, with child elements in the order tyObject,
// idAddr, name, timer, opt. ValidateSection passes the saved section and fails once the device id
// is not a number.
TEST_F(TimerEditor, SectionWithNilKinds) {
    ShowTimer(*this, 2, {TAct(ws, "", "3", "无", "无"), TAct(ws, "定时", "4", "无", "无")});
    pugi::xml_document doc;
    pugi::xml_node sec = doc.append_child("timer");
    timer->SaveSection(sec);
    pugi::xml_node first =
        sec.child("host").child("list").child("device").child("timers").first_child();
    EXPECT_STREQ(first.name(), "timer");
    EXPECT_STREQ(first.child("tyObject").text().get(), "nil");
    std::vector<std::string> names;
    for (pugi::xml_node c : first.children())
        names.push_back(c.name());
    EXPECT_EQ(names, (std::vector<std::string>{"tyObject", "idAddr", "name", "timer", "opt"}));
    timer->LoadSection(sec);
    auto* t = timer->CurrentTimer();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->actions[0].tyObject, nullptr);
    EXPECT_EQ(t->actions[1].tyObject, ws.defs.FindTypeByName("定时"));
    std::string error;
    EXPECT_TRUE(timer->ValidateSection(sec, error));
    sec.child("host").child("list").child("device").child("id").text().set("zwei");
    EXPECT_FALSE(timer->ValidateSection(sec, error));
}

TEST_F(TimerEditor, TimerAndGatewayDialogs) {
    TTreeNode* host = timer->FindHostNode("10.0.0.1");
    auto& dlg = timer->TimerDialog();
    dlg.onShowModal = [&] {
        dlg.etScene = "a";
        if (dlg.Validate()) return true;
        dlg.etScene = "0";
        return dlg.Validate();
    };
    timer->NewItem(host);
    EXPECT_NE(timer->FindTimer("10.0.0.1", 0), nullptr);
    timer->NewItem(host);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"定时号必须为10进制数字!", "定时号必须为10进制数字!",
                                        "已存在定时ID操作失败!"}));
    log.Clear();
    auto& hd = timer->HostDialog();
    hd.onShowModal = [&] {
        EXPECT_EQ(hd.FlatEdit1, "10.0.0.1");
        hd.FlatEdit1 = "1.2.3";
        if (hd.Validate()) return true;
        hd.FlatEdit1 = "10.0.0.7";
        return hd.Validate();
    };
    timer->EditItem(host);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"IP格式错误操作失败!"});
    EXPECT_NE(timer->FindHostNode("10.0.0.7"), nullptr);
}

} // namespace
