/*
 * Checks that calling a scene from its action button sends the scene's frame to a running gateway
 * process. The editor gets a project, a host and scene 300 aimed at the gateway's command port.
 * The test then clicks the scene's "调用" button, waits for the off-thread exchange to finish and
 * looks for the frame in the gateway's log.
 */
#include "../e2e/gateway_process.hpp"
#include "gui_util.hpp"

#include "common/paths.hpp"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

// The action buttons run their exchange off the GUI thread and report in the memo.
TEST(GatewayButtons, CallingASceneFromItsButtonReachesTheGateway) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    e.app.project.SetProject(dir, "site");
    e.app.devices.AddHost("127.0.0.1", "HX300R", "");
    // Without this the scene link would use its own port instead of the test gateway's.
    e.app.scenes.link.cmdPort = gw.cmdPort;
    TTreeNode* scene = e.app.scenes.CreateScene("127.0.0.1", 300, "离家", "", "", "");
    ASSERT_NE(scene, nullptr);

    QTest::mouseClick(e.win.CategoryButton(catScenes), Qt::LeftButton);
    e.app.ws.trees[catScenes].Select(scene);
    QPushButton* call = e.win.ActionButton(3);
    ASSERT_EQ(call->text(), QStringLiteral("调用"));
    call->click();
    QElapsedTimer t;
    t.start();
    // Busy stays true while the exchange runs; the wait is capped at five seconds.
    while (e.win.Busy() && t.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_FALSE(e.win.Busy());
    EXPECT_TRUE(MemoHas(e.win, "发送指令完成!"));
    EXPECT_FALSE(gw.waitForLog("FE 10 10 01 2C 00 01 01 CA", 2000).empty());
    DeleteDirTree(dir);
}
