/*
 * Tests the gateway discovery form and the network settings dialog. Searches go to a local UDP
 * responder through TTargetScope; each reply becomes a host node, and the device list JSON read by
 * ReadSerialList becomes that node's children. Importing copies a host and its devices into the
 * project's device tree through the rig's device editor and project manager, and the tests check
 * how many undo steps each import takes. The fetch test runs a one-shot TCP file service next to a
 * pinger that always answers. The settings tests cover proposed fields, refresh, rejected input
 * and the setip command each change sends.
 */
#include "comm/ping.hpp"
#include "test_project_support.hpp"
#include "tools/discovery.hpp"
#include "tools/net_settings.hpp"
#include "udp_responder.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::testing;
using vesk::test::TUdpResponder;

namespace {

// Searches of the windows go to the responder for the life of the guard.
class TTargetScope {
  public:
    // The target in effect before is saved first so the destructor can put it back; guards
    // therefore restore correctly only when destroyed in reverse order of creation.
    explicit TTargetScope(const TUdpTarget& t) : old_(UdpTarget()) { SetUdpTarget(t); }
    ~TTargetScope() { SetUdpTarget(old_); }

  private:
    TUdpTarget old_;
};

// The form dereferences dev and app, which is valid here because the TProjectRig base, and with it
// both objects, is built before any member of this struct.
struct TDiscoveryRig : TProjectRig {
    // Declared before form because form takes it by reference, and members are built in
    // declaration order.
    tFileManage files;
    TfmSerial form{*dev, *app, files};
    // Each node the form asks to expand, in call order.
    std::vector<TTreeNode*> expanded;

    TDiscoveryRig() {
        form.onExpand = [this](TTreeNode* n) { expanded.push_back(n); };
    }
    // As a new project starts: the empty project is the first snapshot.
    void Open() {
        // A failed assertion here leaves only Open, not the test, so callers go on with no project
        // set.
        ASSERT_TRUE(app->SetProject(dir, "p.xml"));
        app->ClearScratch();
        // Taken after the scratch is cleared, so the empty project is the base undo state that the
        // import tests count from and that Undo returns to.
        app->TakeSnapshot();
    }
    // A host in the discovery tree with its device list as the gateway sent it.
    TTreeNode* Found(const std::string& address, const std::string& json) {
        // The host node has to exist before ShowDeviceList, which finds it by address.
        TTreeNode* n = form.AddHostNode(address);
        form.ShowDeviceList(address, ReadSerialList(json));
        return n;
    }
    // Same layout as TreeText, but over the form's own discovery tree instead of the project tree.
    std::string FoundText() {
        std::string out;
        for (TTreeNode* n : form.tvDevices.AllNodes())
            out += std::string(n->Parent() ? "  " : "") + n->Caption() + "\n";
        return out;
    }
};

// Ids come both as a number and as a string: the "2" entry shows up as 设备2 after import, and 5 has
// no known model.
const char* kList = R"({"serial":[{"id":9,"serial":"RL4"},{"id":"2","serial":"DM2"},
    {"id":5,"serial":"NOPE"}]})";

} // namespace

TEST(Discovery, SearchGivesOneNodePerHostInReplyOrder) {
    TUdpResponder gw(
        {{"name=127.0.0.1 a"}, {"name=127.0.0.1 b"}, {"x=y"}, {"10.0.0.3"}, {"name=10.0.0.2"}});
    TTargetScope target(gw.target());
    TDiscoveryRig rig;
    rig.form.AddHostNode("10.9.9.9"); // the last search's result goes first
    rig.form.Search();
    EXPECT_EQ(rig.FoundText(), "127.0.0.1 - (HX300R)\n10.0.0.3 - (HX300R)\n10.0.0.2 - (HX300R)\n");
    EXPECT_TRUE(rig.form.SearchEnabled());
    EXPECT_TRUE(rig.log.Contains(kMsgSearchEnded));

    TStrings hosts;
    TfmSerial::searchHosts(hosts);
    // Unlike the tree, searchHosts keeps duplicates: four hosts from the five replies.
    EXPECT_EQ(hosts, (TStrings{"127.0.0.1", "127.0.0.1", "10.0.0.3", "10.0.0.2"}));
}

TEST(Discovery, DeviceListLabelsKnownAndUnknownModelsAndNamesBadEntries) {
    TDiscoveryRig rig;
    // " RL4 " still matches its model once trimmed; the bad third and fourth entries get no node
    // and are logged with their 1-based position.
    rig.Found("10.0.0.1", R"({"serial":[{"id":9,"serial":" RL4 "},{"id":5,"serial":"NOPE"},
        {"id":"x","serial":"RL4"},{"id":3}]})");
    EXPECT_EQ(rig.FoundText(), "10.0.0.1 - (HX300R)\n"
                               "  设备9 - (四路继电器)\n"
                               "  设备5 - (未设别设备)\n");
    EXPECT_TRUE(rig.log.Contains("10.0.0.1: serial.json第3项的id非法: \"x\""));
    EXPECT_TRUE(rig.log.Contains("10.0.0.1: serial.json第4项缺少serial"));

    // A new list replaces the old one; a failed fetch says so and leaves no children.
    rig.form.ShowDeviceList("10.0.0.1", ReadSerialList(R"({"serial":[{"id":1,"serial":"DM2"}]})"));
    EXPECT_EQ(rig.FoundText(), "10.0.0.1 - (HX300R)\n  设备1 - (两路调光)\n");
    // Clearing first and then passing no list stands for a failed fetch; the host remains with no
    // children.
    rig.form.ClearDeviceList("10.0.0.1");
    rig.form.ShowDeviceList("10.0.0.1", std::nullopt);
    EXPECT_EQ(rig.FoundText(), "10.0.0.1 - (HX300R)\n");
    EXPECT_TRUE(rig.log.Contains(TfmSerial::kMsgFetchFailed));
}

TEST(Discovery, ImportNeedsAProjectAndANode) {
    TDiscoveryRig rig;
    TTreeNode* host = rig.Found("10.0.0.1", kList);
    rig.form.importNode(host);
    // Without a project the import does nothing besides this single log line.
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"请先打开工程！"}));
    rig.Open();
    rig.form.importNode(nullptr);
    EXPECT_TRUE(rig.log.Contains("请选择设备！"));
    EXPECT_EQ(rig.Tree().Count(), 0u);
}

TEST(Discovery, ImportingAHostTwiceAddsEachDeviceOnceInOneUndoStep) {
    TDiscoveryRig rig;
    rig.Open();
    TTreeNode* host = rig.Found("10.0.0.1", kList);
    // Undo position after Open; every later check of undoIndex is measured from here.
    const int ring = rig.app->undoIndex;
    rig.form.importNode(host);
    EXPECT_EQ(rig.TreeText(), "10.0.0.1 - (HX300R)\n"
                              "  设备2 - (两路调光)\n"
                              "  设备9 - (四路继电器)\n");
    EXPECT_TRUE(rig.log.Contains("未识别设备:设备5 - (未设别设备)"));
    // All added devices make exactly one undo step.
    EXPECT_EQ(rig.app->undoIndex, ring + 1);
    ASSERT_EQ(rig.expanded.size(), 1u);
    EXPECT_EQ(rig.expanded[0], rig.dev->FindHostNode("10.0.0.1"));

    rig.form.importNode(host);
    EXPECT_EQ(rig.Tree().Root(0)->Count(), 2u);
    // The second import finds every device already present, so it adds neither nodes nor an undo
    // step.
    EXPECT_EQ(rig.app->undoIndex, ring + 1);

    // Undo takes the whole import back.
    rig.app->Undo();
    // One Undo goes back to the empty snapshot taken in Open.
    EXPECT_EQ(rig.Tree().Count(), 0u);
}

TEST(Discovery, ImportOfOneDeviceSkipsAnIdInUseWithAnotherModel) {
    TDiscoveryRig rig;
    rig.Open();
    rig.dev->AddDevice("10.0.0.1", 9, "", "DM2");
    TTreeNode* host = rig.Found("10.0.0.1", kList);
    rig.form.importNode(host->Child(0)); // 设备9 RL4: the ID is taken by a DM2
    rig.form.importNode(host->Child(1)); // 设备2 DM2
    // Device 9 stays a DM2 (两路调光) because the imported RL4 asked for an id already in use by
    // another model.
    EXPECT_EQ(rig.TreeText(), "10.0.0.1 - (HX300R)\n"
                              "  设备2 - (两路调光)\n"
                              "  设备9 - (两路调光)\n");
    rig.form.importNode(host->Child(2));
    EXPECT_TRUE(rig.log.Contains("未识别设备:设备5 - (未设别设备)"));
    EXPECT_EQ(rig.Tree().Root(0)->Count(), 2u);
    // Double-clicking fetches for a host node but not for a device node.
    EXPECT_TRUE(rig.form.DoubleClickFetches(host));
    EXPECT_FALSE(rig.form.DoubleClickFetches(host->Child(0)));
}

namespace {

class TAnsweringPinger : public IPinger {
  public:
    // Every host is reported reachable, so the fetch goes on to the file service without probing
    // the network.
    bool Ping(const std::string&, int) override { return true; }
};

} // namespace

TEST(Discovery, FetchUsesAPrivateFileAndLeavesTheWorkingDirectoryAlone) {
    // A file service that sends a device list and closes.
    net::TSocket listener = net::ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(listener.isOpen());
    const std::string list = R"({"serial":[{"id":4,"serial":"KP2"}]})";
    std::string request;
    std::thread service([&] {
        // Retries a failed accept up to 500 times, 2 ms apart, then serves one connection, which
        // closes when c leaves scope.
        for (int i = 0; i < 500; ++i) {
            net::TSocket c(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!c.isOpen()) {
                ::usleep(2000);
                continue;
            }
            net::ReadAvailable(c.fd(), request, 2000);
            net::SendAll(c.fd(), list, 1000);
            return;
        }
    });
    TAnsweringPinger pinger;
    // SetPinger returns the pinger it replaces, which is put back further down.
    IPinger* old = SetPinger(&pinger);
    TDiscoveryRig rig;
    const std::string cwd = MakeTempDir();
    char here[4096];
    ASSERT_TRUE(::getcwd(here, sizeof here));
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    // A serial.json of our own in the working directory: if the fetch wrote its download there,
    // this content would change.
    ASSERT_TRUE(WriteFileBytes("serial.json", "mine", nullptr));
    rig.form.filePort = net::LocalPort(listener.fd());
    TTreeNode* host = rig.form.AddHostNode("127.0.0.1");
    rig.form.fetchDeviceList(host);
    service.join();
    EXPECT_EQ(*ReadFileBytes("serial.json"), "mine");
    EXPECT_EQ(::chdir(here), 0);
    SetPinger(old);
    DeleteDirTree(cwd);
    // The exact request the form sends to the file service.
    EXPECT_EQ(request, "read serial.json$");
    EXPECT_EQ(rig.FoundText(), "127.0.0.1 - (HX300R)\n  设备4 - (两键面板)\n");
}

TEST(NetSettings, HostChoiceProposesMaskAndGateway) {
    TfmUdpset d;
    // Defaults before any host is chosen.
    EXPECT_EQ(d.newAddress, "192.168.0.50");
    EXPECT_EQ(d.newMask, "255.255.255.0");
    EXPECT_EQ(d.newGateway, "192.168.0.1");
    d.newMask = "255.0.0.0";
    d.HostChanged("not an address");
    EXPECT_EQ(d.newMask, "255.0.0.0");
    d.HostChanged("10.1.2.3");
    EXPECT_EQ(d.newAddress, "10.1.2.3");
    EXPECT_EQ(d.newMask, "255.255.255.0");
    EXPECT_EQ(d.newGateway, "10.1.2.1");
}

TEST(NetSettings, RefreshKeepsTheTypedHostOrTakesTheFirst) {
    TUdpResponder gw({{"name=10.0.0.7"}, {"name=10.0.0.8"}});
    TTargetScope target(gw.target());
    TCapturingLog log;
    TLogScope scope(&log);
    TfmUdpset d;
    d.Refresh();
    // Refresh lists the replies in order and, with no host typed, picks the first one.
    EXPECT_EQ(d.hostItems, (TStrings{"10.0.0.7", "10.0.0.8"}));
    EXPECT_EQ(d.hostAddress, "10.0.0.7");
    d.hostAddress = "10.0.0.99";
    d.Refresh();
    EXPECT_EQ(d.hostAddress, "10.0.0.99");
}

TEST(NetSettings, InvalidInputSendsNothing) {
    TUdpResponder gw({{"success!"}});
    TTargetScope target(gw.target());
    TCapturingLog log;
    TLogScope scope(&log);
    const struct {
        const char *host, *ip, *mask, *gateway;
    } cases[] = {
        {"10.0.0.7", "10.0.0.300", "255.255.255.0", "10.0.0.1"},
        {"10.0.0.7", "10.0.0.8", "255.255.255.0", ""},
        {"10.0.0.7", "10.0.0.8", "mask", "10.0.0.1"},
        {"", "10.0.0.8", "255.255.255.0", "10.0.0.1"},
    };
    for (const auto& c : cases) {
        TfmUdpset d;
        d.hostAddress = c.host;
        d.newAddress = c.ip;
        d.newMask = c.mask;
        d.newGateway = c.gateway;
        // Bad input gives an empty job and leaves the button enabled.
        EXPECT_FALSE(d.ChangeClick());
        EXPECT_TRUE(d.Button1Enabled);
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>(4, TfmUdpset::kMsgBadInput));
    ::usleep(50000);
    EXPECT_TRUE(gw.received().empty());
}

TEST(NetSettings, ChangeSendsTrimmedFieldsAndReadsTheAnswer) {
    TCapturingLog log;
    TLogScope scope(&log);
    const struct {
        // nullptr leaves the responder silent, so the job gets no answer and fails.
        const char* answer; // none: silent
        bool dhcp;
        bool ok;
    } cases[] = {{"success!", false, true},
                 {"success!", true, true},
                 {"success! ", false, false},
                 {"fail", false, false},
                 {nullptr, false, false}};
    for (const auto& c : cases) {
        std::vector<TUdpResponder::TReply> replies;
        if (c.answer) replies.push_back({c.answer});
        TUdpResponder gw(replies);
        TTargetScope target(gw.target());
        TfmUdpset d;
        d.hostAddress = "10.0.0.7";
        d.newAddress = " 10.0.0.8 ";
        d.newMask = "255.255.0.0\t";
        d.newGateway = "10.0.0.254";
        d.obtainAutomatically = c.dhcp;
        log.Clear();
        auto job = d.ChangeClick();
        ASSERT_TRUE(job);
        // The button stays disabled from ChangeClick until ChangeDone.
        EXPECT_FALSE(d.Button1Enabled);
        EXPECT_EQ(d.newAddress, "10.0.0.8");
        EXPECT_EQ(job(), c.ok);
        d.ChangeDone();
        EXPECT_TRUE(d.Button1Enabled);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{c.ok ? TfmUdpset::kMsgChanged
                                                              : TfmUdpset::kMsgNotChanged}));
        EXPECT_EQ(gw.received(),
                  (std::vector<std::string>{
                      std::string("setip 10.0.0.7 10.0.0.8 255.255.0.0 10.0.0.254 10.0.0.254") +
                      (c.dhcp ? " on" : "")}));
    }
}
