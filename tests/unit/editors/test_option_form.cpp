/*
 * Exercises TOptionForm, a dialog that edits an operation text such as 开(1,0,0,0) for a catalogue
 * type, using the temporary catalogue's types 灯光, 窗帘 and 范围. EditOperation loads the type's
 * operations and four value boxes from the stored text. onShowModal stands in for the user and
 * returns what OkClick returned, which EditOperation turns into kOk or kCancel. Refusals are
 * written to the captured log. Given an IP, the form is live: it reads the port's current value on
 * open unless readOnOpen is false, and OK sends the values to the gateway and leaves the form
 * open.
 */
#include "common/grid_model.hpp"
#include "common/log.hpp"
#include "editors/option_form.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

struct OptionFormTest : ::testing::Test {
    TTempCatalogue cat;
    TOptionForm form;
    TCapturingLog log;
    TLogScope scope{&log};
    TRecordingPrompt prompt;
    TPromptScope promptScope{&prompt};
    // Types are found by display name; the tests assume the temporary catalogue defines all three.
    const TType* light = cat.defs.FindTypeByName("灯光");
    const TType* curtain = cat.defs.FindTypeByName("窗帘");
    const TType* ranges = cat.defs.FindTypeByName("范围");

    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (int k = 0; k < 4; ++k)
            t.push_back(form.Box(k).text);
        return t;
    }
};

TEST_F(OptionFormTest, OpeningEmptySelectsTheFirstOperationWithItsRanges) {
    for (const char* value : {"", "无"}) {
        SCOPED_TRACE(value);
        // No onShowModal is set here and the result is kCancel; only the state loaded from the
        // empty or 无 text is checked.
        EXPECT_EQ(form.EditOperation(light, value, ""), TOptionForm::kCancel);
        EXPECT_EQ(form.Operations(), (std::vector<std::string>{"开", "关", "调光"}));
        EXPECT_EQ(form.SelectedOperation(), 0);
        EXPECT_EQ(form.Label(0), "亮度  ");
        EXPECT_EQ(form.Box(0).items.size(), 256u);
        EXPECT_EQ(form.Box(2).items.size(), 0u); // fixed value 0
        EXPECT_EQ(Texts(), (std::vector<std::string>{"0", "0", "0", "0"}));
        EXPECT_EQ(form.Label5(), "  ");
    }
}

struct SelectionCase {
    const char* stored;
    int selected;
    std::vector<std::string> boxes;
    const char* text;
};

TEST_F(OptionFormTest, ValueSelectionFromAStoredText) {
    // Each case opens a stored text and checks the chosen operation index, the boxes and the
    // rebuilt text. 开(5) repeats its one value into all four boxes. " 调光 ( 50 , 0 )" is trimmed,
    // and its two missing values become 0.
    const SelectionCase cases[] = {
        {"开(5,6,7,8)", 0, {"5", "6", "7", "8"}, "开(5,6,7,8)"},
        {"开(5)", 0, {"5", "5", "5", "5"}, "开(5,5,5,5)"},
        {"关(1,2,3,4)", 1, {"1", "2", "3", "4"}, "关(1,2,3,4)"}, // disabled boxes too
        {" 调光 ( 50 , 0 )", 2, {"50", "0", "0", "0"}, "调光(50,0,0,0)"},
        // An unknown operation selects none; the boxes keep the first one's ranges.
        {"闪烁(1,2,3,4)", -1, {"1", "2", "3", "4"}, "(1,2,3,4)"},
        // Without "(" the field past the end repeats the whole text (OK then refuses it).
        {"闪烁", -1, {"闪烁", "闪烁", "闪烁", "闪烁"}, "(闪烁,闪烁,闪烁,闪烁)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        form.EditOperation(light, c.stored, "");
        EXPECT_EQ(form.SelectedOperation(), c.selected);
        EXPECT_EQ(Texts(), c.boxes);
        EXPECT_EQ(form.OperationText(), c.text);
    }
    // Operation 关 leaves every box disabled.
    form.EditOperation(light, "关(1,2,3,4)", "");
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(form.Box(k).enabled) << k;
}

TEST_F(OptionFormTest, RangesOfTheOptionLists) {
    // A range whose low end is above the high end gives no items and an empty text; x as the low
    // end starts the list at 0.
    form.EditOperation(ranges, "", "");
    EXPECT_TRUE(form.Box(0).items.empty()); // 3-1
    EXPECT_EQ(form.Box(0).text, "");
    EXPECT_TRUE(form.Box(1).items.empty()); // 7: a fixed text
    EXPECT_EQ(form.Box(1).text, "7");
    EXPECT_EQ(form.Box(2).items, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"})); // x-5
    EXPECT_EQ(form.Box(2).text, "0");
}

TEST_F(OptionFormTest, AnOperationWithOnlyAName) {
    // 窗帘's operation 开 has no value list: each box is labelled with the operation name, stays
    // enabled and offers only 0.
    form.EditOperation(curtain, "", "");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(form.Label(k), "开  ");
        EXPECT_TRUE(form.Box(k).enabled);
        EXPECT_EQ(form.Box(k).items, std::vector<std::string>{"0"});
    }
    EXPECT_EQ(form.OperationText(), "开(0,0,0,0)");
}

TEST_F(OptionFormTest, ChoosingAnOperationAndValues) {
    // Simulates the user picking 调光 and typing 50 before pressing OK.
    form.onShowModal = [&] {
        form.SelectOperation(2);
        form.SetBoxText(0, "50");
        return form.OkClick();
    };
    EXPECT_EQ(form.EditOperation(light, "开(1,0,0,0)", ""), TOptionForm::kOk);
    EXPECT_EQ(form.OperationText(), "调光(50,0,0,0)");
}

struct CheckCase {
    int box;
    const char* typed;
    const char* message; // empty: accepted
};

TEST_F(OptionFormTest, OkAcceptsOnlyWholeNumbersWithinTheRanges) {
    const CheckCase cases[] = {
        {0, "255", ""},
        {0, " 7 ", ""},
        {0, "1,2", "亮度的值必须为0到255之间的整数"},
        {0, "256", "亮度的值必须为0到255之间的整数"},
        {0, "-1", "亮度的值必须为0到255之间的整数"},
        {1, "", "色温的值必须为0到100之间的整数"},
        {2, "1", "参数3的值必须为0"},
        {3, "x", "参数4的值必须为0到3之间的整数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        log.Clear();
        form.onShowModal = [&] {
            form.SetBoxText(c.box, c.typed);
            return form.OkClick();
        };
        // Each case starts from 开(1,0,0,0) and changes one box. " 7 " passes after trimming, while
        // "1,2", 256, -1, an empty box, a nonzero fixed value and a non-number are refused. Boxes
        // 2 and 3 are reported as 参数3 and 参数4.
        int result = form.EditOperation(light, "开(1,0,0,0)", "");
        if (*c.message) {
            EXPECT_EQ(result, TOptionForm::kCancel);
            EXPECT_EQ(log.Lines(), std::vector<std::string>{c.message});
        } else {
            EXPECT_EQ(result, TOptionForm::kOk);
            EXPECT_TRUE(log.Lines().empty()) << log.Joined();
        }
    }
    // Disabled options are not checked; an option with no values never passes.
    form.onShowModal = [&] { return form.OkClick(); };
    // Under 关 every box is disabled, so junk in them is accepted.
    EXPECT_EQ(form.EditOperation(light, "关(9,x,,1)", ""), TOptionForm::kOk);
    // 范围's first box (3-1) has no values and is reported under its label 甲.
    EXPECT_EQ(form.EditOperation(ranges, "", ""), TOptionForm::kCancel);
    EXPECT_EQ(log.Lines().back(), "甲没有可选的值");
    // 场景 has no operations at all, so OK is refused.
    EXPECT_EQ(form.EditOperation(cat.defs.FindTypeByName("场景"), "", ""), TOptionForm::kCancel);
    EXPECT_EQ(log.Lines().back(), "没有可选的操作");
}

TEST_F(OptionFormTest, NoTypeShowsNothing) {
    bool shown = false;
    form.onShowModal = [&] { return shown = true; };
    // With a null type the form is never shown and the result is kCancel.
    EXPECT_EQ(form.EditOperation(nullptr, "开(1,0,0,0)", ""), TOptionForm::kCancel);
    EXPECT_FALSE(shown);
}

// Live mode against a scripted gateway on loopback.
struct LiveTest : OptionFormTest {
    TFakePinger pinger;
    // SetPinger returns the previous pinger, which the destructor restores.
    IPinger* previous = SetPinger(&pinger);
    ~LiveTest() override { SetPinger(previous); }
    void Point(const TScriptedServer& server) {
        form.cmdPort = server.Port();
        form.replyWaitMs = 100;
    }
};

TEST_F(LiveTest, ReadShowsTheValueOfTheMatchingPortOnly) {
    // First a reply for another port of the same device, then the one asked for.
    TScriptedServer server([](const std::string&) {
        // Both 12-byte replies arrive in one chunk. The one with port byte 03 is skipped, and the
        // port 02 reply's value bytes FF 00 are shown as 00FF.
        return Bytes({0xFE, 0x00, 0x91, 0x05, 0x03, 0x00, 0x04, 0x11, 0x11, 0, 0, 0xCA,
                      0xFE, 0x00, 0x91, 0x05, 0x02, 0x00, 0x04, 0xFF, 0x00, 0, 0, 0xCA});
    });
    Point(server);
    form.deviceId = 5;
    form.portNo = 2;
    EXPECT_EQ(form.EditOperation(light, "", "127.0.0.1"), TOptionForm::kCancel);
    EXPECT_EQ(form.Label5(), "00FF  ");
    // The read request carries device 05 and port 02 as its fourth and fifth bytes.
    EXPECT_EQ(Hex(server.Received()), "FE 00 90 05 02 00 00 CA");
    EXPECT_TRUE(form.Button1Enabled());
}

TEST_F(LiveTest, NoMatchingReplyLeavesTheHeaderEmpty) {
    TScriptedServer server([](const std::string&) {
        // Only a reply for port 3 arrives, so no value is shown and nothing is logged.
        return Bytes({0xFE, 0x00, 0x91, 0x05, 0x03, 0x00, 0x04, 0x34, 0x12, 0, 0, 0xCA});
    });
    Point(server);
    form.deviceId = 5;
    form.portNo = 2;
    form.EditOperation(light, "", "127.0.0.1");
    EXPECT_EQ(form.Label5(), "");
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(LiveTest, OkSendsOptionFourFirstAndStaysOpen) {
    TScriptedServer server;
    Point(server);
    form.deviceId = 5;
    form.portNo = 2;
    form.onShowModal = [&] {
        form.SetBoxText(0, "1");
        form.SetBoxText(1, " 2 ");
        form.SetBoxText(2, "0");
        form.SetBoxText(3, "3");
        // In live mode OkClick returns false, so the form stays open after sending.
        EXPECT_FALSE(form.OkClick());
        return false;
    };
    EXPECT_EQ(form.EditOperation(light, "", "127.0.0.1"), TOptionForm::kCancel);
    ASSERT_TRUE(server.WaitClosed(2));
    // After the read request comes one set frame whose last four values run from box 4 to box 1:
    // 03 00 02 01 for boxes holding 1, 2, 0 and 3.
    EXPECT_EQ(Hex(server.Received()), "FE 00 90 05 02 00 00 CA "
                                      "FE 00 10 05 02 00 04 03 00 02 01 CA");
    // OK also writes the trimmed text back into box 1.
    EXPECT_EQ(form.Box(1).text, "2");
    // The log says what "确定" sent, and nothing else.
    EXPECT_EQ(log.Lines().size(), 1u) << log.Joined();
    EXPECT_TRUE(log.Contains("已发送 " + form.OperationText() + " 至 127.0.0.1 设备5 端口2"))
        << log.Joined();
}

TEST_F(LiveTest, OkRefusesAValueOutsideItsRangeOrAByteWithNothingSent) {
    TScriptedServer server;
    Point(server);
    form.deviceId = 5;
    form.portNo = 2;
    // 256 would go out as 0x00, -1 as 0xFF; a range past a byte is still one byte.
    const CheckCase cases[] = {
        {0, "256", "亮度的值必须为0到255之间的整数"},
        {0, "-1", "亮度的值必须为0到255之间的整数"},
        {2, "256", "参数3的值必须为0"},
        {3, "abc", "参数4的值必须为0到3之间的整数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        log.Clear();
        form.onShowModal = [&] {
            form.SetBoxText(c.box, c.typed);
            EXPECT_FALSE(form.OkClick());
            return false;
        };
        // Skipping the read on open keeps the connection count at zero, so it only counts what OK
        // would send.
        form.readOnOpen = false;
        form.EditOperation(light, "开(1,0,0,0)", "127.0.0.1");
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.message});
    }
    // No refused value reached the gateway.
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(LiveTest, DeviceAbove255IsRefusedWithNothingSent) {
    TScriptedServer server;
    Point(server);
    form.deviceId = 300;
    form.portNo = 2;
    form.onShowModal = [&] { return form.OkClick(); };
    form.EditOperation(light, "", "127.0.0.1");
    EXPECT_EQ(form.Label5(), "");
    EXPECT_EQ(server.Connections(), 0);
    // The device id is checked before the probe, so neither the pinger nor the server is reached.
    EXPECT_EQ(pinger.calls, 0);
    EXPECT_TRUE(log.Contains("设备ID超出范围:300")) << log.Joined();
}

TEST_F(LiveTest, OpeningWithoutTheReadLeavesItToTheCaller) {
    TScriptedServer server;
    Point(server);
    form.readOnOpen = false;
    form.deviceId = 5;
    form.portNo = 2;
    form.onShowModal = [&] {
        // Live mode depends on the IP passed in, not on whether the read ran.
        EXPECT_TRUE(form.LiveMode());
        return false;
    };
    form.EditOperation(light, "", "127.0.0.1");
    EXPECT_EQ(form.Label5(), "");
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(LiveTest, ProbeAndConnectFailuresHaveTheirOwnMessages) {
    form.deviceId = 1;
    form.portNo = 1;
    form.connectTimeoutMs = 200;
    pinger.answer = false;
    // With the probe failing, readData returns an empty string and logs only the probe's
    // full-width line.
    EXPECT_EQ(form.readData("127.0.0.1"), "");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"连接失败！"});
    log.Clear();
    pinger.answer = true;
    // A port nobody listens on.
    uint16_t unused;
    {
        TScriptedServer gone;
        // Its port is kept after the server is destroyed at the block's end.
        unused = gone.Port();
    }
    form.cmdPort = unused;
    // A refused connection logs the ASCII-marked failure and leaves button 1 enabled.
    EXPECT_FALSE(form.SendValues("127.0.0.1"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"连接失败!"});
    EXPECT_TRUE(form.Button1Enabled());
}

TEST_F(LiveTest, DeviceGridRowGivesThePortShownInColumnZero) {
    TScriptedServer server;
    Point(server);
    TGridModel grid({"端口", "类型", "备注1", "备注2", "备注3", "备注4", "操作"}, {}, 1);
    grid.SetRowCount(3);
    grid.SetRowCells(1, {"4", "灯光"});
    grid.SetRowCells(2, {"7", "灯光"});
    // OpenPortOperation takes the port from column 0 of the given row (row 2 → 7) and reads it
    // from device 5.
    OpenPortOperation(form, cat.defs, grid, 2, "127.0.0.1", 5);
    EXPECT_EQ(form.portNo, 7);
    ASSERT_TRUE(server.WaitClosed(1));
    EXPECT_EQ(Hex(server.Received()), "FE 00 90 05 07 00 00 CA");
    grid.SetCell(0, 1, "");
    // After a cell is emptied, opening row 1 cancels without a new read, so the server still
    // counts one connection.
    EXPECT_EQ(OpenPortOperation(form, cat.defs, grid, 1, "127.0.0.1", 5), TOptionForm::kCancel);
    EXPECT_EQ(server.Connections(), 1);
}

} // namespace
