/*
 * Checks the main window without a project on disk: its start state, category switching, the guard
 * on project commands, memo clearing, gateway order in the devices tree and cancelling a close.
 * Each test builds a Fixture, which loads the device definitions from a catalogue folder, builds
 * TfmMain over a TWorkspace and a TMainController, then switches to devices. Tests replace the
 * controller's project hooks with lambdas to see which commands reach them, and install a prompt
 * to answer questions.
 */
#include "common/log.hpp"
#include "editors/editor.hpp"
#include "shell/main_controller.hpp"
#include "ui/main_window.hpp"
#include "ui/tree_adapter.hpp"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace vesk;
using vesk::ui::TfmMain;

namespace {

struct Fixture {
    // Definitions are loaded before the window is built, and the devices category is switched to
    // after, so every test starts there.
    explicit Fixture(const std::string& catalogue = std::string(VESK_BIN) + "/") : ctl(ws) {
        ws.defs.Load(catalogue);
        win = std::make_unique<TfmMain>(ws, ctl);
        ctl.SwitchCategory(catDevices);
    }
    // Order matters: members are built in declaration order, so ws exists before ctl is
    // constructed from it, and the window, made in the body, comes last.
    TWorkspace ws;
    TMainController ctl;
    std::unique_ptr<TfmMain> win;
};

// Blank lines from the split are dropped, so a memo with N messages yields N entries.
std::vector<std::string> MemoLines(const TfmMain& w) {
    std::vector<std::string> out;
    for (const auto& l : w.Memo()->toPlainText().split('\n'))
        if (!l.isEmpty()) out.push_back(l.toStdString());
    return out;
}

} // namespace

TEST(MainWindow, StartsOnTheDevicesCategory) {
    Fixture f;
    EXPECT_EQ(f.win->windowTitle().toStdString(), "Vesk编辑器");
    // Exactly one tree and one grid are visible at a time, those of the current category.
    for (int c = 0; c < kCategoryCount; ++c) {
        EXPECT_EQ(f.win->Tree(c)->isHidden(), c != catDevices) << c;
        EXPECT_EQ(f.win->Grid(c)->isHidden(), c != catDevices) << c;
    }
    // The devices category shows none of the six action buttons, matching the all-empty row of the
    // caption table below.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(f.win->ActionButton(i)->isHidden()) << i;
    EXPECT_GT(f.ws.defs.types().size(), 0u);
    EXPECT_EQ(f.win->Grid(catDevices)->model()->headerData(6, Qt::Horizontal).toString(),
              QStringLiteral("操作"));
}

TEST(MainWindow, StartsWithoutDefinitionFolders) {
    // A folder that doesn't exist leaves both definition lists empty, but the window must still
    // build and start on devices.
    Fixture f("/nonexistent-vesk-catalogue/");
    EXPECT_TRUE(f.ws.defs.types().empty());
    EXPECT_TRUE(f.ws.defs.devices().empty());
    // The key grids' type lists are empty, but the row still edits its key number.
    f.ws.grids[catPanels]->SetCell(0, 1, "1");
    auto e = f.ctl.CellEditor(catPanels, 2, 1);
    EXPECT_EQ(e.kind, TCellEditorKind::Pick);
    EXPECT_TRUE(e.items.empty());
    EXPECT_FALSE(f.win->Tree(catDevices)->isHidden());
}

TEST(MainWindow, CategorySwitchSetsCaptionsAndVisibility) {
    Fixture f;
    struct Case {
        TCategory category;
        std::vector<std::string> captions; // Panel15..Panel20, "" for hidden
    };
    // Each entry lists the six action-button captions for one category, "" meaning hidden; devices
    // comes last so switching back is checked too.
    const Case cases[] = {
        {catScenes, {"增加", "清空", "载入", "调用", "删除", ""}},
        {catTimers, {"增加", "清空", "载入", "开启", "关闭", "删除"}},
        {catPanels, {"增加", "清空", "清除", "设置", "", ""}},
        {catSensors, {"增加", "清空", "清除", "设置", "", ""}},
        {catVirtual, {"增加", "清空", "清除", "设置", "", ""}},
        {catDevices, {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        QTest::mouseClick(f.win->CategoryButton(c.category), Qt::LeftButton);
        EXPECT_EQ(f.ctl.Category(), c.category);
        for (int i = 0; i < 6; ++i) {
            QPushButton* b = f.win->ActionButton(i);
            bool shown = !c.captions[static_cast<size_t>(i)].empty();
            EXPECT_EQ(!b->isHidden(), shown) << i;
            if (shown) {
                EXPECT_EQ(b->text().toStdString(), c.captions[static_cast<size_t>(i)]);
            }
        }
        for (int t = 0; t < kCategoryCount; ++t) {
            EXPECT_EQ(f.win->Tree(t)->isHidden(), t != c.category);
            EXPECT_EQ(f.win->Grid(t)->isHidden(), t != c.category);
        }
    }
}

TEST(MainWindow, CommandsThatNeedAProjectOnlySaySo) {
    Fixture f;
    // With no project open, each of the five commands only logs the message: none may reach save
    // or undo.
    f.ctl.project.isOpen = [] { return false; };
    bool saved = false, undone = false;
    f.ctl.project.save = [&] { saved = true; };
    f.ctl.project.undo = [&] { undone = true; };
    for (const char* name : {"TbSavePrj", "N5", "sSpeedButton6", "N15", "TbClose"})
        f.win->FindAction(name)->trigger();
    // Events are processed before the memo is read, as in the memo test, where a logged line shows
    // only after processing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(undone);
    auto lines = MemoLines(*f.win);
    // Five lines means exactly one message per command.
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& l : lines)
        EXPECT_EQ(l, "请先打开工程！");

    // The same command with a project open does reach save, so the guard is the only thing that
    // blocked it.
    f.ctl.project.isOpen = [] { return true; };
    f.win->FindAction("TbSavePrj")->trigger();
    EXPECT_TRUE(saved);
}

TEST(MainWindow, MemoDoubleClickClears) {
    Fixture f;
    LogLine("x");
    QCoreApplication::processEvents();
    ASSERT_FALSE(f.win->Memo()->toPlainText().isEmpty());
    // The click goes to the viewport because a Qt scroll-area widget receives its mouse events
    // there.
    QTest::mouseDClick(f.win->Memo()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(f.win->Memo()->toPlainText().isEmpty());
}

TEST(MainWindow, GatewaysAreOrderedByAddressNumber) {
    Fixture f;
    auto host = [](const char* ip) {
        auto d = std::make_unique<THostData>();
        d->ip = ip;
        return d;
    };
    auto& tree = f.ws.trees[catDevices];
    tree.Add(nullptr, "192.168.1.20", host("192.168.1.20"));
    tree.Add(nullptr, "192.168.1.3", host("192.168.1.3"));
    tree.Add(nullptr, "10.0.0.200", host("10.0.0.200"));
    QAbstractItemModel* m = f.win->Tree(catDevices)->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("10.0.0.200"));
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("192.168.1.3"));
    EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("192.168.1.20"));
}

TEST(MainWindow, CloseQueryCancelKeepsTheProjectOpen) {
    Fixture f;
    bool open = true, closed = false;
    f.ctl.project.isOpen = [&] { return open; };
    f.ctl.project.closeWithoutSave = [&] { closed = true; };
    // Answers every question with Cancel and shows no messages; TPromptScope installs it until the
    // end of the test.
    struct Cancel : IPrompt {
        TAnswer Ask(const std::string&, bool) override { return TAnswer::Cancel; }
        void Message(const std::string&, const std::string&) override {}
    } cancel;
    TPromptScope scope(&cancel);
    f.win->show();
    // close() returns false when the close event is ignored, which is what Cancel must cause.
    EXPECT_FALSE(f.win->close());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.win->isVisible());
}
