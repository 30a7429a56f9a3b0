/*
 * Runs a whole project round trip through the window: the new-project dialog, a gateway and a
 * device added from the devices tree popup, a port renamed in place, undo and redo, save, close
 * without saving, and reopen. Tree labels and the port name are compared before and after. Each
 * dialog is answered by a callback registered just before the action that opens it. TempDir,
 * TreeLabels and PopupNew only wrap these steps.
 */
#include "gui_util.hpp"

#include "common/paths.hpp"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

std::string TempDir() {
    // mkdtemp rewrites the XXXXXX in this array in place, so it can't be a string literal.
    char tmpl[] = "/tmp/vesk-gui-XXXXXX";
    return mkdtemp(tmpl);
}

// Walks depth first, each node before its children, reading column 0, so the result captures both
// labels and nesting order.
std::vector<std::string> TreeLabels(QTreeView* tv) {
    std::vector<std::string> out;
    // A std::function, not auto, so the lambda can call itself through the captured reference.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tv->model()->rowCount(parent); ++r) {
            QModelIndex i = tv->model()->index(r, 0, parent);
            out.push_back(i.data().toString().toStdString());
            walk(i);
        }
    };
    // The default index is the invisible root, so the walk starts at top-level rows.
    walk({});
    return out;
}

// Picks "新建" of the devices tree's popup over node (none: empty space).
void PopupNew(TEditorUnderTest& e, TTreeNode* node) {
    // The controller is told which node the popup is over before "s1" is triggered, so the new
    // item goes under that node, or at top level for null.
    e.app.ctl.PopupOpened(catDevices, node);
    e.win.findChild<QAction*>("s1")->trigger();
}

} // namespace

TEST(ProjectFlow, NewAddEditUndoSaveReopen) {
    TEditorUnderTest e;
    std::string dir = TempDir();

    AnswerNextDialog([&](QWidget* d) {
        Set<QLineEdit>(d, "etDir", [&](QLineEdit* w) { w->setText(QString::fromStdString(dir)); });
        Set<QLineEdit>(d, "etName", [](QLineEdit* w) { w->setText("plant"); });
        Click(d, "Button1");
    });
    e.win.FindAction("SbNewPrj")->trigger();
    ASSERT_TRUE(e.app.project.IsOpen());
    // The window writes snapshots in the background.
    e.app.project.WaitForSnapshots();
    // Snapshot 1.xml must exist in the project's tmp folder once background writing is done.
    EXPECT_TRUE(FileExists(dir + "/tmp/1.xml"));

    AnswerNextDialog([](QWidget* d) {
        Set<QLineEdit>(d, "FlatEdit1", [](QLineEdit* w) { w->setText("192.168.1.20"); });
        Click(d, "Button1");
    });
    PopupNew(e, nullptr);
    auto& tree = e.app.ws.trees[catDevices];
    ASSERT_EQ(tree.Count(), 1u);

    AnswerNextDialog([](QWidget* d) {
        // Index 5 of cbDevID gives device number 5, shown below as "设备5".
        Set<QComboBox>(d, "cbDevID", [](QComboBox* w) { w->setCurrentIndex(5); });
        Set<QComboBox>(d, "etDispSerial",
                       [](QComboBox* w) { w->setCurrentText(QStringLiteral("八路继电器")); });
        Click(d, "Button1");
    });
    PopupNew(e, tree.Root(0));
    ASSERT_EQ(tree.Root(0)->Count(), 1u);

    // Select the device; its eight ports fill the grid.
    QTreeView* tv = e.win.Tree(catDevices);
    tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    QTableView* gv = e.win.Grid(catDevices);
    // One row per port of the eight-port relay.
    ASSERT_EQ(gv->model()->rowCount(), 8);
    EXPECT_EQ(gv->model()->index(0, 6).data().toString(), QStringLiteral("操作"));

    // Name port 1 in place, as a user types it.
    QModelIndex cell = gv->model()->index(0, 2);
    // Model row 0, column 2 is port 1's name, read back below as Cell(2, 1), grid row 1.
    gv->setCurrentIndex(cell);
    gv->edit(cell);
    auto* editor = gv->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("客厅灯"));
    // Return commits the editor's text into the model.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(e.app.ws.grids[catDevices]->Cell(2, 1), "客厅灯");

    // Undo clears the name back to ""; redo restores it.
    e.win.FindAction("sSpeedButton6")->trigger(); // Undo
    EXPECT_EQ(e.app.ws.grids[catDevices]->Cell(2, 1), "");
    e.win.FindAction("sSpeedButton7")->trigger(); // Redo
    EXPECT_EQ(e.app.ws.grids[catDevices]->Cell(2, 1), "客厅灯");

    e.win.FindAction("TbSavePrj")->trigger();
    EXPECT_TRUE(MemoHas(e.win, "工程保存完毕！"));
    std::vector<std::string> before = TreeLabels(tv);
    EXPECT_EQ(before,
              (std::vector<std::string>{"192.168.1.20 - (HX300R)", "设备5 - (八路继电器)"}));

    // Close without saving again, then open the saved file.
    AnswerNextDialog([](QWidget* d) {
        // Falls back to the first button, then prefers one labelled "No" or "否"; clicking it
        // closes without saving again.
        auto* no = d->findChild<QPushButton*>();
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text().contains("No") || b->text().contains(QStringLiteral("否"))) no = b;
        no->click();
    });
    e.win.FindAction("TbClose")->trigger();
    EXPECT_FALSE(e.app.project.IsOpen());
    // Closing the project empties the devices tree.
    EXPECT_TRUE(TreeLabels(tv).empty());

    AnswerNextDialog([&](QWidget* d) {
        Set<QLineEdit>(d, "etFile", [&](QLineEdit* w) {
            w->setText(QString::fromStdString(dir + "/plant.xml"));
        });
        Click(d, "Button1");
    });
    e.win.FindAction("TbOpenPrj")->trigger();
    ASSERT_TRUE(e.app.project.IsOpen());
    EXPECT_EQ(TreeLabels(tv), before);
    // The device is selected again because the grid is filled only on selection.
    tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    EXPECT_EQ(e.app.ws.grids[catDevices]->Cell(2, 1), "客厅灯");
    DeleteDirTree(dir);
}
