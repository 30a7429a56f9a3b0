// Text typed into a grid cell without Return is taken before anything reads the project:
// every command, switch, selection change and button of the window.
#include "gui_util.hpp"

#include "common/paths.hpp"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace vesk;
using namespace vesk::test;

namespace {

// A project with gateway 127.0.0.1 and relay 5 (RM08), the device shown, the window on
// screen and active.
struct TCommitRig {
    // A fresh project is cleared and snapshotted before the relay is added, so undo has a state
    // with an empty port name to step back to.
    TCommitRig() {
        char tmpl[] = "/tmp/vesk-gui-XXXXXX";
        dir = mkdtemp(tmpl);
        auto& p = e.app.project;
        p.SetProject(dir, "site");
        p.ClearScratch();
        p.TakeSnapshot();
        e.app.devices.AddDevice("127.0.0.1", 5, "", "RM08");
        ShowActive(e.win);
        QTreeView* tv = e.win.Tree(catDevices);
        // This selects the first child of the first top-level row, the relay under the gateway, so
        // the device grid shows the relay's ports.
        tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
    }
    ~TCommitRig() { DeleteDirTree(dir); }

    // Opens the cell's in-place editor with F2 and types text, without Return.
    void Type(TCategory category, int row, int col, const QString& text) {
        QTableView* gv = e.win.Grid(category);
        gv->setFocus();
        // The row argument counts from 1, as in the grid model's Cell(2, 1) read later for row 1,
        // column 2; the view index is one less, and the column passes through unchanged.
        gv->setCurrentIndex(gv->model()->index(row - 1, col));
        QTest::keyClick(gv, Qt::Key_F2);
        // A null editor means F2 did not open in-place editing, and the test stops there.
        auto* editor = OpenEditor<QLineEdit>(gv);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        // The editor is kept so a test can send keys to it while it still has focus, as the Ctrl+S
        // case does.
        editor_ = editor;
    }
    QLineEdit* Editor() const { return editor_; }

    // Name 1 of port 1 of the relay, as the editor holds it.
    std::string PortName() {
        TTreeNode* dev = e.app.devices.FindDeviceNode(e.app.devices.FindHostNode("127.0.0.1"), 5);
        return dev ? dev->DataAs<TDevNodeData>()->ports.at(0).name1 : "<none>";
    }
    // Name 1 of the first port in a project file.
    static std::string SavedPortName(const std::string& path) {
        pugi::xml_document doc;
        // A missing or unparsable file yields "<no file>" instead of an empty name.
        if (!doc.load_file(path.c_str())) return "<no file>";
        // The path selects the first name1 in document order, which is the relay's first port.
        return doc.select_node("/vesk/devName/host/list/device/ports/port/name1")
            .node()
            .text()
            .get();
    }
    void ClickTool(const char* name) {
        auto* bar = e.win.findChild<QToolBar*>("ToolBar1");
        ASSERT_NE(bar, nullptr);
        // The click goes to the toolbar's own button for the action, the way a user reaches it,
        // instead of triggering the action directly.
        QWidget* button = bar->widgetForAction(e.win.FindAction(name));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::string ProjectFile() const { return dir + "/site.xml"; }

    TEditorUnderTest e;
    std::string dir;

  private:
    QLineEdit* editor_ = nullptr;
};

} // namespace

TEST(EditCommit, SaveByShortcutAndToolbarWritesTheTypedText) {
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "abc");
        // Ctrl+S is sent to the open editor itself, so saving must take the typed text before the
        // editor closes.
        QTest::keyClick(r.Editor(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(MemoHas(r.e.win, "工程保存完毕！"));
        EXPECT_EQ(TCommitRig::SavedPortName(r.ProjectFile()), "abc");
    }
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "def");
        r.ClickTool("TbSavePrj");
        EXPECT_EQ(TCommitRig::SavedPortName(r.ProjectFile()), "def");
        // The edit has ended: the cell shows the text and no editor is left open.
        EXPECT_EQ(r.e.app.ws.grids[catDevices]->Cell(2, 1), "def");
        EXPECT_EQ(OpenEditor<QLineEdit>(r.e.win.Grid(catDevices)), nullptr);
    }
}

TEST(EditCommit, SaveAsCompileAndCloseTakeTheTypedText) {
    {
        TCommitRig r;
        std::string copy = r.dir + "/copy.xml";
        // The hook replaces the Save As file dialog with a fixed path in the project folder.
        r.e.app.actions.onSaveAsPath = [copy] { return std::optional<std::string>(copy); };
        r.Type(catDevices, 1, 2, "as");
        r.e.win.FindAction("N6")->trigger();
        EXPECT_EQ(TCommitRig::SavedPortName(copy), "as");
    }
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "cvs");
        // The answer sets the host, clicks Button1 and then Button2 on the dialog that the compile
        // button opens.
        AnswerNextDialog([](QWidget* d) {
            Set<QComboBox>(d, "ComboBox1", [](QComboBox* w) { w->setEditText("127.0.0.1"); });
            Click(d, "Button1");
            Click(d, "Button2");
        });
        r.ClickTool("TbCompliePrj");
        auto names = ReadFileBytes(r.dir + "/objs/127.0.0.1/name.cvs");
        ASSERT_TRUE(names.has_value());
        // rfind with position 0 is a starts-with test: the first line of name.cvs must be the
        // relay's row carrying the typed name.
        EXPECT_EQ(names->rfind("FE000501,cvs,,,\r\n", 0), 0u) << *names;
    }
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "bye");
        // Yes on the close prompt saves before closing.
        AnswerNextDialog([](QWidget* d) { PressBoxButton(d, QMessageBox::Yes); });
        r.ClickTool("TbClose");
        EXPECT_FALSE(r.e.app.project.IsOpen());
        EXPECT_EQ(TCommitRig::SavedPortName(r.ProjectFile()), "bye");
    }
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "win");
        AnswerNextDialog([](QWidget* d) { PressBoxButton(d, QMessageBox::Yes); });
        // close() returns true only when the window accepted the close.
        EXPECT_TRUE(r.e.win.close());
        EXPECT_EQ(TCommitRig::SavedPortName(r.ProjectFile()), "win");
    }
}

TEST(EditCommit, UndoStepsBackOverTheTypedTextAndRedoBringsItBack) {
    TCommitRig r;
    r.Type(catDevices, 1, 2, "abc");
    // One undo must remove the typed name as a single step back to the snapshot, and redo must
    // bring it back.
    r.ClickTool("sSpeedButton6");
    EXPECT_EQ(r.PortName(), "");
    r.ClickTool("sSpeedButton7");
    EXPECT_EQ(r.PortName(), "abc");
}

TEST(EditCommit, CategorySwitchTreeSelectionAndActionButtonsTakeTheTypedText) {
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "sw");
        r.e.win.CategoryButton(catScenes)->click();
        EXPECT_EQ(r.PortName(), "sw");
    }
    {
        TCommitRig r;
        r.Type(catDevices, 1, 2, "sel");
        QTreeView* tv = r.e.win.Tree(catDevices);
        // Moving the selection to the gateway row leaves the relay, which must not lose the
        // pending edit.
        tv->setCurrentIndex(tv->model()->index(0, 0)); // the gateway
        EXPECT_EQ(r.PortName(), "sel");
    }
    {
        // A scene's delay typed in place, then "增加".
        TCommitRig r;
        r.e.win.CategoryButton(catScenes)->click();
        TTreeNode* scene = r.e.app.scenes.CreateScene("127.0.0.1", 1, "", "", "", "");
        QTreeView* tv = r.e.win.Tree(catScenes);
        tv->setCurrentIndex(tv->model()->index(0, 0, tv->model()->index(0, 0)));
        ASSERT_EQ(r.e.app.scenes.CurrentNode(), scene);
        // The first click adds a row; the delay is then typed into it, and the second click must
        // commit "7" before adding, giving two actions.
        r.e.win.ActionButton(0)->click();
        r.Type(catScenes, 1, 5, "7");
        r.e.win.ActionButton(0)->click();
        const auto& actions = scene->DataAs<TSceneNodeData>()->actions;
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[0].delay, "7");
    }
}
