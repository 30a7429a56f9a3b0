/*
 * Tests the scene and timer compilers, the file composer, the section compilers and the command
 * frame builders. ActionJson and TimerActionJson turn one row's type key, address, operation and
 * delay or time into a JSON line. They return "无" for a row to skip and "" for one that fails.
 * ComposeSceneFile and ComposeTimerFile join such lines into a file and stop at the first failure.
 * CompileSceneSection and CompileTimerSection do this for each scene or timer of one gateway,
 * writing s<id>.json or t<id>.json into the host folder.
 */
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/editor.hpp"
#include "editors/scene_compiler.hpp"
#include "editors/timer_compiler.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace vesk;
using vesk::testing::TTempCatalogue;

namespace {

struct ActionCase {
    const char* typeKey;
    const char* address;
    const char* delay;
    const char* operation;
    const char* expected; // "" fails, "无" no line
};

// Worked example: "10,3" gives FE000A03, with device 10 in three hex digits and port 3 in two. So
// 4095 and 255 are the largest that fit, and 4096 or 256 fail. A one-number address fills five hex
// digits, up to 1048575. The delay is multiplied by ten, so "007" gives 70. Its digits must make
// up the whole text, so "2 " and "" fail.
TEST(ActionJson, Table) {
    TTempCatalogue cat;
    // Operation "无" skips the row before the address or delay is read, so junk in them still gives
    // "无". Otherwise the value needs parentheses holding one or four numbers of at most 255 each;
    // a single number repeats into all four bytes. An unknown or empty type fails, and so does a
    // scene address with a port part.
    const ActionCase cases[] = {
        {"a_light", "10,3", "2", "开(1,0,0,0)",
         R"({"obj":"FE000A03","val":"01000000","delay":20})"},
        {"c_scene", "5", "0", "开(1,0,0,0)", R"({"obj":"FE100005","val":"01000000","delay":0})"},
        {"a_light", "256,1", "3", "开(1,2,3,4)",
         R"({"obj":"FE010001","val":"01020304","delay":30})"},
        {"e_group", "7", "1", "开(0,0,0,255)", R"({"obj":"FE300007","val":"000000FF","delay":10})"},
        {"d_timer", "2", "007", "x(1,0,0,0)", R"({"obj":"FE200002","val":"01000000","delay":70})"},
        // A single value repeats into all four; one number addresses device n port n.
        {"a_light", "5", "1", "开(5)", R"({"obj":"FE000505","val":"05050505","delay":10})"},
        {"a_light", "4095,255", "1", "开(1,0,0,0)",
         R"({"obj":"FE0FFFFF","val":"01000000","delay":10})"},
        {"e_group", "1048575", "1", "开(1,0,0,0)",
         R"({"obj":"FE3FFFFF","val":"01000000","delay":10})"},
        {"a_light", "junk", "x", "无", "无"},
        {"", "", "", "无", "无"},
        // Failing lines.
        {"a_light", "10,3", "2", "开(1,,0,0)", ""},
        {"a_light", "10,3", "", "开(1,0,0,0)", ""},
        {"a_light", "10,3", "2 ", "开(1,0,0,0)", ""},
        {"a_light", "10,x", "2", "开(1,0,0,0)", ""},
        {"c_scene", "5,1", "2", "开(1,0,0,0)", ""},
        {"nosuch", "10,3", "2", "开(1,0,0,0)", ""},
        {"", "10,3", "2", "开(1,0,0,0)", ""},
        {"a_light", "10,3", "2", "开", ""},
        // Numbers that would wrap into another object or value.
        {"a_light", "4096,1", "1", "开(1,0,0,0)", ""},
        {"a_light", "1,256", "1", "开(1,0,0,0)", ""},
        {"c_scene", "1048576", "1", "开(1,0,0,0)", ""},
        {"a_light", "1,1", "1", "开(256,0,0,0)", ""},
        {"a_light", "99999999999999999999,1", "1", "开(1,0,0,0)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typeKey) + " " + c.address + " " + c.delay + " " + c.operation);
        EXPECT_EQ(ActionJson(cat.defs, c.typeKey, c.address, c.delay, c.operation), c.expected);
    }
}

// The delay is scaled as decimal text by appending a zero, so a number beyond 64 bits still comes
// out exact.
TEST(ActionJson, HugeDelayIsWrittenExactly) {
    TTempCatalogue cat;
    EXPECT_EQ(ActionJson(cat.defs, "a_light", "1,1", "123456789012345678901", "开(0)"),
              R"({"obj":"FE000101","val":"00000000","delay":1234567890123456789010})");
}

struct TimeCase {
    const char* text;
    const char* expected;
};

// Each field must be digits followed by its unit, or "每", which gives 255. Weekdays 周日 to 周六 map
// to 0 to 6, and leading zeros are dropped. Here "无" and empty text fail.
TEST(TimeJson, Table) {
    const TimeCase cases[] = {
        {"每年 每月 每日 周一 7时 30分",
         R"("year":255,"mon":255,"date":255,"day":1,"hour":7,"min":30)"},
        {"每年 每月 每日 每周 每时 每分",
         R"("year":255,"mon":255,"date":255,"day":255,"hour":255,"min":255)"},
        {"2015年 5月 1日 周日 0时 0分", R"("year":2015,"mon":5,"date":1,"day":0,"hour":0,"min":0)"},
        {"2015年 05月 1日 周六 23时 59分",
         R"("year":2015,"mon":5,"date":1,"day":6,"hour":23,"min":59)"},
        // No range test: digits are taken at their value.
        {"1999年 13月 40日 周三 99时 61分",
         R"("year":1999,"mon":13,"date":40,"day":3,"hour":99,"min":61)"},
        // Without its unit the whole part is read, which is not digits.
        {"每年 每月 每日 周一 七点 30分", ""},
        {"每年 每月 每日 周一 时 30分", ""},
        {"每年 每月 每日 周八 7时 30分", ""},
        {"无", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeJson(c.text), c.expected);
    }
}

struct TimerActionCase {
    const char* typeKey;
    const char* address;
    const char* operation;
    const char* time;
    const char* expected;
};

// The time fields come first, then obj, with the value under "data" rather than "val". "无" as
// either the operation or the time skips the row before the address is checked. A bad time, value,
// type or oversized address fails.
TEST(TimerActionJson, Table) {
    TTempCatalogue cat;
    const TimerActionCase cases[] = {
        {"a_light", "10,3", "开(1,0,0,0)", "每年 每月 每日 周一 7时 30分",
         R"({"year":255,"mon":255,"date":255,"day":1,"hour":7,"min":30,"obj":"FE000A03","data":"01000000"})"},
        {"c_scene", "300", "开(1)", "2015年 5月 1日 周日 0时 0分",
         R"({"year":2015,"mon":5,"date":1,"day":0,"hour":0,"min":0,"obj":"FE10012C","data":"01010101"})"},
        {"a_light", "x", "无", "每年 每月 每日 周一 7时 30分", "无"},
        {"a_light", "x", "开(1,0,0,0)", "无", "无"},
        {"a_light", "10,3", "开(1,0,0,0)", "每年 每月 每日 周一 x时 30分", ""},
        {"a_light", "10,3", "开(1,,0,0)", "每年 每月 每日 周一 7时 30分", ""},
        {"nil", "10,3", "开(1,0,0,0)", "每年 每月 每日 周一 7时 30分", ""},
        {"a_light", "4096,3", "开(1,0,0,0)", "每年 每月 每日 周一 7时 30分", ""},
        {"a_light", "10,3", "开(1,0,300,0)", "每年 每月 每日 周一 7时 30分", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.operation + " " + c.time);
        EXPECT_EQ(TimerActionJson(cat.defs, c.typeKey, c.address, c.operation, c.time), c.expected);
    }
}

// Lines equal to "无" are left out, and commas go only between written lines; the file uses CRLF
// line ends and tab indents.
TEST(ObjectFile, CommasOnlyBetweenEmittedLines) {
    auto f = ComposeSceneFile({"L1", "无", "L2", "无"});
    // failedLine 0 means no line failed.
    EXPECT_EQ(f.failedLine, 0);
    EXPECT_EQ(f.text, "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
                      "\t\"action\":[\r\n\t\tL1,\r\n\t\tL2\r\n\t]\r\n}\r\n");
}

TEST(ObjectFile, AllNoLinesGiveAnEmptyArray) {
    // Timer files use type "timer" and a "timer" array. When nothing is written the array is
    // empty, the same as for an empty input.
    auto f = ComposeTimerFile({"无", "无"});
    EXPECT_EQ(f.text, "{\r\n\t\"type\":\"timer\",\r\n\t\"describe\":\"create by system\",\r\n"
                      "\t\"timer\":[\r\n\t]\r\n}\r\n");
    EXPECT_EQ(ComposeTimerFile({}).text, f.text);
}

TEST(ObjectFile, FirstFailingLineEndsTheFile) {
    auto f = ComposeSceneFile({"L1", "无", "", "L3"});
    // The failing line is counted from 1 over all input lines, skipped ones included. Nothing
    // after it is written, so L3 is missing.
    EXPECT_EQ(f.failedLine, 3);
    EXPECT_EQ(f.text, "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
                      "\t\"action\":[\r\n\t\tL1\r\n\t]\r\n}\r\n");
}

struct TCompileFixture : ::testing::Test {
    TTempCatalogue cat;
    std::string project = vesk::testing::MakeTempDir("compile");
    TCapturingLog log;
    TLogScope scope{&log};
    TCompileContext ctx;
    pugi::xml_document doc;

    TCompileFixture() {
        EnsureDir(project + "/objs");
        ctx.projectDir = project;
        ctx.hostDir = project + "/objs/10.0.0.1";
    }
    ~TCompileFixture() override { DeleteDirTree(project); }
    std::string File(const std::string& name) {
        // Gives "<missing>" when the file was not written.
        return ReadFileBytes(ctx.hostDir + "/" + name).value_or("<missing>");
    }
};

// The first host has another address and is ignored, so its scene 9 yields no file. Scene 2 fails
// on its second line, and scene 3 has no actions.
const char* kSceneSection = R"(<scene>
  <host><ip>10.0.0.2</ip><list><scene><id>9</id><scenes>
    <opt><tyObject>a_light</tyObject><idAddr>1,1</idAddr><opt>开(1,0,0,0)</opt><delay>1</delay></opt>
  </scenes></scene></list></host>
  <host><ip>10.0.0.1</ip><dev>HX300R</dev><list>
    <scene><id>1</id><scenes>
      <opt><tyObject>a_light</tyObject><idAddr>10,3</idAddr><opt>开(1,0,0,0)</opt><delay>2</delay></opt>
      <opt><tyObject>c_scene</tyObject><idAddr>5</idAddr><opt>无</opt><delay>0</delay></opt>
    </scenes></scene>
    <scene><id>2</id><scenes>
      <opt><tyObject>a_light</tyObject><idAddr>1,1</idAddr><opt>开(1,0,0,0)</opt><delay>0</delay></opt>
      <opt><tyObject>a_light</tyObject><idAddr>1,2</idAddr><opt>开(1,,0,0)</opt><delay>0</delay></opt>
      <opt><tyObject>a_light</tyObject><idAddr>1,3</idAddr><opt>开(1,0,0,0)</opt><delay>0</delay></opt>
    </scenes></scene>
    <scene><id>3</id><scenes/></scene>
  </list></host>
</scene>)";

TEST_F(TCompileFixture, SceneSectionStopsAtTheFirstFailingLine) {
    ASSERT_TRUE(doc.load_string(kSceneSection));
    CompileSceneSection(cat.defs, "10.0.0.1", doc.child("scene"), ctx);
    EXPECT_EQ(File("s1.json"),
              "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
              "\t\"action\":[\r\n\t\t{\"obj\":\"FE000A03\",\"val\":\"01000000\",\"delay\":20}\r\n"
              "\t]\r\n}\r\n");
    EXPECT_EQ(File("s2.json"),
              "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
              "\t\"action\":[\r\n\t\t{\"obj\":\"FE000101\",\"val\":\"01000000\",\"delay\":0}\r\n"
              "\t]\r\n}\r\n");
    // A scene without actions writes no file.
    EXPECT_FALSE(FileExists(ctx.hostDir + "/s3.json"));
    EXPECT_FALSE(FileExists(ctx.hostDir + "/s9.json"));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"编译s1.json 通过", "编译s2.json-第2行出错"}));
    // ctx.failedLine records that some scene failed.
    EXPECT_TRUE(ctx.failedLine);
}

TEST_F(TCompileFixture, TimerSectionFilesAndMessages) {
    // ID "007" names the file t7.json. The first timer has type nil and a "无" time, so it is
    // skipped.
    ASSERT_TRUE(doc.load_string(R"(<timer><host><ip>10.0.0.1</ip><list>
      <device><id>007</id><timers>
        <timer><tyObject>nil</tyObject><idAddr>1</idAddr><timer>无</timer><opt>无</opt></timer>
        <timer><tyObject>d_timer</tyObject><idAddr>2</idAddr><timer>每年 每月 每日 周日 每时 每分</timer><opt>开(1,0,0,0)</opt></timer>
      </timers></device>
      <device><id>8</id><timers>
        <timer><tyObject>a_light</tyObject><idAddr>1,1</idAddr><timer>每年 每月 每日 周日 8时 x分</timer><opt>开(1,0,0,0)</opt></timer>
      </timers></device>
    </list></host></timer>)"));
    CompileTimerSection(cat.defs, "10.0.0.1", doc.child("timer"), ctx);
    EXPECT_EQ(File("t7.json"),
              "{\r\n\t\"type\":\"timer\",\r\n\t\"describe\":\"create by system\",\r\n"
              "\t\"timer\":[\r\n\t\t{\"year\":255,\"mon\":255,\"date\":255,\"day\":0,\"hour\":255,"
              "\"min\":255,\"obj\":\"FE200002\",\"data\":\"01000000\"}\r\n\t]\r\n}\r\n");
    // A failing first line still writes t8.json, with an empty array.
    EXPECT_EQ(File("t8.json"), "{\r\n\t\"type\":\"timer\",\r\n\t\"describe\":\"create by system\","
                               "\r\n\t\"timer\":[\r\n\t]\r\n}\r\n");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"编译t7.json 通过", "编译t8.json-第1行出错"}));
}

TEST_F(TCompileFixture, NonNumericIdStopsWithAMessage) {
    ASSERT_TRUE(doc.load_string(R"(<scene><host><ip>10.0.0.1</ip><list>
      <scene><id>x1</id><scenes/></scene><scene><id>2</id><scenes/></scene>
    </list></host></scene>)"));
    // The non-numeric ID x1 stops the section: scene 2 after it is not written, and the log names
    // x1.
    CompileSceneSection(cat.defs, "10.0.0.1", doc.child("scene"), ctx);
    EXPECT_FALSE(FileExists(ctx.hostDir + "/s2.json"));
    EXPECT_TRUE(ctx.failedLine);
    EXPECT_TRUE(log.Joined().find("x1") != std::string::npos) << log.Joined();
}

TEST(CommandFrames, SceneAndTimerBytes) {
    // Spaced hex of a frame, or "none" when the builder refuses the number.
    auto hex = [](const std::optional<std::string>& f) {
        std::string out;
        if (!f) return std::string("none");
        for (unsigned char c : *f)
            out += (out.empty() ? "" : " ") + IntToHex(c, 2);
        return out;
    };
    // The number is written big-endian in two bytes, 300 as 01 2C, and the second argument goes in
    // the byte before the last.
    EXPECT_EQ(hex(SceneCommandFrame(300, 1)), "FE 10 10 01 2C 00 01 01 CA");
    EXPECT_EQ(hex(SceneCommandFrame(300, 5)), "FE 10 10 01 2C 00 01 05 CA");
    EXPECT_EQ(hex(TimerCommandFrame(2, 0)), "FE 20 10 00 02 00 01 00 CA");
    EXPECT_EQ(hex(TimerCommandFrame(300, 1)), "FE 20 10 01 2C 00 01 01 CA");
    EXPECT_EQ(hex(TimerCommandFrame(65535, 5)), "FE 20 10 FF FF 00 01 05 CA");
    // Numbers above 65535 or below 0 give no frame.
    EXPECT_EQ(hex(SceneCommandFrame(70000, 1)), "none");
    EXPECT_EQ(hex(TimerCommandFrame(-1, 1)), "none");
}

} // namespace
