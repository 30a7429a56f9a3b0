// "检查工程" and "全部编译" through their windows: a finding double-clicked shows its
// scene and row; the compile dialog reports every gateway.
#include "../../bench/project_generator.hpp"
#include "gui_util.hpp"

#include "common/paths.hpp"
#include "editors/panel_data.hpp"
#include "editors/scene_data.hpp"

#include <QAction>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// A generated project with two gateways; in the first, scene 2 has a failing row 2,
// panel 5's second key calls a scene the gateway lacks, the second virtual key a device
// the tree lacks.
struct TOpenProject {
    std::string dir;
    explicit TOpenProject(TEditorUnderTest& e) {
        char tmpl[] = "/tmp/vesk-gui-check-XXXXXX";
        dir = mkdtemp(tmpl);
        bench::TProjectShape shape;
        shape.gateways = 2;
        shape.devicesPerGateway = 2;
        shape.portsPerDevice = 2;
        shape.scenesPerGateway = 2;
        shape.actionsPerScene = 2;
        pugi::xml_document doc;
        pugi::xml_node root = bench::GenerateProject(doc, shape, "p.xml");
        pugi::xml_node scene2 = root.child("scene").child("host").child("list").last_child();
        scene2.child("scenes").last_child().child("opt").text().set("开(300,0,0,0)");
        const std::string gw = bench::GatewayIp(0);
        bench::AddKeys(root, "panel", gw, 5,
                       {{"t04_scene", "1", "调用", "nil", "", "无"},
                        {"t04_scene", "9", "调用", "nil", "", "无"}});
        bench::AddKeys(root, "virtual", gw, 0,
                       {{"t01_switch", "1,1", "开", "nil", "", "无"},
                        {"t01_switch", "9,1", "开", "nil", "", "无"}});
        bench::SaveProjectDocument(doc, JoinPath(dir, "p.xml"));
        e.app.project.SetProject(dir, "p.xml");
        e.app.project.LoadProject(JoinPath(dir, "p.xml"));
    }
    ~TOpenProject() { DeleteDirTree(dir); }
};

TEST(CommissionFlow, DoubleClickedFindingShowsItsItemAndRow) {
    TEditorUnderTest e;
    TOpenProject p(e);
    ASSERT_TRUE(e.app.project.IsOpen());
    e.win.show();
    e.win.FindAction("NCheck")->trigger();
    auto* dialog = e.win.findChild<QWidget*>("fmCheck");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("FindingList");
    ASSERT_NE(list, nullptr);
    const std::string gw = bench::GatewayIp(0);
    struct TCase {
        std::string line;
        int category;
        int item; // scene or panel number; -1: the gateway node (virtual keys)
        int row;  // grid row from 0
    };
    const std::vector<TCase> cases = {
        {gw + " / 场景 / 2 / 2: 编译s2.json-第2行出错", catScenes, 2, 1},
        {gw + " / 面板 / 5 / 2: 调用的场景不存在: 9", catPanels, 5, 1},
        {gw + " / 虚拟 /  / 2: 设备不在设备树中: 9,1", catVirtual, -1, 1},
    };
    ASSERT_EQ(list->count(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.line);
        QListWidgetItem* item = list->item(static_cast<int>(i));
        EXPECT_EQ(item->text().toStdString(), c.line);
        // Start each from another category, so the jump is the finding's own doing.
        e.app.ctl.SwitchCategory(catDevices);
        const QRect rect = list->visualItemRect(item);
        // A double click is a click, then the double-click event.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(e.app.ctl.Category(), c.category);
        TTreeNode* selected = e.app.ws.trees[static_cast<size_t>(c.category)].Selected();
        ASSERT_NE(selected, nullptr);
        if (c.item < 0) {
            ASSERT_NE(selected->DataAs<THostData>(), nullptr);
            EXPECT_EQ(selected->DataAs<THostData>()->ip, gw);
        } else if (c.category == catScenes) {
            ASSERT_NE(selected->DataAs<TSceneNodeData>(), nullptr);
            EXPECT_EQ(selected->DataAs<TSceneNodeData>()->id, c.item);
        } else {
            ASSERT_NE(selected->DataAs<TPanelNodeData>(), nullptr);
            EXPECT_EQ(selected->DataAs<TPanelNodeData>()->id, c.item);
        }
        QTableView* grid = e.win.Grid(c.category);
        EXPECT_TRUE(grid->isVisible());
        ASSERT_TRUE(grid->selectionModel()->hasSelection());
        EXPECT_EQ(grid->selectionModel()->selectedIndexes().front().row(), c.row);
    }
    // Nothing was compiled into the project's objs/.
    EXPECT_FALSE(FileExists(ArchivePath(p.dir, gw)));
    EXPECT_FALSE(FileExists(ArchivePath(p.dir, bench::GatewayIp(1))));
}

TEST(CommissionFlow, CompileAllReportsEveryGateway) {
    TEditorUnderTest e;
    TOpenProject p(e);
    ASSERT_TRUE(e.app.project.IsOpen());
    std::string report;
    AnswerNextDialog([&](QWidget* d) {
        Click(d, "CompileAllButton");
        report = d->findChild<QPlainTextEdit*>("ReportMemo")->toPlainText().toStdString();
        Click(d, "Button2");
    });
    e.win.FindAction("N25")->trigger();
    EXPECT_NE(report.find(bench::GatewayIp(0) + ": 对象文件"), std::string::npos) << report;
    EXPECT_NE(report.find("有错误"), std::string::npos) << report;
    EXPECT_NE(report.find(bench::GatewayIp(1) + ": 对象文件"), std::string::npos) << report;
    EXPECT_TRUE(FileExists(ArchivePath(p.dir, bench::GatewayIp(1))));
    EXPECT_TRUE(FileExists(ArchivePath(p.dir, bench::GatewayIp(0))));
}

} // namespace
