// The grids' current row and drop-downs, the device tree's popup, the dialogs' texts and
// controls, and the device dialog's notes and model change, all through the widgets.
#include "gui_util.hpp"

#include "common/paths.hpp"
#include "project/zip_archive.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// A project with gateway 127.0.0.1 and relay 5 (RM08); the window on screen.
struct TRulesRig {
    // Builds a project in a fresh temp folder. It takes a snapshot and then adds relay 5 of model
    // RM08 under gateway 127.0.0.1. The window is shown so mouse clicks and keyboard focus reach
    // real widgets.
    TRulesRig() {
        char tmpl[] = "/tmp/vesk-gui-XXXXXX";
        dir = mkdtemp(tmpl);
        auto& p = e.app.project;
        p.SetProject(dir, "site");
        p.ClearScratch();
        p.TakeSnapshot();
        e.app.devices.AddDevice("127.0.0.1", 5, "", "RM08");
        ShowActive(e.win);
    }
    ~TRulesRig() { DeleteDirTree(dir); }

    // Reads the model-side grid in (column, row) order. Its row 1 is the view's row 0, while its
    // columns match the view's columns.
    std::string Cell(TCategory category, int col, int row) {
        return e.app.ws.grids[static_cast<size_t>(category)]->Cell(col, row);
    }
    // Shows the first item (scene or timer) under the gateway, as a click in the tree.
    void ShowFirstItem(TCategory category) {
        e.win.CategoryButton(category)->click();
        QTreeView* tv = e.win.Tree(category);
        // index(0, 0) under the root's first node is the gateway's first child. Making it current
        // acts as a click in the tree.
        tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    }
    void ClickCell(TCategory category, int row, int col) {
        QTableView* gv = e.win.Grid(category);
        // Rows are numbered from 1 here, as in Cell, so the view row is row - 1. The click lands
        // on the centre of the cell's rectangle in the viewport.
        QRect r = gv->visualRect(gv->model()->index(row - 1, col));
        QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, r.center());
    }
    void DoubleClickCell(TCategory category, int row, int col) {
        QTableView* gv = e.win.Grid(category);
        QRect r = gv->visualRect(gv->model()->index(row - 1, col));
        // A double click is a click, then the double-click event.
        QTest::mouseClick(gv->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(gv->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Names port `row` of the shown device in place, with Return.
    void NamePort(int row, const QString& text) {
        QTableView* gv = e.win.Grid(catDevices);
        QModelIndex cell = gv->model()->index(row - 1, 2);
        // Column 2 holds the port name. Scrolling first keeps a low port such as 8 visible, so the
        // editor can open over it. processEvents lets the committed text reach the model.
        gv->scrollTo(cell);
        gv->setCurrentIndex(cell);
        gv->edit(cell);
        auto* editor = OpenEditor<QLineEdit>(gv);
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    TDevNodeData* Relay() {
        TTreeNode* n = e.app.devices.FindDeviceNode(e.app.devices.FindHostNode("127.0.0.1"), 5);
        // Gives null when the gateway or relay 5 is not in the device tree.
        return n ? n->DataAs<TDevNodeData>() : nullptr;
    }
    // "修改" of the device tree's popup, opened over the relay.
    void EditRelayFromPopup() {
        QTreeView* tv = e.win.Tree(catDevices);
        QModelIndex relay = tv->model()->index(0, 0, tv->model()->index(0, 0));
        // The signal is emitted directly instead of a right click. The popup it shows is hidden so
        // it cannot block, and then "修改" is triggered as the user's pick would be.
        emit tv->customContextMenuRequested(tv->visualRect(relay).center());
        e.win.findChild<QMenu*>("PopupMenu1")->hide();
        e.win.findChild<QAction*>("N42")->trigger();
    }

    TEditorUnderTest e;
    std::string dir;
};

} // namespace

TEST(GridCurrentRow, AddCopiesTheRowTheUserSelected) {
    // Each category gets a fresh rig, so the two passes share no state.
    for (TCategory category : {catScenes, catTimers}) {
        SCOPED_TRACE(category);
        TRulesRig r;
        if (category == catScenes)
            r.e.app.scenes.CreateScene("127.0.0.1", 1, "", "", "", "");
        else
            r.e.app.timers.CreateTimer("127.0.0.1", 1, "", "", "", "");
        r.ShowFirstItem(category);
        for (int i = 0; i < 3; ++i)
            r.e.win.ActionButton(0)->click(); // 增加
        ASSERT_EQ(r.Cell(category, 2, 3), "1,3");
        // The user picks row 1; "增加" copies it with the next port.
        r.ClickCell(category, 1, 3);
        r.e.win.ActionButton(0)->click();
        // Row 1 holds 1,1, so its copy with the next port reads 1,2 and lands in grid row 4, which
        // is view row 3.
        EXPECT_EQ(r.Cell(category, 2, 4), "1,2");
        // And the new row is the view's current row.
        EXPECT_EQ(r.e.win.Grid(category)->currentIndex().row(), 3);
    }
}

TEST(GridDropDown, APickStoresNoSnapshotNowOrWhenTheListIsReopened) {
    TRulesRig r;
    r.e.app.scenes.CreateScene("127.0.0.1", 1, "", "", "", "");
    r.ShowFirstItem(catScenes);
    r.e.win.ActionButton(0)->click();
    const int before = r.e.app.project.undoIndex;
    PickInGrid(r.e.win, catScenes, 1, 1, QStringLiteral("调光"));
    EXPECT_EQ(r.Cell(catScenes, 1, 1), "调光");
    // The undo index must stay where it was before the pick, so choosing from the list adds no
    // undo step.
    EXPECT_EQ(r.e.app.project.undoIndex, before);
    // Reopening the same list and leaving it with Escape changes nothing.
    QTableView* gv = r.e.win.Grid(catScenes);
    QModelIndex cell = gv->model()->index(0, 1);
    gv->setCurrentIndex(cell);
    gv->edit(cell);
    auto* box = OpenEditor<QComboBox>(gv);
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.e.app.project.undoIndex, before);
}

TEST(TreePopup, EditOverEmptySpaceOfTheDeviceTreeDoesNothing) {
    TRulesRig r;
    QTreeView* tv = r.e.win.Tree(catDevices);
    QModelIndex gateway = tv->model()->index(0, 0);
    tv->setCurrentIndex(gateway);
    // The point 5 px above the viewport's bottom lies under no item, which the assertion checks.
    // The gateway is still current there, so the test shows the popup acts on the clicked
    // position, not on the current row.
    QPoint empty(5, tv->viewport()->height() - 5);
    ASSERT_FALSE(tv->indexAt(empty).isValid());
    emit tv->customContextMenuRequested(empty);
    auto* popup = r.e.win.findChild<QMenu*>("PopupMenu1");
    popup->hide();
    QAction* edit = r.e.win.findChild<QAction*>("N42");
    ASSERT_TRUE(edit->isVisible());
    // ModalsDuring lists the modal dialogs opened during the call. An empty list means nothing
    // opened.
    EXPECT_EQ(ModalsDuring([&] { edit->trigger(); }), std::vector<std::string>{});
    // Over the gateway it edits the gateway.
    emit tv->customContextMenuRequested(tv->visualRect(gateway).center());
    popup->hide();
    EXPECT_EQ(ModalsDuring([&] { edit->trigger(); }), std::vector<std::string>{"TfmDevName"});
}

TEST(DialogFaces, AddressDialogHasBoundedSpinFieldsAndReturnConfirms) {
    TRulesRig r;
    r.e.app.scenes.CreateScene("127.0.0.1", 1, "", "", "", "");
    r.ShowFirstItem(catScenes);
    r.e.win.ActionButton(0)->click();
    AnswerNextDialog([](QWidget* d) {
        EXPECT_EQ(d->findChild<QPushButton*>("Button1")->text(), QStringLiteral("确认"));
        EXPECT_EQ(d->findChild<QPushButton*>("Button2")->text(), QStringLiteral("返回"));
        auto* device = d->findChild<QSpinBox*>("FlatInteger1");
        auto* port = d->findChild<QSpinBox*>("FlatInteger2");
        ASSERT_NE(device, nullptr);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(device->minimum(), 1);
        EXPECT_EQ(device->maximum(), 65535);
        EXPECT_EQ(port->minimum(), 0);
        EXPECT_EQ(port->maximum(), 255);
        EXPECT_NE(device->buttonSymbols(), QAbstractSpinBox::NoButtons);
        // 300 is above the maximum, so the spin box holds 255. The cell below then reads device 9,
        // port 255.
        port->setValue(300); // clamped
        device->setValue(9);
        QTest::keyClick(device, Qt::Key_Return);
    });
    // Double-clicking view column 2 of row 1 opens the address dialog that the callback answers.
    r.DoubleClickCell(catScenes, 1, 2);
    EXPECT_EQ(r.Cell(catScenes, 2, 1), "9,255");
}

TEST(DialogFaces, TimeAndOperationDialogButtonsAndTheGridHint) {
    TRulesRig r;
    const QString hint = QStringLiteral("选中类型，按F10,F11可上下移动设备名");
    EXPECT_EQ(r.e.win.Grid(catScenes)->toolTip(), hint);
    EXPECT_EQ(r.e.win.Grid(catTimers)->toolTip(), hint);

    r.e.app.timers.CreateTimer("127.0.0.1", 1, "", "", "", "");
    r.ShowFirstItem(catTimers);
    r.e.win.ActionButton(0)->click();
    std::vector<QString> texts;
    // Both dialogs are closed with Button2 after their labels are recorded. The first button's
    // label differs between the time dialog and the operation dialog.
    auto buttons = [&texts](QWidget* d) {
        texts.push_back(d->findChild<QPushButton*>("Button1")->text());
        texts.push_back(d->findChild<QPushButton*>("Button2")->text());
        Click(d, "Button2");
    };
    AnswerNextDialog(buttons);
    r.DoubleClickCell(catTimers, 1, 4); // 定时时间
    AnswerNextDialog(buttons);
    r.DoubleClickCell(catTimers, 1, 5); // 操作
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("确认"), QStringLiteral("返回"),
                                           QStringLiteral("确定"), QStringLiteral("返回")}));
}

TEST(DialogFaces, FailedArchiveIsShownWithTheInformationIcon) {
    TRulesRig r;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text, title;
    AnswerNextDialog([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        text = box->text();
        title = box->windowTitle();
        // Accepting closes the box, so ZipDirectory can return its result.
        box->accept();
    });
    // The target's parent folders do not exist, so the archive cannot be written and the failure
    // box is shown.
    EXPECT_FALSE(ZipDirectory(r.dir + "/no/such/dir/x.zip", r.dir + "/none"));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(text, QStringLiteral("压缩文件失败"));
    EXPECT_EQ(title, QStringLiteral("错误"));
}

TEST(DialogFaces, QuitWithoutAProjectRunsTheCloseCommand) {
    TEditorUnderTest e;
    ShowActive(e.win);
    // No project is open, so the action reports this in the memo and still hides the window.
    e.win.FindAction("N12")->trigger();
    EXPECT_TRUE(MemoHas(e.win, "请先打开工程！"));
    EXPECT_FALSE(e.win.isVisible());
}

TEST(DeviceDialog, TabLeavesTheNotesAndAModelChangeKeepsSharedPortNames) {
    TRulesRig r;
    QTreeView* tv = r.e.win.Tree(catDevices);
    tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    r.NamePort(1, QStringLiteral("客厅"));
    r.NamePort(8, QStringLiteral("阳台"));
    // Port 8 is index 7 in ports.
    ASSERT_EQ(r.Relay()->ports.at(7).name1, "阳台");

    // The new model (four dimmer ports) has no port 8: the user is asked first.
    auto changeModel = [&](QMessageBox::StandardButton answer) {
        // The dialog is activated and the test waits for it to be active, so the key clicks reach
        // the memo. selectAll makes "a" replace whatever was there. Tab must move focus on instead
        // of entering a tab character.
        AnswerNextDialog([answer](QWidget* d) {
            auto* memo = d->findChild<QPlainTextEdit*>("mMemo");
            ASSERT_NE(memo, nullptr);
            d->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            memo->setFocus();
            memo->selectAll();
            QTest::keyClicks(memo, "a");
            QTest::keyClick(memo, Qt::Key_Tab);
            EXPECT_EQ(memo->toPlainText(), "a");
            EXPECT_FALSE(memo->hasFocus());
            Set<QComboBox>(d, "etDispSerial",
                           [](QComboBox* w) { w->setCurrentText(QStringLiteral("四路调光器")); });
            // The question appears during the Button1 click, so its answer is armed first.
            AnswerNextDialog([answer](QWidget* q) { PressBoxButton(q, answer); });
            Click(d, "Button1");
        });
        r.EditRelayFromPopup();
    };
    // Answering No discards the whole edit: all 8 ports with their names stay, and the typed notes
    // are not stored either.
    changeModel(QMessageBox::No);
    ASSERT_EQ(r.Relay()->ports.size(), 8u);
    EXPECT_EQ(r.Relay()->ports.at(7).name1, "阳台");
    EXPECT_EQ(r.Relay()->info.notes, "");

    // Answering Yes keeps the name of port 1, which both models share, and gives it the new
    // model's type. The notes are stored, and the grid's name column shows the kept name.
    changeModel(QMessageBox::Yes);
    ASSERT_EQ(r.Relay()->ports.size(), 4u);
    EXPECT_EQ(r.Relay()->ports.at(0).name1, "客厅");
    EXPECT_EQ(r.Relay()->ports.at(0).type->name, "调光");
    EXPECT_EQ(r.Relay()->info.notes, "a");
    EXPECT_EQ(r.Cell(catDevices, 2, 1), "客厅");
}
