/*
 * Tests TMainController through one fake editor per category, each appending "<category> <call>"
 * to a list the fixture shares, so a test can check which editors were asked what and in what
 * order. The fixture loads the definitions from the binary directory, puts the fakes into the
 * workspace's editor slots and makes the project look open. TScripted stands in for the prompt: it
 * gives a set answer and keeps the questions and details it was shown. TTimerData and TDeviceData
 * give tree nodes a kind and an order key without real editor data.
 */
#include "common/log.hpp"
#include "common/prompt.hpp"
#include "shell/main_controller.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace vesk;

namespace {

// Records the calls the main window routes to an editor.
class TFakeEditor : public TEditor {
  public:
    // calls_ refers to the fixture's vector. The fixture declares calls before editors, so the
    // editors are destroyed first and never write to a dead list.
    TFakeEditor(TWorkspace& ws, int cat, std::vector<std::string>& calls)
        : TEditor(ws, ws.trees[static_cast<size_t>(cat)], *ws.grids[static_cast<size_t>(cat)]),
          cat_(cat), calls_(calls) {}
    void SaveSection(pugi::xml_node&) override {}
    void LoadSection(const pugi::xml_node&) override {}
    TTreeNode* CurrentNode() const override { return current; }
    void Activate() override { Note("Activate"); }
    // ShowNode and SaveGrid record the inherited recording flag, so a test can tell quiet calls
    // (made with recording off) from ones that make a snapshot.
    void ShowNode(TTreeNode*) override { Note(recording ? "ShowNode" : "ShowNode(quiet)"); }
    void SaveGrid() override { Note(recording ? "SaveGrid" : "SaveGrid(quiet)"); }
    void SyncWithDevices() override { Note("Sync"); }
    void DropDevice(TTreeNode*) override { Note("DropDevice"); }
    // The node really leaves the tree, so the cascade test can check the trees' counts afterwards.
    void DeleteNode(TTreeNode* n) override {
        Note("DeleteNode");
        tree_.Remove(n);
    }
    void ClickCell(int row, int col) override {
        Note("Click " + std::to_string(row) + "," + std::to_string(col));
    }
    void AddRow() override { Note("AddRow"); }
    // A non-empty job is returned, so ClickAction's result tests true whenever the controller
    // passes this job on.
    TJob ActionJob(TGridAction action) override {
        Note("Job " + std::to_string(static_cast<int>(action)));
        return [] {};
    }
    // Read back through CurrentNode; tests set it directly to choose the node an action or cell
    // editor works on.
    TTreeNode* current = nullptr;

  private:
    void Note(const std::string& what) { calls_.push_back(std::to_string(cat_) + " " + what); }
    int cat_;
    std::vector<std::string>& calls_;
};

// A node whose order key is the timer's number. The cell-editor test uses 0 and 3 to get the two
// item lists, and other tests use it as any item under a gateway.
class TTimerData : public TNodeData {
  public:
    explicit TTimerData(int n) : n_(n) {}
    TNodeKind Kind() const override { return TNodeKind::Timer; }
    std::optional<int64_t> OrderKey() const override { return n_; }

  private:
    int n_;
};

class TDeviceData : public TNodeData {
  public:
    TNodeKind Kind() const override { return TNodeKind::Device; }
    // Every device reports 5, which is the device number the live-operation test expects.
    std::optional<int64_t> OrderKey() const override { return 5; }
};

std::unique_ptr<THostData> Host(const std::string& ip) {
    auto h = std::make_unique<THostData>();
    h->ip = ip;
    return h;
}

// Every question gets the same answer. AskDetailed keeps the detail and then forwards to Ask, so
// the question also ends up in asked.
struct TScripted : IPrompt {
    TAnswer answer = TAnswer::Yes;
    std::vector<std::string> asked, details;
    TAnswer Ask(const std::string& text, bool) override {
        asked.push_back(text);
        return answer;
    }
    TAnswer AskDetailed(const std::string& text, const std::string& detail, bool c) override {
        details.push_back(detail);
        return Ask(text, c);
    }
    void Message(const std::string&, const std::string&) override {}
};

struct MainControllerTest : ::testing::Test {
    MainControllerTest() : ctl(ws) {
        ws.defs.Load(std::string(VESK_BIN) + "/");
        for (int c = 0; c < kCategoryCount; ++c) {
            editors.push_back(std::make_unique<TFakeEditor>(ws, c, calls));
            ws.editors[static_cast<size_t>(c)] = editors.back().get();
        }
        // The project counts as open, so NeedsProject lets actions through;
        // NeedsProjectLogsWithoutOne overrides this.
        ctl.project.isOpen = [] { return true; };
    }
    TFakeEditor& Ed(int c) { return *editors[static_cast<size_t>(c)]; }
    TWorkspace ws;
    TMainController ctl;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<TFakeEditor>> editors;
};

} // namespace

// In scenes, "new" shows on empty space and on gateways, while edit and delete show only on items;
// in devices all three always show. Opening the popup also selects the node.
TEST_F(MainControllerTest, PopupShowsNewOnGatewaysAndEditDeleteOnItems) {
    auto* gw = ws.trees[catScenes].Add(nullptr, "gw", Host("10.0.0.1"));
    auto* scene = ws.trees[catScenes].Add(gw, "s1", nullptr);
    auto* dgw = ws.trees[catDevices].Add(nullptr, "gw", Host("10.0.0.1"));
    struct Case {
        TCategory cat;
        TTreeNode* node;
        bool n, e, d;
    };
    const Case cases[] = {{catScenes, nullptr, true, false, false},
                          {catScenes, gw, true, false, false},
                          {catScenes, scene, false, true, true},
                          {catDevices, nullptr, true, true, true},
                          {catDevices, dgw, true, true, true}};
    for (const auto& c : cases) {
        auto s = ctl.PopupOpened(c.cat, c.node);
        EXPECT_EQ(s.newVisible, c.n);
        EXPECT_EQ(s.editVisible, c.e);
        EXPECT_EQ(s.deleteVisible, c.d);
    }
    EXPECT_EQ(ws.trees[catDevices].Selected(), dgw);
}

TEST_F(MainControllerTest, DeletingAGatewayCascadesInOrderAsOneChange) {
    auto* dgw = ws.trees[catDevices].Add(nullptr, "gw", Host("10.0.0.1"));
    ws.trees[catDevices].Add(dgw, "dev", std::make_unique<TDeviceData>());
    ws.trees[catScenes].Add(ws.trees[catScenes].Add(nullptr, "gw", Host("10.0.0.1")), "s1",
                            nullptr);
    ws.trees[catTimers].Add(nullptr, "other", Host("10.0.0.2"));
    int batches = 0;
    // Counts batches and runs each one at once, so batches == 1 proves the whole cascade happened
    // as one change.
    ctl.project.asOneChange = [&](const std::function<void()>& f) {
        ++batches;
        f();
    };
    TScripted prompt;
    TPromptScope scope(&prompt);

    // With the answer No, nothing may reach any editor. Both the question and the detail must
    // still be asked.
    prompt.answer = TAnswer::No;
    ctl.PopupOpened(catDevices, dgw);
    calls.clear(); // the popup selects the node, which shows it
    ctl.PopupDelete();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"确定要删除吗？"});
    // The question keeps its words; the detail says what goes with the gateway.
    EXPECT_EQ(prompt.details, std::vector<std::string>{
                                  "将删除网关10.0.0.1及其1个设备、1个场景、0个定时、0个按键。"});

    prompt.answer = TAnswer::Yes;
    ctl.PopupDelete();
    // Devices are dropped from the other key and device categories first, then the scene and
    // device gateways are deleted. The timer tree gets no call because its only gateway has
    // another ip.
    EXPECT_EQ(calls, (std::vector<std::string>{"5 DropDevice", "3 DropDevice", "4 DropDevice",
                                               "1 DeleteNode", "0 DeleteNode"}));
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(ws.trees[catScenes].Count(), 0u);
    EXPECT_EQ(ws.trees[catTimers].Count(), 1u); // another gateway stays
    EXPECT_EQ(ws.trees[catDevices].Count(), 0u);
}

TEST_F(MainControllerTest, CellEditorsFollowTheGridRules) {
    auto& scenes = *ws.grids[catScenes];
    // Column 1 of scenes offers nothing until column 0 holds a number; then it picks from the full
    // type list.
    EXPECT_EQ(ctl.CellEditor(catScenes, 1, 1).kind, TCellEditorKind::None); // no number yet
    scenes.SetCell(0, 1, "1");
    auto pick = ctl.CellEditor(catScenes, 1, 1);
    ASSERT_EQ(pick.kind, TCellEditorKind::Pick);
    EXPECT_EQ(pick.items.size(), ws.defs.types().size());
    EXPECT_EQ(ctl.CellEditor(catScenes, 5, 1).kind, TCellEditorKind::Number);
    EXPECT_EQ(ctl.CellEditor(catScenes, 3, 1).kind, TCellEditorKind::None);
    // Row 0 is the header row, so it never has an editor.
    EXPECT_EQ(ctl.CellEditor(catScenes, 1, 0).kind, TCellEditorKind::None); // header

    EXPECT_EQ(ctl.CellEditor(catDevices, 2, 1).kind, TCellEditorKind::Text);
    EXPECT_EQ(ctl.CellEditor(catDevices, 1, 1).kind, TCellEditorKind::None);
    EXPECT_EQ(ctl.CellEditor(catDevices, 6, 1).kind, TCellEditorKind::None);

    // Timer 0 offers only "定时"; another timer the type names; no timer nothing.
    auto& timers = *ws.grids[catTimers];
    // With a number set but no current timer node, column 1 still has no editor.
    timers.SetCell(0, 1, "1");
    EXPECT_EQ(ctl.CellEditor(catTimers, 1, 1).kind, TCellEditorKind::None);
    auto* gw = ws.trees[catTimers].Add(nullptr, "gw", Host("10.0.0.1"));
    // The list depends on the current node's order key: timer 0 gets the single item, timer 3 gets
    // all types.
    Ed(catTimers).current = ws.trees[catTimers].Add(gw, "t0", std::make_unique<TTimerData>(0));
    EXPECT_EQ(ctl.CellEditor(catTimers, 1, 1).items, TStrings{"定时"});
    Ed(catTimers).current = ws.trees[catTimers].Add(gw, "t3", std::make_unique<TTimerData>(3));
    EXPECT_EQ(ctl.CellEditor(catTimers, 1, 1).items.size(), ws.defs.types().size());

    auto& keys = *ws.grids[catPanels];
    EXPECT_EQ(ctl.CellEditor(catPanels, 0, 1).kind, TCellEditorKind::Number);
    EXPECT_EQ(ctl.CellEditor(catPanels, 2, 1).kind, TCellEditorKind::None);
    keys.SetCell(0, 1, "4");
    EXPECT_EQ(ctl.CellEditor(catPanels, 8, 1).items, (TStrings{"无", "同步", "反显"}));
    // Column 5 offers only "无" because no execute type has been chosen in this row.
    EXPECT_EQ(ctl.CellEditor(catPanels, 5, 1).items, TStrings{"无"}); // no execute type
    EXPECT_EQ(ctl.CellEditor(catPanels, 3, 1).kind, TCellEditorKind::None);
}

TEST_F(MainControllerTest, EditDoneSortsKeyRowsBeforeSaving) {
    auto& g = *ws.grids[catPanels];
    g.SetRowCount(4);
    g.SetCell(0, 1, "3"), g.SetCell(0, 2, "1"), g.SetCell(0, 3, "2");
    // EditDone only acts after EditChanged; it sorts the rows by column 0, so 3,1,2 becomes 1,2,3.
    // It then saves once and clears the grid's modified flag.
    ctl.EditDone(catPanels); // no edit made: nothing happens
    EXPECT_TRUE(calls.empty());
    ctl.EditChanged(catPanels);
    ctl.EditDone(catPanels);
    EXPECT_EQ(g.Cell(0, 1) + g.Cell(0, 2) + g.Cell(0, 3), "123");
    EXPECT_EQ(calls, std::vector<std::string>{"3 SaveGrid"});
    EXPECT_FALSE(g.Modified());
}

TEST_F(MainControllerTest, TimerObjectChangeClearsTheOperationWithoutASnapshot) {
    auto& g = *ws.grids[catTimers];
    g.SetCell(0, 1, "1");
    g.SetCell(5, 1, "开(1,0,0,0)");
    g.SetCurrent(3, 1);
    // Changing the object in column 1 resets the operation in column 5 to "无", moves the cursor to
    // 0,0 and saves and reshows quietly. Afterwards recording is back on.
    ctl.DropDownChanged(catTimers, 1, 1);
    EXPECT_EQ(g.Cell(5, 1), "无");
    EXPECT_EQ(g.Col(), 0);
    EXPECT_EQ(g.Row(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"2 SaveGrid(quiet)", "2 ShowNode(quiet)"}));
    EXPECT_TRUE(Ed(catTimers).recording);
}

TEST_F(MainControllerTest, ActionButtonsNeedAnItemUnderAGateway) {
    ctl.SwitchCategory(catScenes);
    calls.clear();
    // With nothing shown, with a gateway as the node, or with an action that has no button in this
    // category, ClickAction returns false. Only an item under a gateway gives a job.
    EXPECT_FALSE(ctl.ClickAction(TGridAction::Call)); // nothing shown
    auto* gw = ws.trees[catScenes].Add(nullptr, "gw", Host("10.0.0.1"));
    Ed(catScenes).current = gw;
    EXPECT_FALSE(ctl.ClickAction(TGridAction::Call)); // a gateway is not an item
    Ed(catScenes).current = ws.trees[catScenes].Add(gw, "s", std::make_unique<TTimerData>(1));
    EXPECT_TRUE(ctl.ClickAction(TGridAction::Call));
    EXPECT_FALSE(ctl.ClickAction(TGridAction::SwitchOff)); // no button in scenes
    ctl.ClickAction(TGridAction::AddRow);
    const std::string job = "1 Job " + std::to_string(static_cast<int>(TGridAction::Call));
    EXPECT_EQ(calls, (std::vector<std::string>{job, "1 AddRow"}));

    // Virtual keys act on the gateway node itself.
    TScripted prompt;
    TPromptScope scope(&prompt);
    ctl.SwitchCategory(catVirtual);
    calls.clear();
    Ed(catVirtual).current = ws.trees[catVirtual].Add(nullptr, "gw", Host("10.0.0.1"));
    EXPECT_TRUE(ctl.ClickAction(TGridAction::ClearBindings));
}

// Each case is tried with No and then Yes: a job comes back when nothing is asked or the answer is
// Yes, and exactly the listed question is asked.
TEST_F(MainControllerTest, RemovalsFromAGatewayAskFirst) {
    TScripted prompt;
    TPromptScope scope(&prompt);
    const struct {
        TCategory category;
        TGridAction action;
        const char* question; // none: nothing asked
    } cases[] = {
        {catScenes, TGridAction::DeleteOnGateway, "确定要从网关10.0.0.1删除item吗？"},
        {catScenes, TGridAction::Call, nullptr},
        {catTimers, TGridAction::DeleteOnGateway, "确定要从网关10.0.0.1删除item吗？"},
        {catTimers, TGridAction::SwitchOff, nullptr},
        {catPanels, TGridAction::ClearBindings, "确定要清除网关10.0.0.1上item的按键绑定吗？"},
        {catSensors, TGridAction::ClearBindings, "确定要清除网关10.0.0.1上item的按键绑定吗？"},
        {catPanels, TGridAction::SetBindings, nullptr},
        {catVirtual, TGridAction::ClearBindings, "确定要清除网关10.0.0.1上虚键的按键绑定吗？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(static_cast<int>(c.action)));
        ctl.SwitchCategory(c.category);
        auto& tree = ws.trees[static_cast<size_t>(c.category)];
        TTreeNode* gw = tree.Add(nullptr, "gw", Host("10.0.0.1"));
        Ed(c.category).current =
            c.category == catVirtual ? gw : tree.Add(gw, "item", std::make_unique<TTimerData>(1));
        for (TAnswer answer : {TAnswer::No, TAnswer::Yes}) {
            prompt.answer = answer;
            prompt.asked.clear();
            // ClickAction's result is turned into a bool, so only whether a job came back is
            // compared.
            const bool job = static_cast<bool>(ctl.ClickAction(c.action));
            EXPECT_EQ(job, !c.question || answer == TAnswer::Yes);
            EXPECT_EQ(prompt.asked, c.question ? std::vector<std::string>{c.question}
                                               : std::vector<std::string>{});
        }
        // The gateway is removed after each case, so a category used twice (panels) starts again
        // from an empty tree.
        tree.Remove(gw);
        Ed(c.category).current = nullptr;
    }
}

TEST_F(MainControllerTest, LiveOperationUsesThePortShownInTheRow) {
    auto* gw = ws.trees[catDevices].Add(nullptr, "gw", Host("10.0.0.9"));
    auto* dev = ws.trees[catDevices].Add(gw, "dev", std::make_unique<TDeviceData>());
    ws.trees[catDevices].Select(dev);
    auto& g = *ws.grids[catDevices];
    g.SetRowCount(3);
    g.SetCell(0, 2, "7");
    std::string got;
    ctl.dialogs.liveOperation = [&](const std::string& ip, int d, int p, const TType*) {
        got = ip + " " + std::to_string(d) + " " + std::to_string(p);
    };
    // Column 5 does nothing. Column 6 reports the gateway ip, device 5 and the port taken from
    // column 0 of the clicked row (row 2 holds "7").
    ctl.CellClicked(catDevices, 2, 5);
    EXPECT_EQ(got, "");
    ctl.CellClicked(catDevices, 2, 6);
    EXPECT_EQ(got, "10.0.0.9 5 7");
}

TEST_F(MainControllerTest, NeedsProjectLogsWithoutOne) {
    TCapturingLog log;
    TLogScope scope(&log);
    ctl.project.isOpen = [] { return false; };
    // With no open project, NeedsProject returns false and writes the prompt to open one to the
    // log.
    EXPECT_FALSE(ctl.NeedsProject());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"请先打开工程！"});
}
