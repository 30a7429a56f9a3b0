/*
 * Tests the key-check dialog against a TCP peer the test accepts itself, and the parsing of
 * key-report frames fed straight into its receiver. The fixture installs a fake pinger and a
 * capturing log, listens on an ephemeral loopback port and points the dialog at it. Each connected
 * test first runs FormShow, ConnectClick or HostChanged, then accept() takes the dialog's
 * connection, and Poll() is pumped by hand with pollFor(). The tests check captions, polling
 * state, log lines and whether the peer sees the socket closed.
 */
#include "test_scene_fixture.hpp"

#include "common/log.hpp"
#include "tools/key_check.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

// The dialog connected by hand to a peer the test holds.
struct KeyCheck : ::testing::Test {
    TFakePinger pinger;
    // Installed during member initialisation and restored by the destructor, so the fake pinger is
    // in effect only for this test.
    IPinger* old = SetPinger(&pinger);
    TCapturingLog log;
    TLogScope scope{&log};
    // Port 0 picks a free port, which the constructor reads back into cmdPort.
    net::TSocket listener = net::ListenTcp("127.0.0.1", 0);
    net::TSocket peer;
    TfmKeyCheck dialog;
    int changes = 0;

    KeyCheck() {
        dialog.hostAddress = "127.0.0.1";
        dialog.cmdPort = net::LocalPort(listener.fd());
        dialog.afterConnectMs = 0;
        dialog.onChanged = [this] { ++changes; };
    }
    ~KeyCheck() override { SetPinger(old); }

    void accept() {
        // Up to 200 attempts with a 1 ms pause after each failure give the dialog's connect about
        // 200 ms to arrive. The loop also stops as soon as peer holds an open socket.
        for (int i = 0; i < 200 && !peer.isOpen(); ++i) {
            peer = net::TSocket(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer.isOpen()) ::usleep(1000);
        }
        ASSERT_TRUE(peer.isOpen());
    }
    void pollFor(int steps) {
        // Each step runs one Poll and then sleeps 2 ms, so a step count roughly bounds how long
        // the dialog has to react.
        for (int i = 0; i < steps; ++i) {
            dialog.Poll();
            ::usleep(2000);
        }
    }
    // True when the peer sees the connection closed.
    bool peerSeesClose() {
        // Up to 100 reads, each with a limit of 20, are tried. Any data read is discarded; only
        // the closed flag matters.
        for (int i = 0; i < 100; ++i) {
            std::string got;
            if (net::ReadAvailable(peer.fd(), got, 20).closed) return true;
        }
        return false;
    }
};

} // namespace

TEST(KeyReports, OnlyReportsWithTheRightAddressAndTwoPayloadBytesCount) {
    struct TCase {
        std::string frame;
        const char* panel; // "" when ignored
        const char* key;
    };
    // The first case is the reference. The ignored cases each change one byte of it, or use a
    // count byte of 1 or 0 in place of 2. The second case shows panel 255 and key 200 from its
    // 0xFF and 0xC8 bytes.
    const TCase cases[] = {
        {Bytes({0xFE, 0x00, 0x91, 0x03, 0x00, 0x00, 0x02, 0x00, 0x05, 0xCA}), "3", "5"},
        {Bytes({0xFE, 0x07, 0x91, 0xFF, 0x00, 0x00, 0x03, 0x09, 0xC8, 0x01, 0xCA}), "255", "200"},
        {Bytes({0xFE, 0x00, 0x91, 0x03, 0x00, 0x01, 0x02, 0x00, 0x05, 0xCA}), "", ""},
        {Bytes({0xFE, 0x00, 0x91, 0x03, 0x01, 0x00, 0x02, 0x00, 0x05, 0xCA}), "", ""},
        {Bytes({0xFE, 0x00, 0x90, 0x03, 0x00, 0x00, 0x02, 0x00, 0x05, 0xCA}), "", ""},
        {Bytes({0xFE, 0x00, 0x91, 0x03, 0x00, 0x00, 0x01, 0x05, 0xCA}), "", ""},
        {Bytes({0xFE, 0x00, 0x91, 0x03, 0x00, 0x00, 0x00, 0xCA}), "", ""},
    };
    for (const auto& c : cases) {
        TfmKeyCheck dialog;
        int keys = 0;
        dialog.onKey = [&keys](int, int) { ++keys; };
        dialog.receiver().feed(c.frame);
        // An empty panel string marks a frame that must be ignored. In that case both texts keep
        // their initial "1" and onKey never fires.
        const bool shown = *c.panel != 0;
        EXPECT_EQ(dialog.panelText, shown ? c.panel : "1") << Hex(c.frame);
        EXPECT_EQ(dialog.keyText, shown ? c.key : "1") << Hex(c.frame);
        EXPECT_EQ(keys, shown ? 1 : 0);
    }
}

TEST_F(KeyCheck, ShowsReportsWhileConnectedAndStopsQuietlyWhenHidden) {
    RunInline(dialog.FormShow());
    accept();
    EXPECT_TRUE(dialog.Polling());
    EXPECT_EQ(dialog.connectCaption, "断开");
    // The report is split across two sends with Polls between them, so the receiver must join the
    // pieces before it reports.
    net::SendAll(peer.fd(), Bytes({0xFE, 0x00, 0x91, 0x03, 0x00, 0x00}), 100);
    pollFor(3);
    net::SendAll(peer.fd(), Bytes({0x02, 0x00, 0x05, 0xCA}), 100);
    pollFor(3);
    EXPECT_EQ(dialog.panelText, "3");
    EXPECT_EQ(dialog.keyText, "5");
    // More than one change notification is needed: the connection alone does not satisfy this.
    EXPECT_GT(changes, 1);
    // The dialog never writes anything of its own.
    std::string got;
    net::ReadAvailable(peer.fd(), got, 20);
    EXPECT_EQ(got, "");

    dialog.FormHide();
    EXPECT_FALSE(dialog.Polling());
    EXPECT_EQ(dialog.connectCaption, "检测");
    EXPECT_TRUE(peerSeesClose());
    // Polling after the hide must neither reconnect nor log, which the empty log confirms.
    pollFor(3);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(KeyCheck, ALostConnectionIsReportedOnceAndDisconnectingStops) {
    RunInline(dialog.FormShow());
    accept();
    ASSERT_EQ(dialog.connectCaption, "断开");
    peer.close();
    pollFor(5);
    // Five poll steps must notice the closed peer and log the loss exactly once.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"连接被断开!"});
    EXPECT_EQ(dialog.connectCaption, "检测");
    EXPECT_FALSE(dialog.Polling());

    // "检测" again, then "断开": nothing more is logged.
    peer = net::TSocket();
    RunInline(dialog.ConnectClick());
    accept();
    // A second click while connected disconnects instead. It returns no job, and it logs nothing
    // further.
    EXPECT_FALSE(dialog.ConnectClick());
    EXPECT_EQ(dialog.connectCaption, "检测");
    EXPECT_TRUE(peerSeesClose());
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(KeyCheck, AFailedConnectionIsLoggedOnce) {
    // Refused: the polling client's own line only.
    listener.close();
    RunInline(dialog.FormShow());
    // With the listener closed the connect is refused. The only log line then comes from the
    // polling client.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"连接失败!"});
    EXPECT_FALSE(dialog.Polling());

    // No answer to the probe: its line, then the dialog's.
    TCapturingLog probe;
    // The inner scope takes over logging, so both lines land in probe and not in the fixture's
    // log.
    TLogScope s(&probe);
    pinger.answer = false;
    RunInline(dialog.ConnectClick());
    // The first line, with the full-width exclamation mark, comes from the failed probe. The
    // second comes from the dialog.
    EXPECT_EQ(probe.Lines(), (std::vector<std::string>{"连接失败！", "连接失败!"}));
}

TEST_F(KeyCheck, AHostChangeConnectsOnlyToAnAddress) {
    dialog.hostAddress = "panel-host";
    RunInline(dialog.FormShow());
    // A host text that is not an address produces no job and no log line.
    EXPECT_FALSE(dialog.HostChanged());
    EXPECT_TRUE(log.Lines().empty());
    dialog.hostAddress = "127.0.0.1";
    RunInline(dialog.HostChanged());
    accept();
    EXPECT_TRUE(dialog.Polling());
    dialog.FormHide();
}

TEST_F(KeyCheck, AConnectionThatCompletesAfterTheDialogWasHiddenIsDropped) {
    TToolJob job = dialog.FormShow();
    // The job's work and done steps are run separately, so the hide happens between the connect
    // and its completion.
    job.work();
    accept();
    dialog.FormHide();
    job.done();
    EXPECT_FALSE(dialog.Polling());
    EXPECT_EQ(dialog.connectCaption, "检测");
    EXPECT_TRUE(peerSeesClose());
}
