/*
 * Tests the UDP search link. It covers reading a host address out of a reply, searches against a
 * scripted TUdpResponder, bounded receives, the setip text and its exchange, and the target kept
 * for the run. Most calls are given the responder's target explicitly. A static initializer first
 * aims the run-wide target at loopback port 9, so a search without one stays on this machine.
 */
#include "comm/udp_link.hpp"
#include "common/log.hpp"
#include "udp_responder.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::TUdpResponder;

namespace {
// A search a test forgets to point at its responder stays on loopback.
const bool kLoopbackOnly = (SetUdpTarget({"127.0.0.1", 9}), true);
} // namespace

TEST(UdpLink, ReplyAddressTakesTheFirstWordAfterItsFirstEquals) {
    const struct {
        const char* reply;
        const char* address;
    } cases[] = {
        {"name=192.168.1.20 HX300R v2", "192.168.1.20"},
        {"name=192.168.1.20", "192.168.1.20"},
        {"192.168.1.20", "192.168.1.20"},
        {"192.168.1.20 more text", "192.168.1.20"},
        {"x=y", ""},
        {"a=10.0.0.7=junk", "10.0.0.7"},
        {"a=b=10.0.0.7", ""},
        {"name=010.001.0.9", "10.1.0.9"},
        {" name=192.168.1.20", ""},
        {"name= 192.168.1.20", ""},
        {"name=192.168.1.20\r\n", "192.168.1.20"},
        {"", ""},
        {"=", ""},
        {"name=300.1.1.1", ""},
        {"name=1.2.3", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyAddress(c.reply), c.address) << '"' << c.reply << '"';
    // Built with length 14 so the NUL byte and the "x" after it are part of the reply; that reply
    // yields no address.
    EXPECT_EQ(ReplyAddress(std::string("name=1.2.3.4\0x", 14)), "");
}

TEST(UdpLink, SearchHostsListsEveryValidReplyInOrderRepeatsIncluded) {
    TUdpResponder gw({{"name=127.0.0.1 HX300R"},
                      {"x=y"},
                      {"garbage"},
                      {"name=127.0.0.1 again", 300},
                      {"ip=10.0.0.9", 300}});
    TCapturingLog log;
    TLogScope scope(&log);
    TStrings hosts{"stale"};
    SearchHosts(hosts, nullptr, gw.target());
    EXPECT_EQ(hosts, (TStrings{"127.0.0.1", "127.0.0.1", "10.0.0.9"}));
    EXPECT_EQ(gw.received(), (std::vector<std::string>{"search all"}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{kMsgSearchEnded}));
}

TEST(UdpLink, ReplyIsReadWithABoundedSize) {
    // Just over 60000 bytes; the receive returns exactly kUdpBufferSize of them, and the address
    // at the start still parses.
    const std::string longReply = "name=127.0.0.5 " + std::string(60000, 'x');
    TUdpResponder gw({{longReply}});
    tUdpClient udp(gw.target());
    ASSERT_TRUE(udp.send("search all"));
    const auto got = udp.receive(2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), kUdpBufferSize);
    EXPECT_EQ(ReplyAddress(*got), "127.0.0.5");
}

TEST(UdpLink, SilenceEndsTheSearchAndCancelEndsItAtOnce) {
    TUdpResponder gw({});
    TCapturingLog log;
    TLogScope scope(&log);
    int seen = 0;
    // A silent responder means the callback never runs, but the search still ends and logs it.
    SearchReplies(
        200, [&](const std::string&) { ++seen; }, nullptr, gw.target());
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(log.Contains(kMsgSearchEnded));

    // The callback sets cancel at the first reply, so the second reply is never delivered even
    // though the window is 5000.
    TUdpResponder talker({{"name=127.0.0.1"}, {"name=127.0.0.1", 200}});
    std::atomic<bool> cancel{false};
    SearchReplies(
        5000,
        [&](const std::string&) {
            ++seen;
            cancel = true;
        },
        &cancel, talker.target());
    EXPECT_EQ(seen, 1);
}

TEST(UdpLink, SetIpDatagramAndItsAnswer) {
    // The fourth value is written twice at the end, and true adds a trailing " on".
    EXPECT_EQ(SetIpText("192.168.0.9", "192.168.0.50", "255.255.255.0", "192.168.0.1", false),
              "setip 192.168.0.9 192.168.0.50 255.255.255.0 192.168.0.1 192.168.0.1");
    EXPECT_EQ(SetIpText("10.1.2.3", "10.1.2.4", "255.0.0.0", "10.1.2.1", true),
              "setip 10.1.2.3 10.1.2.4 255.0.0.0 10.1.2.1 10.1.2.1 on");

    TUdpResponder gw({{"success!"}});
    const auto reply = ExchangeDatagram("setip a", 1000, gw.target());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, "success!");
    EXPECT_EQ(gw.received(), (std::vector<std::string>{"setip a"}));

    TUdpResponder silent({});
    // No answer within 100 gives an empty optional.
    EXPECT_FALSE(ExchangeDatagram("setip a", 100, silent.target()).has_value());
}

TEST(UdpLink, TargetIsKeptForTheRunAndRefusesNonAddresses) {
    // Also makes sure the initializer above has run before the target is read.
    ASSERT_TRUE(kLoopbackOnly);
    const TUdpTarget before = UdpTarget();
    EXPECT_EQ(TUdpTarget().address, "255.255.255.255");
    EXPECT_EQ(TUdpTarget().port, 6002);
    SetUdpTarget({"127.0.0.1", 4321});
    // A non-address is refused and the target stays as it was; an accepted address replaces only
    // the address and keeps port 4321.
    EXPECT_FALSE(SetBroadcastAddress("all"));
    EXPECT_EQ(UdpTarget().address, "127.0.0.1");
    EXPECT_TRUE(SetBroadcastAddress("127.255.255.255"));
    EXPECT_EQ(UdpTarget().address, "127.255.255.255");
    EXPECT_EQ(UdpTarget().port, 4321);
    // The target saved at the start is restored for later tests.
    SetUdpTarget(before);
}

TEST(UdpLink, UnsendableTargetIsReportedAndEndsTheSearch) {
    TCapturingLog log;
    TLogScope scope(&log);
    TStrings hosts;
    SearchHosts(hosts, nullptr, {"not-an-address", 6002});
    EXPECT_TRUE(hosts.empty());
    // Exactly two lines: one starting with kMsgSendFailed (rfind at 0 is a prefix test), then the
    // end message.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].rfind(kMsgSendFailed, 0), 0u);
    EXPECT_EQ(log.Lines()[1], kMsgSearchEnded);
}
