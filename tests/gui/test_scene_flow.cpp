#include "gui_util.hpp"

#include "common/paths.hpp"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

struct TSceneFlow : ::testing::Test {
    TSceneFlow() {
        char tmpl[] = "/tmp/vesk-gui-XXXXXX";
        dir = mkdtemp(tmpl);
        auto& p = e.app.project;
        p.SetProject(dir, "site");
        p.ClearScratch();
        p.TakeSnapshot();
        e.app.devices.AddHost("127.0.0.1", "HX300R", "");
        e.app.devices.AddDevice("127.0.0.1", 5, "", "RM08");
    }
    ~TSceneFlow() override { DeleteDirTree(dir); }

    void DoubleClick(TCategory category, int row, int col) {
        QTableView* gv = e.win.Grid(category);
        // Grid row 1 is view row 0, since grid row 0 has no row in the view.
        emit gv->doubleClicked(gv->model()->index(row - 1, col));
    }

    // Column comes before row, unlike DoubleClick.
    std::string Cell(TCategory category, int col, int row) {
        return e.app.ws.grids[static_cast<size_t>(category)]->Cell(col, row);
    }

    TEditorUnderTest e;
    std::string dir;
};

} // namespace

TEST_F(TSceneFlow, SceneBuiltInTheGridCompilesToItsObjectFile) {
    // Name port 2 of device 5 so the action shows its name.
    auto& devTree = e.app.ws.trees[catDevices];
    // Selecting device 5 fills the devices grid with its ports; SaveGrid writes the port 2 name
    // back, so the scene action can show it.
    devTree.Select(devTree.Root(0)->Child(0));
    e.app.ws.grids[catDevices]->SetCell(2, 2, "客厅灯");
    e.app.devices.SaveGrid();

    QTest::mouseClick(e.win.CategoryButton(catScenes), Qt::LeftButton);
    auto& tree = e.app.ws.trees[catScenes];
    ASSERT_EQ(tree.Count(), 1u);

    AnswerNextDialog([](QWidget* d) {
        Set<QLineEdit>(d, "etScene", [](QLineEdit* w) { w->setText("3"); });
        Set<QLineEdit>(d, "etName1", [](QLineEdit* w) { w->setText(QStringLiteral("回家")); });
        Click(d, "Button1");
    });
    // The popup over the host root, then "s1", creates scene 3 named "回家" from the dialog answered
    // above.
    e.app.ctl.PopupOpened(catScenes, tree.Root(0));
    e.win.findChild<QAction*>("s1")->trigger();
    ASSERT_EQ(tree.Root(0)->Count(), 1u);
    tree.Select(tree.Root(0)->Child(0));

    // The first added row is numbered 1 in column 0.
    e.win.ActionButton(0)->click(); // 增加
    ASSERT_EQ(Cell(catScenes, 0, 1), "1");

    AnswerNextDialog([](QWidget* d) {
        Set<QSpinBox>(d, "FlatInteger1", [](QSpinBox* w) { w->setValue(5); });
        Set<QSpinBox>(d, "FlatInteger2", [](QSpinBox* w) { w->setValue(2); });
        Click(d, "Button1");
    });
    DoubleClick(catScenes, 1, 2);
    // Device 5, port 2 is written as "5,2"; column 1 takes the port's type, and column 3 takes the
    // name saved from the devices grid.
    EXPECT_EQ(Cell(catScenes, 2, 1), "5,2");
    EXPECT_EQ(Cell(catScenes, 1, 1), "开关"); // the port's type
    EXPECT_EQ(Cell(catScenes, 3, 1), "客厅灯");

    AnswerNextDialog([](QWidget* d) {
        Set<QComboBox>(d, "ComboBox1", [](QComboBox* w) {
            w->setCurrentIndex(0);
            // setCurrentIndex does not emit activated, which Qt emits only for user picks, so it
            // is emitted explicitly for the dialog to react.
            emit w->activated(0);
        });
        Click(d, "Button1");
    });
    DoubleClick(catScenes, 1, 4);
    // rfind from position 0 is a prefix test: the value must start with "开(1".
    EXPECT_EQ(Cell(catScenes, 4, 1).rfind("开(1", 0), 0u) << Cell(catScenes, 4, 1);

    // Compile through the dialog.
    AnswerNextDialog([](QWidget* d) {
        Set<QComboBox>(d, "ComboBox1", [](QComboBox* w) { w->setEditText(" 127.0.0.1 "); });
        Click(d, "Button1");
        Click(d, "Button2");
    });
    e.win.FindAction("TbCompliePrj")->trigger();
    EXPECT_TRUE(MemoHas(e.win, "编译s3.json 通过"));
    auto s3 = ReadFileBytes(dir + "/objs/127.0.0.1/s3.json");
    ASSERT_TRUE(s3.has_value());
    EXPECT_NE(s3->find("{\"obj\":\"FE000502\",\"val\":\"01000000\",\"delay\":10}"),
              std::string::npos)
        << *s3;
    // The compiled folder is also packed into a zip beside it.
    EXPECT_TRUE(FileExists(dir + "/objs/127.0.0.1.zip"));
}

TEST_F(TSceneFlow, TimerObjectChangeAndTimeDialog) {
    QTest::mouseClick(e.win.CategoryButton(catTimers), Qt::LeftButton);
    auto& tree = e.app.ws.trees[catTimers];
    ASSERT_EQ(tree.Count(), 1u);
    AnswerNextDialog([](QWidget* d) {
        Set<QLineEdit>(d, "etScene", [](QLineEdit* w) { w->setText("2"); });
        Click(d, "Button1");
    });
    e.app.ctl.PopupOpened(catTimers, tree.Root(0));
    e.win.findChild<QAction*>("s1")->trigger();
    ASSERT_EQ(tree.Root(0)->Count(), 1u);
    tree.Select(tree.Root(0)->Child(0));
    e.win.ActionButton(0)->click(); // 增加
    ASSERT_EQ(Cell(catTimers, 0, 1), "1");

    // An action value is set and saved first, so the type change below must visibly reset it.
    e.app.ws.grids[catTimers]->SetCell(5, 1, "开(1,0,0,0)");
    e.app.timers.SaveGrid();
    PickInGrid(e.win, catTimers, 1, 1, QStringLiteral("调光"));
    EXPECT_EQ(Cell(catTimers, 1, 1), "调光");
    // After the type changes to "调光", the old action value is replaced with "无".
    EXPECT_EQ(Cell(catTimers, 5, 1), "无");

    AnswerNextDialog([](QWidget* d) {
        Set<QComboBox>(d, "cbHour", [](QComboBox* w) { w->setCurrentIndex(7); });
        Click(d, "Button1");
    });
    // Kept to show the dialog actually changed the time cell.
    std::string before = Cell(catTimers, 4, 1);
    DoubleClick(catTimers, 1, 4);
    EXPECT_NE(Cell(catTimers, 4, 1), before);
    // The eighth hour entry (after "每时") is 6 o'clock.
    EXPECT_NE(Cell(catTimers, 4, 1).find("6时"), std::string::npos) << Cell(catTimers, 4, 1);
}
