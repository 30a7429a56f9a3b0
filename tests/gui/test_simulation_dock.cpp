// The "仿真" dock over a virtual gateway: ports show what the gateway reports and refresh
// while the dock is open; a panel key button presses the key on the gateway.
#include "../e2e/gateway_process.hpp"
#include "gui_util.hpp"

#include "comm/tcp_cmd.hpp"
#include "tools/simulation.hpp"
#include "ui/tool_forms.hpp"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(20);
    return done();
}

QString Cell(QTableWidget* grid, int device, int port) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == QString::number(device) &&
            grid->item(r, 1)->text() == QString::number(port))
            return grid->item(r, 3)->text();
    return "<no row>";
}

} // namespace

TEST(SimulationDock, ShowsLivePortValuesAndPressesPanelKeys) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    ASSERT_TRUE(e.app.project.LoadProject(std::string(VESK_DATA) + "/sample.xml"));
    TfmSimulation* model = ui::SimulationModel(e.win);
    ASSERT_NE(model, nullptr);
    model->cmdPort = gw.cmdPort;
    model->controlPort = gw.controlPort;

    e.win.show();
    e.win.FindAction("NSim")->trigger();
    auto* dock = e.win.findChild<QDockWidget*>("fmSimulation");
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    auto* grid = dock->findChild<QTableWidget*>("gridSim");
    EXPECT_EQ(dock->findChild<QComboBox*>("cbHost")->currentText(), "127.0.0.1");
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 1, 1) == "0,0,0,0"; }))
        << Cell(grid, 1, 1).toStdString();

    // A write from elsewhere shows up at the next refresh.
    tTcpCmd cmd;
    cmd.execute(gw.host(), gw.cmdPort,
                std::string("\xFE\x00\x10\x02\x01\x00\x04\x00\x00\x02\xB4\xCA", 12), 500);
    EXPECT_TRUE(WaitFor([&] { return Cell(grid, 2, 1) == "180,2,0,0"; }))
        << Cell(grid, 2, 1).toStdString();

    // Panel 10's keys are buttons; a click presses the key on the gateway.
    auto* key = dock->findChild<QPushButton*>("bnKey1");
    ASSERT_NE(key, nullptr);
    const size_t before = gw.lineCount();
    QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_FALSE(gw.waitForLog("press panel 10 key 1", 3000, before).empty());
    EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "按键 10-1: press: no binding"); }));

    dock->close();
    EXPECT_FALSE(dock->isVisible());
}

TEST(SimulationDock, KeyPressesGoOnlyToLoopback) {
    TfmSimulation model;
    model.host = "192.168.1.100";
    TToolJob job = model.Press(10, 1);
    EXPECT_FALSE(job.work);
    for (const char* ip : {"127.0.0.1", "127.1.2.3"})
        EXPECT_TRUE(TfmSimulation::IsLoopback(ip)) << ip;
    for (const char* ip : {"128.0.0.1", "127.0.0", "127..0.1", "10.127.0.1", "127.0.0.256"})
        EXPECT_FALSE(TfmSimulation::IsLoopback(ip)) << ip;
}
