/*
 * Drives the panel (key) category of the editor end to end through its widgets. The first test
 * builds a project in a temporary folder with one host, one KP04 device and scene 3. It binds key
 * 1 to that scene in the grid, compiles through the compile dialog and looks for the key's line in
 * the host's k1.json. The second opens a copy of the sample against a TGatewayProcess, types key
 * number 300 into a grid cell, presses "设置", and checks both the memo and which keys reached the
 * gateway.
 */
#include "../e2e/gateway_process.hpp"
#include "gui_util.hpp"

#include "common/paths.hpp"

#include <QComboBox>
#include <QElapsedTimer>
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
    // mkdtemp replaces the trailing XXXXXX inside the array itself, which is why the template is a
    // writable char array and not a literal.
    char tmpl[] = "/tmp/vesk-gui-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    auto& p = e.app.project;
    p.SetProject(dir, "site");
    p.ClearScratch();
    p.TakeSnapshot();
    e.app.devices.AddHost("127.0.0.1", "HX300R", "");
    e.app.devices.AddDevice("127.0.0.1", 10, "", "KP04");
    // Scene 3 on the same host; the key is bound to it below only by its number, and its name is
    // looked up from here.
    e.app.scenes.CreateScene("127.0.0.1", 3, "回家", "", "", "");

    QTest::mouseClick(e.win.CategoryButton(catPanels), Qt::LeftButton);
    auto& tree = e.app.ws.trees[catPanels];
    // The panels tree holds the host as its one root, with the KP04 as its one child; the index
    // built below selects that child (row 0 under root row 0).
    ASSERT_EQ(tree.Count(), 1u);
    ASSERT_EQ(tree.Root(0)->Count(), 1u);
    QTreeView* tv = e.win.Tree(catPanels);
    tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    auto& grid = *e.app.ws.grids[catPanels];
    // Grid row 0 holds no key; rows 1 to 4 carry key numbers 1 to 4 in column 0, as the loop
    // checks with Cell(column, row).
    ASSERT_EQ(grid.RowCount(), 5); // keys 1-4 of the model
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(grid.Cell(0, k), std::to_string(k));

    // Sets the type of grid row 1, column 2 to "场景", so the number column of that row then opens
    // the number dialog answered below.
    PickInGrid(e.win, catPanels, 1, 2, QStringLiteral("场景"));
    AnswerNextDialog([](QWidget* d) {
        Set<QSpinBox>(d, "FlatInteger1", [](QSpinBox* w) { w->setValue(3); });
        Click(d, "Button1");
    });
    // Model row 0 is grid row 1, since grid row 0 has no row in the view. The dialog answers 3, so
    // column 3 becomes "3" and column 4 gets the name "回家" of scene 3.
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
    // The whole serialized object is matched, so field order and spelling matter; on failure the
    // file's contents are printed.
    EXPECT_NE(k1->find("{\"key\":\"000A0001\",\"obj\":\"FE100003\",\"mode\":1,\"fback\":"
                       "\"00000000\",\"fbmode\":0}"),
              std::string::npos)
        << *k1;
    DeleteDirTree(dir);
}

// "设置" on a panel whose key 2 was typed as 300: that row is told as the compile tells
// it and never sent; the other rows still reach the gateway.
TEST(KeysFlow, SetTellsARefusedRowAndSendsTheOthers) {
    // The gateway process starts first, so its ports are known before the editor's panel link is
    // pointed at it.
    test::TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string project = JoinPath(dir, "sample.xml");
    // The sample is copied into the temporary folder so that edits and compile output stay out of
    // the data folder; if the sample can't be read, an empty file is written and OpenProject fails
    // the assertion.
    ASSERT_TRUE(WriteFileBytes(
        project, ReadFileBytes(std::string(VESK_DATA) + "/sample.xml").value_or(""), nullptr));
    ASSERT_TRUE(e.app.project.OpenProject(project));
    e.app.panels.link.cmdPort = gw.cmdPort;
    ShowActive(e.win);

    QTest::mouseClick(e.win.CategoryButton(catPanels), Qt::LeftButton);
    QTreeView* tv = e.win.Tree(catPanels);
    tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    auto& grid = *e.app.ws.grids[catPanels];
    ASSERT_EQ(grid.Cell(0, 2), "2");
    QTableView* gv = e.win.Grid(catPanels);
    gv->setFocus();
    // Model row 1 is grid row 2, key 2; F2 opens the in-place editor on its key-number cell.
    gv->setCurrentIndex(gv->model()->index(1, 0));
    QTest::keyClick(gv, Qt::Key_F2);
    auto* editor = OpenEditor<QLineEdit>(gv);
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes "300" replace "2" instead of being appended to it.
    editor->selectAll();
    QTest::keyClicks(editor, "300");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // With key 300, the rows re-sort: 1, 3, 4, then 300, which therefore moves to grid row 4.
    ASSERT_EQ(grid.Cell(0, 4), "300"); // kept in key order

    QPushButton* set = e.win.ActionButton(3);
    ASSERT_EQ(set->text(), QStringLiteral("设置"));
    // The line count taken before the click limits the searches and the count below to lines
    // written by this press.
    const size_t before = gw.lineCount();
    QTest::mouseClick(set, Qt::LeftButton);
    QElapsedTimer t;
    t.start();
    // Polls for up to ten seconds; qWait keeps the event loop running so the background job can
    // finish.
    while (e.win.Busy() && t.elapsed() < 10000)
        QTest::qWait(10);
    EXPECT_TRUE(MemoHas(e.win, "编译k1.json-按键300出错"));
    // Keys 1, 3 and 4 went out; nothing else did.
    for (const char* key : {"00 0A 00 01", "00 0A 00 03", "00 0A 00 04"})
        EXPECT_FALSE(
            gw.waitForLog(std::string("FE 0E 10 FE 0A 01 0E ") + key, 3000, before).empty())
            << key;
    size_t sets = 0;
    const auto lines = gw.lines();
    // Exactly three set lines means the 300 row was never sent and no key was sent twice.
    for (size_t i = before; i < lines.size(); ++i)
        sets += lines[i].find("<- FE 0E 10 FE 0A 01") != std::string::npos;
    EXPECT_EQ(sets, 3u);
    DeleteDirTree(dir);
}
