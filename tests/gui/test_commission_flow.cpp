// "检查工程" and "全部编译" through their windows: a finding double-clicked shows its
// scene and row; the compile dialog reports every gateway.
#include "../../bench/project_generator.hpp"
#include "../e2e/gateway_process.hpp"
#include "gui_util.hpp"

#include "common/paths.hpp"
#include "editors/panel_data.hpp"
#include "editors/scene_data.hpp"
#include "project/compile.hpp"
#include "tools/gateway_diff.hpp"
#include "ui/diff_form.hpp"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// A generated project with two gateways; in the first, scene 2 has a failing row 2,
// panel 5's second key calls a scene the gateway lacks, the second virtual key a device
// the tree lacks.
struct TOpenProject {
    std::string dir;
    // A generated project of 2 gateways, each with 2 devices of 2 ports and 2 scenes of 2 actions.
    // Three faults are then edited into the first gateway, and the project is saved and loaded
    // into the editor.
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
        // The last scene of the first host is scene 2, and its last action is row 2. That action
        // gets an option of 300, which the check reports as a compile error in s2.json row 2.
        pugi::xml_node scene2 = root.child("scene").child("host").child("list").last_child();
        scene2.child("scenes").last_child().child("opt").text().set("开(300,0,0,0)");
        const std::string gw = bench::GatewayIp(0);
        // Each gateway has only scenes 1 and 2, so the second key, calling scene 9, is a finding.
        bench::AddKeys(root, "panel", gw, 5,
                       {{"t04_scene", "1", "调用", "nil", "", "无"},
                        {"t04_scene", "9", "调用", "nil", "", "无"}});
        // Virtual keys on the gateway itself. Device 9 is beyond the two devices per gateway, so
        // the second key is a finding.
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
    // Runs the check. Its window must list exactly the three findings below, in this order.
    e.win.FindAction("NCheck")->trigger();
    auto* dialog = e.win.findChild<QWidget*>("fmCheck");
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>("FindingList");
    ASSERT_NE(list, nullptr);
    const std::string gw = bench::GatewayIp(0);
    struct TCase {
        std::string line;
        TCategory category;
        int item; // scene or panel number; -1: the gateway node (virtual keys)
        int row;  // grid row from 0
    };
    // The text gives the row counted from 1, and `row` counts from 0. The virtual finding has no
    // item, so that field between the slashes is empty.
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
        // Trees are indexed by category. The node's data is a host, scene or panel, depending on
        // what the finding points at.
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
        // The finding's row must be the selected row of the grid shown.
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
    // N25 opens a modal dialog, and `trigger` returns only once the dialog closes. So the answer
    // is registered first: it compiles everything, copies the report and closes with Button2.
    AnswerNextDialog([&](QWidget* d) {
        Click(d, "CompileAllButton");
        report = d->findChild<QPlainTextEdit*>("ReportMemo")->toPlainText().toStdString();
        Click(d, "Button2");
    });
    e.win.FindAction("N25")->trigger();
    EXPECT_NE(report.find(bench::GatewayIp(0) + ": 对象文件"), std::string::npos) << report;
    // The first gateway's bad scene makes its report line say there are errors.
    EXPECT_NE(report.find("有错误"), std::string::npos) << report;
    EXPECT_NE(report.find(bench::GatewayIp(1) + ": 对象文件"), std::string::npos) << report;
    EXPECT_TRUE(FileExists(ArchivePath(p.dir, bench::GatewayIp(1))));
    // The first gateway's archive is written even though its report shows errors.
    EXPECT_TRUE(FileExists(ArchivePath(p.dir, bench::GatewayIp(0))));
}

// Waits (processing events) until done() holds or 10 s pass.
bool WaitFor(const std::function<bool()>& done) {
    // The final call of `done` tells the caller whether the condition was met or the 10 s ran out.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QTest::qWait(20);
    return done();
}

std::vector<std::string> ListLines(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

// A generated project of gateways 127.0.0.1 and 127.0.0.2 in dir, opened in the editor.
bool OpenLoopbackProject(TEditorUnderTest& e, const std::string& dir, pugi::xml_document& doc) {
    bench::TProjectShape shape;
    shape.gateways = 2;
    shape.devicesPerGateway = 2;
    shape.portsPerDevice = 2;
    shape.scenesPerGateway = 2;
    shape.actionsPerScene = 2;
    bench::GenerateProject(doc, shape, "p.xml");
    for (pugi::xpath_node ip : doc.select_nodes("//ip"))
        ip.node().text().set(
            std::string(ip.node().text().get()) == bench::GatewayIp(0) ? "127.0.0.1" : "127.0.0.2");
    const std::string file = JoinPath(dir, "p.xml");
    // The `&&` chain stops and returns false at the first step that fails.
    return bench::SaveProjectDocument(doc, file) && e.app.project.SetProject(dir, "p.xml") &&
           e.app.project.LoadProject(file);
}

// "全部下载" to a healthy gateway on 127.0.0.1 and a corrupt one on 127.0.0.2, then
// "下载" of the healthy one: nothing else compiles or downloads meanwhile, every
// transfer is read back, the corrupt gateway is reported failed.
TEST(CommissionFlow, DownloadAllVerifiesEveryGatewayAndReports) {
    test::TGatewayProcess healthy;
    ASSERT_TRUE(healthy.started());
    // The second gateway fails on purpose with corrupt data. It is given the healthy one's file
    // port, the only file port the compile form is set to.
    test::TGatewayProcess corrupt({"--fail", "corrupt"}, "127.0.0.2",
                                  std::to_string(healthy.filePort));
    ASSERT_TRUE(corrupt.started());
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-all-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    pugi::xml_document doc;
    ASSERT_TRUE(OpenLoopbackProject(e, dir, doc));
    e.app.compileForm.filePort = healthy.filePort;
    e.app.compileForm.fileOptions.downloadIdleMs = 300;

    // The four buttons that start a job. All four must be disabled while a job runs and enabled
    // again afterwards.
    const char* const jobButtons[] = {"Button1", "Button3", "CompileAllButton",
                                      "DownloadAllButton"};
    auto enabled = [&](QWidget* d) {
        std::vector<bool> out;
        for (const char* name : jobButtons)
            out.push_back(d->findChild<QPushButton*>(name)->isEnabled());
        return out;
    };
    const std::vector<bool> none(4, false), all(4, true);
    std::vector<bool> duringAll, afterAll, duringOne, afterOne;
    std::vector<std::string> progress;
    std::string report;
    AnswerNextDialog([&](QWidget* d) {
        Click(d, "CompileAllButton");
        Click(d, "DownloadAllButton");
        // Read right after the click, while the downloads are still under way.
        duringAll = enabled(d);
        WaitFor([&] { return !e.win.Busy() && enabled(d) == all; });
        afterAll = enabled(d);
        // One row per gateway, with the address in column 0 and the progress in column 1. The
        // failed gateway's transfer also reaches 100.
        auto* grid = d->findChild<QTableWidget*>("ProgressGrid");
        for (int r = 0; r < grid->rowCount(); ++r)
            progress.push_back(grid->item(r, 0)->text().toStdString() + " " +
                               grid->item(r, 1)->text().toStdString());
        // Copied before the single download, so the report holds only the lines of "全部下载".
        report = d->findChild<QPlainTextEdit*>("ReportMemo")->toPlainText().toStdString();

        auto* hosts = d->findChild<QComboBox*>("ComboBox1");
        hosts->lineEdit()->selectAll();
        // The host box is editable. Its text is replaced with the healthy gateway's address before
        // Button3 downloads to that gateway alone.
        QTest::keyClicks(hosts->lineEdit(), "127.0.0.1");
        Click(d, "Button3");
        duringOne = enabled(d);
        WaitFor([&] { return !e.win.Busy() && enabled(d) == all; });
        afterOne = enabled(d);
        Click(d, "Button2");
    });
    e.win.FindAction("N25")->trigger();

    EXPECT_EQ(duringAll, none);
    EXPECT_EQ(afterAll, all);
    EXPECT_EQ(duringOne, none);
    EXPECT_EQ(afterOne, all);
    EXPECT_EQ(progress, (std::vector<std::string>{"127.0.0.1 100", "127.0.0.2 100"}));
    std::vector<std::string> lines;
    for (const QString& l : QString::fromStdString(report).split('\n', Qt::SkipEmptyParts))
        lines.push_back(l.toStdString());
    // One line per gateway: the healthy one passes verification, and the corrupt one fails it.
    ASSERT_EQ(lines.size(), 2u) << report;
    EXPECT_EQ(lines[0].rfind("127.0.0.1: 对象文件 ", 0), 0u) << report;
    EXPECT_NE(lines[0].find("下载成功（校验通过）"), std::string::npos) << report;
    EXPECT_EQ(lines[1].rfind("127.0.0.2: 对象文件 ", 0), 0u) << report;
    EXPECT_NE(lines[1].find("下载失败：校验失败"), std::string::npos) << report;
    // Lines of the concurrent transfers name their gateway; the single one's do not.
    for (const char* line : {"127.0.0.1: 校验通过", "127.0.0.2: 校验失败", "上传完毕", "校验通过"})
        EXPECT_TRUE(MemoHas(e.win, line)) << line;
    // The healthy gateway ended up holding exactly the archive compiled into the project.
    EXPECT_EQ(ReadFileBytes(JoinPath(healthy.filesDir(), "vesk.prj")),
              ReadFileBytes(ArchivePath(dir, "127.0.0.1")));
    DeleteDirTree(dir);
}

// The project of 127.0.0.1 and 127.0.0.2 compiled, and the archive of 127.0.0.1 sent to
// a vesk-gateway there; then "与网关比较" through its window.
TEST(CommissionFlow, CompareWithGatewayShowsWhatDiffers) {
    test::TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-diff-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = JoinPath(dir, "p.xml");
    pugi::xml_document doc;
    ASSERT_TRUE(OpenLoopbackProject(e, dir, doc));
    ASSERT_TRUE(Compile(e.app.project, "127.0.0.1", file));
    const std::string archive = ArchivePath(dir, "127.0.0.1");
    ASSERT_TRUE(UploadArchive("127.0.0.1", gw.filePort, archive, {}, {}));
    // Kept to show that comparing does not rewrite the project's own archive, even after the
    // project changes.
    const auto archiveBytes = ReadFileBytes(archive);

    e.win.show();
    // A scene of 127.0.0.2 selected: the window offers that gateway.
    e.app.ctl.SwitchCategory(catScenes);
    TTreeModel& scenes = e.app.ws.trees[catScenes];
    ASSERT_EQ(scenes.Count(), 2u);
    TTreeNode* second =
        scenes.Root(0)->DataAs<THostData>()->ip == "127.0.0.2" ? scenes.Root(0) : scenes.Root(1);
    scenes.Select(second->Child(0));
    e.win.FindAction("NDiff")->trigger();
    auto* dialog = e.win.findChild<QWidget*>("fmGatewayDiff");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("与网关比较"));
    auto* hosts = dialog->findChild<QComboBox*>("HostBox");
    auto* list = dialog->findChild<QListWidget*>("DiffList");
    auto* compare = dialog->findChild<QPushButton*>("CompareButton");
    ASSERT_TRUE(hosts && list && compare);
    EXPECT_EQ(hosts->currentText().toStdString(), "127.0.0.2");
    EXPECT_EQ(hosts->count(), 2);

    TfmGatewayDiff* model = ui::GatewayDiffModel(e.win);
    ASSERT_NE(model, nullptr);
    // The comparison reads files from this gateway process's file port.
    model->filePort = gw.filePort;
    model->fileOptions.downloadIdleMs = 300;
    // Replaces the host text, clicks compare and waits until the button is enabled again and the
    // window is idle. It then returns the lines of the result list.
    auto compareWith = [&](const char* host) {
        hosts->lineEdit()->selectAll();
        QTest::keyClicks(hosts->lineEdit(), host);
        QTest::mouseClick(compare, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return compare->isEnabled() && !e.win.Busy(); }));
        return ListLines(list);
    };

    EXPECT_EQ(compareWith("127.0.0.1"), std::vector<std::string>{"相同"});

    // One action's value changed in the editor's project: exactly that entry differs.
    pugi::xml_node host = doc.document_element().child("scene").first_child();
    if (std::string(host.child("ip").text().get()) != "127.0.0.1") host = host.next_sibling();
    pugi::xml_node action = host.child("list").first_child().child("scenes").first_child();
    ASSERT_EQ(std::string(action.child("opt").text().get()), "关(0,0,0,0)");
    // Option 4 of scene 1's first action goes from 0 to 80. The project is saved and reloaded, so
    // the comparison compiles the changed project.
    action.child("opt").text().set("关(0,0,0,80)");
    ASSERT_TRUE(bench::SaveProjectDocument(doc, file));
    ASSERT_TRUE(e.app.project.LoadProject(file));
    EXPECT_EQ(compareWith("127.0.0.1"),
              (std::vector<std::string>{"修改 s1.json", "    场景1 动作1: 值 0,0,0,0 → 0,0,0,80"}));

    // Nothing listens for 127.0.0.3: the error, and no comparison.
    const auto failed = compareWith("127.0.0.3");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("读取网关文件失败", 0), 0u) << failed[0];

    // The project's own objs/ is left as it was.
    EXPECT_EQ(ReadFileBytes(archive), archiveBytes);
    DeleteDirTree(dir);
}

} // namespace
