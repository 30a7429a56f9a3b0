#include "gui_util.hpp"

#include "common/paths.hpp"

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

TEST(KeysFlow, PanelFromTheDeviceTreeBoundToASceneCompilesItsKeyLine) {
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    auto& p = e.app.project;
    p.SetProject(dir, "site");
    p.ClearScratch();
    p.TakeSnapshot();
    e.app.devices.AddHost("127.0.0.1", "HX300R", "");
    e.app.devices.AddDevice("127.0.0.1", 10, "", "KP04");
    e.app.scenes.CreateScene("127.0.0.1", 3, "回家", "", "", "");

    QTest::mouseClick(e.win.CategoryButton(catPanels), Qt::LeftButton);
    auto& tree = e.app.ws.trees[catPanels];
    ASSERT_EQ(tree.Count(), 1u);
    ASSERT_EQ(tree.Root(0)->Count(), 1u);
    QTreeView* tv = e.win.Tree(catPanels);
    tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    auto& grid = *e.app.ws.grids[catPanels];
    ASSERT_EQ(grid.RowCount(), 5); // keys 1-4 of the model
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(grid.Cell(0, k), std::to_string(k));

    PickInGrid(e.win, catPanels, 1, 2, QStringLiteral("场景"));
    AnswerNextDialog([](QWidget* d) {
        Set<QSpinBox>(d, "FlatInteger1", [](QSpinBox* w) { w->setValue(3); });
        Click(d, "Button1");
    });
    emit e.win.Grid(catPanels)->doubleClicked(e.win.Grid(catPanels)->model()->index(0, 3));
    EXPECT_EQ(grid.Cell(3, 1), "3");
    EXPECT_EQ(grid.Cell(4, 1), "回家");
    PickInGrid(e.win, catPanels, 1, 5, QStringLiteral("调用"));
    EXPECT_EQ(grid.Cell(5, 1), "调用");

    AnswerNextDialog([](QWidget* d) {
        Set<QComboBox>(d, "ComboBox1", [](QComboBox* w) { w->setEditText("127.0.0.1"); });
        Click(d, "Button1");
        Click(d, "Button2");
    });
    e.win.FindAction("TbCompliePrj")->trigger();
    auto k1 = ReadFileBytes(dir + "/objs/127.0.0.1/k1.json");
    ASSERT_TRUE(k1.has_value());
    EXPECT_NE(k1->find("{\"key\":\"000A0001\",\"obj\":\"FE100003\",\"mode\":1,\"fback\":"
                       "\"00000000\",\"fbmode\":0}"),
              std::string::npos)
        << *k1;
    DeleteDirTree(dir);
}
