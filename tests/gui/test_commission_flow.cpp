// "检查工程" and "全部编译" through their windows: a finding double-clicked shows its
// scene and row; the compile dialog reports every gateway.
#include "../../bench/project_generator.hpp"
#include "gui_util.hpp"

#include "common/paths.hpp"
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

// A generated project with two gateways; scene 2 of the first has a failing row 2.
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
        bench::SaveProjectDocument(doc, JoinPath(dir, "p.xml"));
        e.app.project.SetProject(dir, "p.xml");
        e.app.project.LoadProject(JoinPath(dir, "p.xml"));
    }
    ~TOpenProject() { DeleteDirTree(dir); }
};

TEST(CommissionFlow, DoubleClickedFindingShowsItsSceneAndRow) {
    TEditorUnderTest e;
    TOpenProject p(e);
    ASSERT_TRUE(e.app.project.IsOpen());
    e.win.show();
    e.win.FindAction("NCheck")->trigger();
    auto* dialog = e.win.findChild<QWidget*>("fmCheck");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("FindingList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(),
              bench::GatewayIp(0) + " / 场景 / 2 / 2: 编译s2.json-第2行出错");
    const QRect rect = list->visualItemRect(list->item(0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(e.app.ctl.Category(), catScenes);
    TTreeNode* selected = e.app.ws.trees[catScenes].Selected();
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(selected->DataAs<TSceneNodeData>(), nullptr);
    EXPECT_EQ(selected->DataAs<TSceneNodeData>()->id, 2);
    QTableView* grid = e.win.Grid(catScenes);
    ASSERT_TRUE(grid->selectionModel()->hasSelection());
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().front().row(), 1);
    // Nothing was written in the project.
    EXPECT_FALSE(DirectoryExists(JoinPath(p.dir, "objs")));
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
