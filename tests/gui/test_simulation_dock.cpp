// The "仿真" dock over a virtual gateway: ports show what the gateway reports and refresh
// while the dock is open; a panel key button presses the key on the gateway.
#include "../e2e/gateway_process.hpp"
#include "gui_util.hpp"

#include "comm/tcp_cmd.hpp"
#include "common/paths.hpp"
#include "project/compile.hpp"
#include "tools/simulation.hpp"
#include "ui/tool_forms.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Polls every 20 ms for up to five seconds; qWait keeps the event loop running so the dock's
// refreshes arrive. The final call gives one more check after time runs out.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(20);
    return done();
}

// Finds the row whose columns 0 and 1 hold the device and port numbers, and returns column 3.
QString Cell(QTableWidget* grid, int device, int port) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == QString::number(device) &&
            grid->item(r, 1)->text() == QString::number(port))
            return grid->item(r, 3)->text();
    // A value no port shows, so a missing row fails any comparison and shows up in failure
    // messages.
    return "<no row>";
}

QStringList Items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A copy of the sample in a folder of its own; the window's gateway is a vesk-gateway.
struct TDockRig {
    // Each rig gets its own folder, so compile output and edits don't clash between tests.
    TDockRig() {
        char tmpl[] = "/tmp/vesk-gui-sim-XXXXXX";
        dir = mkdtemp(tmpl);
        project = JoinPath(dir, "sample.xml");
        WriteFileBytes(project, ReadFileBytes(std::string(VESK_DATA) + "/sample.xml").value_or(""),
                       nullptr);
    }
    ~TDockRig() { DeleteDirTree(dir); }

    // The dock opened from its menu item, its reads and presses going to the gateway.
    QDockWidget* OpenDock() {
        // The ports are set before the menu item opens the dock, so its first read already goes to
        // the gateway process.
        TfmSimulation* model = ui::SimulationModel(e.win);
        if (!model) return nullptr;
        model->cmdPort = gw.cmdPort;
        model->controlPort = gw.controlPort;
        ShowActive(e.win);
        e.win.FindAction("NSim")->trigger();
        return e.win.findChild<QDockWidget*>("fmSimulation");
    }
    // "打开工程" with path typed into its dialog.
    void OpenThroughWindow(const std::string& path) {
        // The callback captures path by reference; it runs during the trigger below, while path is
        // still alive.
        AnswerNextDialog([&](QWidget* d) {
            Set<QLineEdit>(d, "etFile",
                           [&](QLineEdit* w) { w->setText(QString::fromStdString(path)); });
            Click(d, "Button1");
        });
        e.win.FindAction("TbOpenPrj")->trigger();
    }
    // Counts gateway log lines holding "port read" from index from onward.
    size_t PortReadsSince(size_t from) {
        size_t n = 0;
        const auto lines = gw.lines();
        for (size_t i = from; i < lines.size(); ++i)
            n += lines[i].find("port read") != std::string::npos;
        return n;
    }

    // gw is declared before e, so the gateway starts before the editor and is destroyed after it.
    TGatewayProcess gw;
    TEditorUnderTest e;
    std::string dir;
    std::string project;
};

} // namespace

TEST(SimulationDock, ShowsLivePortValuesAndPressesPanelAndSensorKeys) {
    TDockRig rig;
    ASSERT_TRUE(rig.gw.started());
    auto& e = rig.e;
    // The sample compiled and downloaded: the gateway runs its bindings and scenes.
    ASSERT_TRUE(e.app.project.OpenProject(rig.project));
    // Compiling writes the host's archive, which is uploaded to the gateway's file port; the log
    // line counted from installed shows it took the ports.
    ASSERT_TRUE(Compile(e.app.project, "127.0.0.1", rig.project));
    const size_t installed = rig.gw.lineCount();
    ASSERT_TRUE(
        UploadArchive("127.0.0.1", rig.gw.filePort, ArchivePath(rig.dir, "127.0.0.1"), {}, {}));
    ASSERT_FALSE(rig.gw.waitForLog("installation: 14 ports", 5000, installed).empty());

    QDockWidget* dock = rig.OpenDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    auto* grid = dock->findChild<QTableWidget*>("gridSim");
    auto* panels = dock->findChild<QComboBox*>("cbPanel");
    EXPECT_EQ(dock->findChild<QComboBox*>("cbHost")->currentText(), "127.0.0.1");
    // The first refresh shows device 1, port 1 at all zeros.
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 1, 1) == "0,0,0,0"; }))
        << Cell(grid, 1, 1).toStdString();

    // A write from elsewhere shows up at the next refresh.
    tTcpCmd cmd;
    // Written straight to the command port, outside the editor, so only the dock's refresh can
    // reveal the new value of device 2, port 1.
    cmd.execute(rig.gw.host(), rig.gw.cmdPort,
                std::string("\xFE\x00\x10\x02\x01\x00\x04\x00\x00\x02\xB4\xCA", 12), 500);
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 2, 1) == "180,2,0,0"; }))
        << Cell(grid, 2, 1).toStdString();

    // Panel 10, key 3 calls scene 1, which switches the light 1,1 on.
    EXPECT_EQ(Items(panels), (QStringList{"面板10", "感应20"}));
    auto* key = dock->findChild<QPushButton*>("bnKey3");
    ASSERT_NE(key, nullptr);
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 1, 1) == "1,0,0,0"; }))
        << Cell(grid, 1, 1).toStdString();
    EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "按键 10-3: press ran its binding"); }));

    // Sensor 20, input 1 switches the pendant 1,3 on.
    panels->setFocus();
    // The Down key moves to "感应20", which rebuilds the key buttons, so bnKey1 is looked up again.
    QTest::keyClick(panels, Qt::Key_Down);
    ASSERT_EQ(panels->currentText(), "感应20");
    key = dock->findChild<QPushButton*>("bnKey1");
    ASSERT_NE(key, nullptr);
    // Still off before the press, so the change below comes from the sensor input.
    EXPECT_EQ(Cell(grid, 1, 3).toStdString(), "0,0,0,0");
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 1, 3) == "1,0,0,0"; }))
        << Cell(grid, 1, 3).toStdString();

    // Closed from its title bar, the dock reads nothing more.
    auto* close = dock->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dock->isVisible());
    // Lets a read already under way finish, so only reads started after closing are counted.
    QTest::qWait(300); // a round under way when it closed ends
    const size_t closed = rig.gw.lineCount();
    // Two and a half refresh periods with no port read show the refresh stopped with the dock.
    QTest::qWait(TfmSimulation::kRefreshMs * 5 / 2);
    EXPECT_EQ(rig.PortReadsSince(closed), 0u);
}

TEST(SimulationDock, FollowsTheProjectOpenedInTheWindow) {
    TDockRig rig;
    ASSERT_TRUE(rig.gw.started());
    // A second project: the sample with relay 1 renumbered 7.
    const std::string bytes = ReadFileBytes(rig.project).value_or("");
    ASSERT_GT(bytes.size(), 2u);
    // The first two bytes are kept aside, and the rest is read as UTF-16 code units and written
    // back behind them.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                                      static_cast<qsizetype>((bytes.size() - 2) / 2));
    const qsizetype at = text.indexOf("<id>1</id>");
    ASSERT_GE(at, 0);
    // "<id>1</id>" and "<id>7</id>" are both 10 characters long; only the first occurrence
    // changes.
    text.replace(at, 10, "<id>7</id>");
    const std::string other = JoinPath(rig.dir, "other.xml");
    ASSERT_TRUE(
        WriteFileBytes(other,
                       bytes.substr(0, 2) + std::string(reinterpret_cast<const char*>(text.utf16()),
                                                        static_cast<size_t>(text.size()) * 2),
                       nullptr));

    rig.OpenThroughWindow(rig.project);
    QDockWidget* dock = rig.OpenDock();
    ASSERT_NE(dock, nullptr);
    auto* grid = dock->findChild<QTableWidget*>("gridSim");
    auto* panels = dock->findChild<QComboBox*>("cbPanel");
    EXPECT_NE(Cell(grid, 1, 1), "<no row>");
    panels->setFocus();
    QTest::keyClick(panels, Qt::Key_Down);
    ASSERT_EQ(panels->currentText(), "感应20");

    // The dock follows the newly opened project: device 7 rows appear, device 1 rows disappear,
    // and host, panel list and chosen panel stay.
    rig.OpenThroughWindow(other);
    ASSERT_EQ(rig.e.app.project.ProjectPath(), other);
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 7, 1) == "0,0,0,0"; }))
        << Cell(grid, 7, 1).toStdString();
    EXPECT_EQ(Cell(grid, 1, 1).toStdString(), "<no row>");
    EXPECT_EQ(dock->findChild<QComboBox*>("cbHost")->currentText(), "127.0.0.1");
    EXPECT_EQ(Items(panels), (QStringList{"面板10", "感应20"}));
    EXPECT_EQ(panels->currentText(), "感应20") << "the panel shown stays";
}

TEST(SimulationDock, RefusesKeyPressesForAGatewayOffThisComputer) {
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-sim-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    e.app.project.SetProject(dir, "site");
    e.app.devices.AddHost("192.168.1.100", "HX300R", "");
    e.app.devices.AddDevice("192.168.1.100", 10, "", "KP04");
    // Nothing of it has ports, so the dock reads nothing there either: this test must
    // send nothing off the computer.
    TfmSimulation probe;
    // A separate model loaded from the same data checks the premise: no port rows and one panel,
    // so opening the dock reads nothing from 192.168.1.100.
    probe.host = "192.168.1.100";
    probe.Load(e.app.devices, e.app.panels, e.app.sensors);
    ASSERT_TRUE(probe.rows.empty());
    ASSERT_EQ(probe.panels.size(), 1u);

    ShowActive(e.win);
    e.win.FindAction("NSim")->trigger();
    auto* dock = e.win.findChild<QDockWidget*>("fmSimulation");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->findChild<QComboBox*>("cbHost")->currentText(), "192.168.1.100");
    auto* key = dock->findChild<QPushButton*>("bnKey1");
    ASSERT_NE(key, nullptr);
    // The press is refused with a memo message instead of being sent, and the window is not left
    // busy.
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_TRUE(
        WaitFor([&] { return MemoHas(e.win, "仿真按键只发往本机的虚拟网关(127.0.0.0/8)"); }));
    EXPECT_FALSE(e.win.Busy());
    DeleteDirTree(dir);
}

TEST(SimulationDock, KeyPressesGoOnlyToLoopback) {
    TfmSimulation model;
    model.host = "192.168.1.100";
    // For a host outside loopback, Press returns a job with no work.
    TToolJob job = model.Press(10, 1);
    EXPECT_FALSE(job.work);
    for (const char* ip : {"127.0.0.1", "127.1.2.3"})
        EXPECT_TRUE(TfmSimulation::IsLoopback(ip)) << ip;
    // Rejected in turn: a first part of 128, only three parts, an empty part, 127 in the second
    // place, and a part over 255.
    for (const char* ip : {"128.0.0.1", "127.0.0", "127..0.1", "10.127.0.1", "127.0.0.256"})
        EXPECT_FALSE(TfmSimulation::IsLoopback(ip)) << ip;
}
