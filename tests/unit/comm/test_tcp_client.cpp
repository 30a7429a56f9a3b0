/*
 * Tests tTcpClient against a real loopback listener, with the client polled by hand and its clock
 * read from the fixture's now field. SetUp installs a pinger that always answers and opens a
 * listener on a port the system picks. connect() then takes the accepted peer socket, so a test
 * can write to it, read from it, close it or reset it. A capturing log scope records what the
 * client logs.
 */
#include "comm/ping.hpp"
#include "comm/socket_io.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace vesk;

namespace {

// Every Ping succeeds, so the client's use of the pinger never depends on the network.
class TAnsweringPinger : public IPinger {
  public:
    bool Ping(const std::string&, int) override { return true; }
};

// A client polled by hand against a peer socket the test holds, on a scripted clock.
class TcpClient : public ::testing::Test {
  protected:
    void SetUp() override {
        // The previous pinger is kept and put back in TearDown.
        old_ = SetPinger(&pinger_);
        listener_ = net::ListenTcp("127.0.0.1", 0);
        ASSERT_TRUE(listener_.isOpen());
    }
    void TearDown() override { SetPinger(old_); }

    // Data is appended to received and each lost connection bumps disconnects. The clock lambda
    // returns now, so moving time is a plain assignment.
    tTcpClient makeClient(std::string keepAlive) {
        return tTcpClient(
            std::move(keepAlive), [this](const std::string& b) { received += b; },
            [this] { ++disconnects; }, [this] { return now; });
    }

    // Connects the client and takes the peer's end.
    void connect(tTcpClient& c) {
        ASSERT_TRUE(c.connectTo("127.0.0.1", net::LocalPort(listener_.fd())));
        // The loop only runs while peer is closed; accept is retried up to 200 times, 1 ms apart.
        for (int i = 0; i < 200 && !peer.isOpen(); ++i) {
            peer = net::TSocket(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer.isOpen()) ::usleep(1000);
        }
        ASSERT_TRUE(peer.isOpen());
    }

    std::string peerReads() {
        std::string got;
        net::ReadAvailable(peer.fd(), got, 20);
        return got;
    }

    // The 2 ms sleep between polls gives loopback traffic time to arrive.
    void pollFor(tTcpClient& c, int steps) {
        for (int i = 0; i < steps; ++i) {
            c.Poll();
            ::usleep(2000);
        }
    }

    uint32_t now = 5000;
    std::string received;
    int disconnects = 0;
    net::TSocket peer;
    TCapturingLog log;
    TLogScope scope{&log};

  private:
    TAnsweringPinger pinger_;
    IPinger* old_ = nullptr;
    net::TSocket listener_;
};

} // namespace

// Connected at now 5000: after 1000 ms nothing is sent, and at 6001 "hi" goes out once even across
// two polls. Another 1001 ms later it goes out again. With an empty keep-alive, 5000 ms pass
// without a byte.
TEST_F(TcpClient, KeepAliveOnlyAfterASecondAndNeverWhenEmpty) {
    auto quiet = makeClient("");
    connect(quiet);
    now += 5000;
    pollFor(quiet, 3);
    EXPECT_EQ(peerReads(), "");

    // Closing the old peer lets connect() accept the next client's end.
    peer.close();
    auto chatty = makeClient("hi");
    connect(chatty);
    now += 1000;
    chatty.Poll();
    EXPECT_EQ(peerReads(), "");
    now += 1;
    chatty.Poll();
    chatty.Poll();
    EXPECT_EQ(peerReads(), "hi");
    now += 1001;
    chatty.Poll();
    EXPECT_EQ(peerReads(), "hi");
}

// Five polls after the peer closes still count one loss; afterwards the client stops polling, send
// fails and nothing is logged.
TEST_F(TcpClient, DeliversChunksAndReportsALostConnectionOnce) {
    auto c = makeClient("");
    connect(c);
    net::SendAll(peer.fd(), "abc", 100);
    pollFor(c, 5);
    EXPECT_EQ(received, "abc");
    EXPECT_TRUE(c.send("xyz"));
    EXPECT_EQ(peerReads(), "xyz");
    peer.close();
    pollFor(c, 5);
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(c.polling());
    EXPECT_FALSE(c.send("late"));
    EXPECT_TRUE(log.Lines().empty());
}

// After stop(), a closed peer brings no disconnect callback.
TEST_F(TcpClient, StopSilencesTheDisconnect) {
    auto c = makeClient("");
    connect(c);
    c.stop();
    peer.close();
    pollFor(c, 3);
    EXPECT_EQ(disconnects, 0);

    // A handler that stops the client while data comes in.
    auto d = makeClient("");
    // A fresh closed socket makes connect() accept the new connection.
    peer = net::TSocket();
    connect(d);
    // The handler replaces onData and stops the client during delivery, so the close that follows
    // must not be reported.
    d.onData = [&](const std::string&) { d.stop(); };
    net::SendAll(peer.fd(), "x", 100);
    peer.close();
    pollFor(d, 5);
    EXPECT_EQ(disconnects, 0);
    EXPECT_FALSE(d.polling());
}

TEST_F(TcpClient, ResetByThePeerIsALostConnection) {
    auto c = makeClient("");
    connect(c);
    // A reset, not an orderly close, still counts as exactly one lost connection.
    peer.reset();
    pollFor(c, 5);
    EXPECT_EQ(disconnects, 1);
}
