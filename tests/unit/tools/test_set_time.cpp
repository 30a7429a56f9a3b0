/*
 * Tests the clock dialog, its fixed read and set frames, the parsing of clock replies and time
 * texts, and the binding-reset dialog that shares the same command client. Connected tests point
 * the dialog at a TScriptedServer whose lambda answers each request. Gateway traffic is then
 * checked through Received() and Connections(), and the results through the dialog's texts, flags
 * and captured log lines. The computer clock is replaced by a fixed time so the set frame and the
 * system time text are predictable.
 */
#include "test_scene_fixture.hpp"

#include "common/log.hpp"
#include "tools/clear_tie.hpp"
#include "tools/set_time.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::testing;
using namespace std::chrono;

namespace {

TLocalTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    // Builds a local time from calendar fields by adding the clock parts to the local day.
    return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

std::string ClockReply(std::initializer_list<int> fields) {
    std::string payload;
    for (int b : fields)
        payload.push_back(static_cast<char>(b));
    // Wraps the given payload bytes in a reply frame with a fixed head. Seven fields make the
    // 15-byte reply the parser accepts.
    return tVeskProtocol::makeFrame(0xFE, 0x0E, 0x90, 0xFE, 0xFF, 0x0E, payload);
}

struct ClockTest : ::testing::Test {
    TFakePinger pinger;
    IPinger* old = SetPinger(&pinger);
    TCapturingLog log;
    TLogScope scope{&log};
    tTcpCmd cmd;
    TfmSetTime dialog{cmd};
    ~ClockTest() override { SetPinger(old); }

    void pointAt(const TScriptedServer& gw) {
        dialog.hostAddress = "127.0.0.1";
        dialog.cmdPort = gw.Port();
        // A fixed "now" makes both systemTimeText and the set frame's bytes known in advance.
        dialog.now = [] { return At(2024, 3, 5, 14, 7, 9); };
    }
};

} // namespace

TEST(ClockFrames, ReadAndSetFramesHaveTheFixedBytes) {
    EXPECT_EQ(Hex(TfmSetTime::ReadClockFrame()), "FE 0E 90 FE FF 0E 00 CA");
    // The payload carries 2024 as E8 07, low byte first. It then carries 03 05 0E 07 09 for month
    // 3, day 5, 14, 7 and 9, after a count byte of 07.
    EXPECT_EQ(Hex(TfmSetTime::SetClockFrame(At(2024, 3, 5, 14, 7, 9))),
              "FE 0E 10 FE FF 0E 07 E8 07 03 05 0E 07 09 CA");
}

TEST(ClockFrames, RepliesAreTakenOnlyAtFifteenBytesWithAPossibleDate) {
    struct TCase {
        std::string reply;
        TfmSetTime::TReply expected;
        const char* shown; // when good
    };
    const TCase cases[] = {
        {ClockReply({0xE8, 0x07, 12, 31, 23, 59, 59}), TfmSetTime::TReply::Good,
         "2024-12-31 23:59:59"},
        {ClockReply({0xE8, 0x07, 2, 29, 0, 0, 0}), TfmSetTime::TReply::Good, "2024-02-29 00:00:00"},
        // Only the length counts: any head, command and tail.
        {Bytes({0, 0, 0, 0, 0, 0, 7, 0xE8, 0x07, 1, 2, 3, 4, 5, 0}), TfmSetTime::TReply::Good,
         "2024-01-02 03:04:05"},
        {ClockReply({0xE8, 0x07, 13, 1, 0, 0, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE8, 0x07, 1, 32, 0, 0, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE7, 0x07, 2, 29, 0, 0, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE8, 0x07, 1, 1, 24, 0, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE8, 0x07, 1, 1, 0, 60, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE8, 0x07, 1, 1, 0, 0, 60}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE8, 0x07, 0, 0, 0, 0, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xFF, 0xFF, 1, 1, 0, 0, 0}), TfmSetTime::TReply::Impossible, nullptr},
        {ClockReply({0xE8, 0x07, 1, 1, 0, 0}), TfmSetTime::TReply::None, nullptr},
        {ClockReply({0xE8, 0x07, 1, 1, 0, 0, 0, 0}), TfmSetTime::TReply::None, nullptr},
        {"", TfmSetTime::TReply::None, nullptr},
    };
    for (const auto& c : cases) {
        // A sentinel start time shows that any reply other than Good leaves the output untouched.
        TLocalTime t = At(2000, 1, 1, 0, 0, 0);
        EXPECT_EQ(TfmSetTime::ParseClockReply(c.reply, t), c.expected) << Hex(c.reply);
        if (c.shown) {
            EXPECT_EQ(FormatLocalTime(t), c.shown);
            // A Good parse places the time 500 units of its duration past the whole second.
            EXPECT_EQ((t - floor<seconds>(t)).count(), 500);
        } else {
            EXPECT_EQ(t, At(2000, 1, 1, 0, 0, 0)) << Hex(c.reply);
        }
    }
}

TEST(ClockFrames, TimeTextsParseAndRefuseImpossibleDates) {
    TLocalTime t;
    // Surrounding spaces are trimmed. Unpadded fields, a 'T' separator, trailing text, an empty
    // string and impossible dates are refused.
    ASSERT_TRUE(ParseLocalTime(" 2024-03-05 14:07:09 ", t));
    EXPECT_EQ(t, At(2024, 3, 5, 14, 7, 9));
    for (const char* bad : {"2024-02-30 00:00:00", "2024-03-05 24:00:00", "2024-3-5 14:07:09",
                            "2024-03-05T14:07:09", "2024-03-05 14:07:09x", ""})
        EXPECT_FALSE(ParseLocalTime(bad, t)) << bad;
}

TEST_F(ClockTest, AReadShowsTheHostTimeWhichRunsOnEachSecond) {
    TScriptedServer gw([](const std::string&) {
        return ClockReply({0xE8, 0x07, 12, 31, 23, 59, 59});
    });
    pointAt(gw);
    // Before any read the host time text shows this default value.
    EXPECT_EQ(dialog.hostTimeText, "1899-12-30 00:00:00");
    RunInline(dialog.ReadClock());
    EXPECT_EQ(Hex(gw.Received()), "FE 0E 90 FE FF 0E 00 CA");
    EXPECT_EQ(dialog.hostTimeText, "2024-12-31 23:59:59");
    dialog.Tick();
    // Tick advances the host time by one second, rolling over the year from 23:59:59 on December
    // 31.
    EXPECT_EQ(dialog.hostTimeText, "2025-01-01 00:00:00");
    EXPECT_EQ(dialog.systemTimeText, "2024-03-05 14:07:09");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ClockTest, AnImpossibleOrMissingReplyLeavesTheHostTimeRunning) {
    std::string reply = ClockReply({0xE8, 0x07, 12, 31, 23, 59, 59});
    TScriptedServer gw([&reply](const std::string&) { return reply; });
    pointAt(gw);
    RunInline(dialog.ReadClock());
    reply = ClockReply({0xE8, 0x07, 13, 5, 10, 0, 0});
    RunInline(dialog.ReadClock());
    EXPECT_EQ(dialog.hostTimeText, "2024-12-31 23:59:59");
    ASSERT_EQ(log.Lines().size(), 1u);
    // An impossible reply is logged once with its payload bytes in hex, and the earlier host time
    // is kept.
    EXPECT_NE(log.Lines()[0].find("E8 07 0D 05 0A 00 00"), std::string::npos);
    // A reply too short to parse changes nothing and logs nothing, and the kept time still ticks.
    reply = Bytes({0xFE, 0xCA});
    RunInline(dialog.ReadClock());
    dialog.Tick();
    EXPECT_EQ(dialog.hostTimeText, "2025-01-01 00:00:00");
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(ClockTest, CalibrateSendsTheComputersTimeThenReadsAgain) {
    TScriptedServer gw([](const std::string& in) {
        // Byte 2 of the request tells the set command (0x10) apart from a read. The set gets a
        // short answer and any read gets the clock reply.
        return static_cast<uint8_t>(in[2]) == 0x10
                   ? Bytes({0xFE, 0x0E, 0x10, 0xFE, 0xFF, 0x0E, 1, 0, 0xCA})
                   : ClockReply({0xE8, 0x07, 3, 5, 14, 7, 9});
    });
    pointAt(gw);
    RunInline(dialog.Calibrate());
    // Calibrate sends the set frame first and the read frame second, on the one server.
    EXPECT_EQ(Hex(gw.Received()), "FE 0E 10 FE FF 0E 07 E8 07 03 05 0E 07 09 CA "
                                  "FE 0E 90 FE FF 0E 00 CA");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"校正完成!"});
    EXPECT_TRUE(dialog.lastSetOk);
    EXPECT_EQ(dialog.hostTimeText, "2024-03-05 14:07:09");
}

TEST_F(ClockTest, CalibrateOnASilentGatewayFailsWithoutARead) {
    // A server without a script never answers. Calibrate then logs failure and sends no read frame
    // after the set.
    TScriptedServer gw;
    pointAt(gw);
    RunInline(dialog.Calibrate());
    EXPECT_EQ(Hex(gw.Received()), "FE 0E 10 FE FF 0E 07 E8 07 03 05 0E 07 09 CA");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"校正失败!"});
    EXPECT_FALSE(dialog.lastSetOk);
}

TEST_F(ClockTest, ShowingSearchesTakesTheFirstHostAndReadsIt) {
    TScriptedServer gw([](const std::string&) { return ClockReply({0xE8, 0x07, 6, 1, 8, 0, 0}); });
    dialog.cmdPort = gw.Port();
    // Duplicates are kept, giving three items, and the first entry becomes the host that is read.
    dialog.searchHosts = [](TStrings& l) { l = {"127.0.0.1", "127.0.0.1", "10.9.9.9"}; };
    RunInline(dialog.FormShow());
    EXPECT_EQ(dialog.hostItems.size(), 3u);
    EXPECT_EQ(dialog.hostAddress, "127.0.0.1");
    EXPECT_EQ(dialog.hostTimeText, "2024-06-01 08:00:00");
    // "刷新" searches only.
    dialog.searchHosts = [](TStrings& l) { l = {"127.0.0.2"}; };
    RunInline(dialog.RefreshHosts());
    EXPECT_EQ(dialog.hostAddress, "127.0.0.2");
    // The refresh only searches, so the single connection is still the one made by FormShow.
    EXPECT_EQ(gw.Connections(), 1);
}

TEST_F(ClockTest, BindingResetRetriesOnceAndReports) {
    EXPECT_EQ(Hex(TfmClearTie::PhysicalFrame()), "FE 0E 10 FE 0A FE 04 00 FF FF FF CA");
    EXPECT_EQ(Hex(TfmClearTie::VirtualFrame()), "FE 0E 10 FE 0A FE 04 0E FE FF FF CA");
    struct TCase {
        bool answers;
        bool physical;
        int frames;
        const char* line;
    };
    // With no answer, the physical clear sends its frame twice and logs a failure. With an answer,
    // the virtual clear sends once and reports completion.
    for (const TCase c : {TCase{false, true, 2, "失败!"}, TCase{true, false, 1, "清除完成!"}}) {
        TCapturingLog lines;
        TLogScope s(&lines);
        TScriptedServer gw([&c](const std::string&) {
            return c.answers ? Bytes({0xFE, 0xCA}) : "";
        });
        TfmClearTie clear(cmd);
        clear.hostAddress = "127.0.0.1";
        clear.cmdPort = gw.Port();
        RunInline(c.physical ? clear.ClearPhysical() : clear.ClearVirtual());
        const std::string frame =
            Hex(c.physical ? TfmClearTie::PhysicalFrame() : TfmClearTie::VirtualFrame());
        // Hex joins consecutive frames with a space, so a retry shows as the frame repeated after
        // a space.
        EXPECT_EQ(Hex(gw.Received()), c.frames == 2 ? frame + " " + frame : frame);
        EXPECT_EQ(lines.Lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(clear.lastOk, c.answers);
    }
}
