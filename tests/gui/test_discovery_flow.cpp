#include "../e2e/gateway_process.hpp"
#include "../unit/udp_responder.hpp"
#include "gui_util.hpp"

#include "comm/udp_link.hpp"
#include "common/paths.hpp"
#include "tools/discovery.hpp"
#include "tools/net_settings.hpp"
#include "ui/serial_form.hpp"
#include "ui/udpset_form.hpp"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using vesk::test::TUdpResponder;

namespace {

// Searches go to the gateway's UDP port on loopback for the life of the guard.
class TTargetScope {
  public:
    explicit TTargetScope(const TGatewayProcess& gw) : old_(UdpTarget()) {
        SetUdpTarget({"127.0.0.1", gw.udpPort});
    }
    ~TTargetScope() { SetUdpTarget(old_); }

  private:
    TUdpTarget old_;
};

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

QDialog* DiscoveryWindow(ui::TfmMain& win) {
    return win.findChild<QDialog*>("TfmSerial", Qt::FindDirectChildrenOnly);
}

std::vector<std::string> Rows(QTreeView* view, const QModelIndex& parent = {}) {
    std::vector<std::string> out;
    auto* m = view->model();
    for (int r = 0; r < m->rowCount(parent); ++r)
        out.push_back(m->index(r, 0, parent).data().toString().toStdString());
    return out;
}

} // namespace

TEST(DiscoveryFlow, SearchFetchAndImportThroughTheWindow) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TTargetScope target(gw);
    TEditorUnderTest e;
    char tmpl[] = "/tmp/vesk-gui-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(e.app.project.SetProject(dir, "site"));
    ui::DiscoveryModel(e.win, e.app).filePort = gw.filePort;

    QAction* menu = e.win.FindAction("N31");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isEnabled());
    menu->trigger();
    QDialog* w = DiscoveryWindow(e.win);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("在线搜索"));
    auto* search = w->findChild<QPushButton*>("pnSearch");
    auto* tree = w->findChild<QTreeView*>("tvDevices");
    ASSERT_TRUE(search && tree);

    QTest::mouseClick(search, Qt::LeftButton);
    // The window keeps running while the search waits; "搜索" is off until it ends.
    EXPECT_FALSE(search->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return tree->model()->rowCount() == 1; }, 3000));
    // The row came while the search still waited for more replies.
    EXPECT_FALSE(search->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return search->isEnabled(); }));
    EXPECT_EQ(Rows(tree), (std::vector<std::string>{"127.0.0.1 - (HX300R)"}));
    EXPECT_TRUE(MemoHas(e.win, "搜索主机结束。"));

    // Double-click on the host fetches its device list.
    const QModelIndex host = tree->model()->index(0, 0);
    tree->setCurrentIndex(host);
    const QRect r = tree->visualRect(host);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(WaitFor([&] { return tree->model()->rowCount(host) == 4; }));
    EXPECT_EQ(Rows(tree, host),
              (std::vector<std::string>{"设备1 - (八路继电器)", "设备2 - (四路调光器)",
                                        "设备3 - (四键面板)", "设备9 - (未设别设备)"}));
    EXPECT_FALSE(FileExists("serial.json"));

    // "导入" with the host selected: the gateway and its known devices, one undo step.
    const int ring = e.app.project.undoIndex;
    tree->setCurrentIndex(host);
    QTest::mouseClick(w->findChild<QPushButton*>("pnImport"), Qt::LeftButton);
    auto& devices = e.app.ws.trees[catDevices];
    ASSERT_EQ(devices.Count(), 1u);
    EXPECT_EQ(devices.Root(0)->Caption(), "127.0.0.1 - (HX300R)");
    EXPECT_EQ(devices.Root(0)->Count(), 3u);
    EXPECT_EQ(e.app.project.undoIndex, ring + 1);
    EXPECT_TRUE(MemoHas(e.win, "未识别设备:设备9 - (未设别设备)"));
    EXPECT_TRUE(e.win.Tree(catDevices)->isExpanded(e.win.Tree(catDevices)->model()->index(0, 0)));

    // Closing during a search ends it: this host would keep it going for twelve seconds.
    std::vector<TUdpResponder::TReply> slow(40, {"name=127.0.0.2", 300});
    TUdpResponder chatty(slow);
    SetUdpTarget(chatty.target());
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return tree->model()->rowCount() == 1; }));
    w->close();
    EXPECT_TRUE(WaitFor([&] { return !e.win.Busy(); }, 3000));
    EXPECT_TRUE(search->isEnabled());
    DeleteDirTree(dir);
}

TEST(DiscoveryFlow, NetworkSettingsFindTheHostProposeAndChange) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TTargetScope target(gw);
    TEditorUnderTest e;
    QAction* menu = e.win.FindAction("IP1");
    ASSERT_NE(menu, nullptr);
    bool answered = false;
    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("设置网络"));
        auto* hosts = d->findChild<QComboBox*>("ComboBox1");
        auto* change = d->findChild<QPushButton*>("Button1");
        ASSERT_TRUE(hosts && change);
        // The search on show fills the host list off the GUI thread.
        EXPECT_TRUE(WaitFor([&] { return hosts->count() == 1; }));
        EXPECT_EQ(hosts->currentText(), QStringLiteral("127.0.0.1"));
        // Choosing a host proposes its network (a proposal only: datagrams go to the
        // loopback target).
        hosts->setEditText(QStringLiteral("127.0.0.1"));
        hosts->lineEdit()->clear();
        QTest::keyClicks(hosts->lineEdit(), QStringLiteral("10.1.2.3"));
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit1")->text(), QStringLiteral("10.1.2.3"));
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit3")->text(), QStringLiteral("255.255.255.0"));
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit2")->text(), QStringLiteral("10.1.2.1"));

        // Invalid input: nothing sent.
        auto* ip = d->findChild<QLineEdit*>("Edit1");
        ip->setText(QStringLiteral("10.1.2"));
        QTest::mouseClick(change, Qt::LeftButton);
        EXPECT_TRUE(MemoHas(e.win, "输入参数非法"));
        EXPECT_TRUE(change->isEnabled());

        // The real host, a new address and DHCP.
        hosts->lineEdit()->clear();
        QTest::keyClicks(hosts->lineEdit(), QStringLiteral("127.0.0.1"));
        ip->setText(QStringLiteral(" 127.0.0.8 "));
        d->findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        QTest::mouseClick(change, Qt::LeftButton);
        EXPECT_EQ(ip->text(), QStringLiteral("127.0.0.8"));
        EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "修改成功,等待主机重启！"); }));
        EXPECT_TRUE(WaitFor([&] { return change->isEnabled(); }));
        answered = true;
        QTest::mouseClick(d->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    menu->trigger();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(
        gw.waitForLog("setip 127.0.0.8 255.255.255.0 127.0.0.1 on -> success!", 2000).empty());
    // The fields stay for the next opening.
    EXPECT_EQ(ui::NetworkSettingsModel(e.win).newAddress, "127.0.0.8");
}

TEST(DiscoveryFlow, TheNetworkChoiceOffersEveryNetworkAndIsKeptForTheRun) {
    // Back to the loopback target however the test ends: "all" must never outlive it.
    struct TRestore {
        TUdpTarget before = UdpTarget();
        ~TRestore() { SetUdpTarget(before); }
    } restore;
    SetUdpTarget({"127.0.0.1", 4321});
    TEditorUnderTest e;
    e.win.FindAction("N31")->trigger();
    QDialog* w = DiscoveryWindow(e.win);
    ASSERT_NE(w, nullptr);
    auto* choice = w->findChild<QComboBox*>("cbNetwork");
    ASSERT_NE(choice, nullptr);
    // "all" first, then the machine's networks; a target set elsewhere stays chosen.
    EXPECT_EQ(choice->itemData(0).toString(), QStringLiteral("255.255.255.255"));
    EXPECT_TRUE(choice->itemText(0).startsWith(QStringLiteral("all")));
    EXPECT_EQ(choice->currentData().toString(), QStringLiteral("127.0.0.1"));
    for (int i = 0; i < choice->count(); ++i)
        EXPECT_TRUE(IsIPv4(choice->itemData(i).toString().toStdString())) << i;

    // Choosing "all" (nothing is sent) holds for every later window of the run.
    QTest::keyClick(choice, Qt::Key_Home);
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_EQ(UdpTarget().address, "255.255.255.255");
    EXPECT_EQ(UdpTarget().port, 4321);
    w->close();
    e.win.FindAction("N31")->trigger();
    EXPECT_EQ(choice->currentData().toString(), QStringLiteral("255.255.255.255"));
    w->close();
}
