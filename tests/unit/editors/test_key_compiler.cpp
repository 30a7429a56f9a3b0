/*
 * Checks the key compiler's functions against the catalogue under VESK_DATA. KeyCode packs a panel
 * id and key number into 32 bits, and KeyEntry turns a grid row into a key-file JSON entry with a
 * result and a group. SetFrame/SetFrameOf and ClearFrame build gateway frames, and KeyErrorLine
 * names the failing key file. Compile tests run a small project XML through CompileKeySection
 * section by section and collect what reaches ctx.takeKeyEntry, along with log lines, prompt
 * messages and failedLine. The key-file path finds types by catalogue key such as t01_switch,
 * while the set-frame path takes display names such as 开关.
 */
#include "catalogue/sys_defines.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/log.hpp"
#include "common/prompt.hpp"
#include "editors/editor.hpp"
#include "editors/key_compiler.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace vesk;

namespace {

// The bundled catalogue: t01_switch "开关" (feedback 1 取反 ...), t04_scene "场景"
// (feedback 1 调用), t05_timer "定时", t06_group "编组".
const TSysDefines& Defs() {
    // Loaded once on first use and shared by every test here; Load is given the directory with a
    // trailing slash.
    static TSysDefines defs = [] {
        TSysDefines d;
        d.Load(std::string(VESK_DATA) + "/");
        return d;
    }();
    return defs;
}

// Argument order follows TKeyRow's fields: key, group, execution object, address and mode, then
// display object, address and mode.
TKeyRow Row(std::string key, std::string group, std::string exeObj, std::string exeAddr,
            std::string exeMode, std::string dispObj, std::string dispAddr, std::string dispMode) {
    return TKeyRow{std::move(key),      std::move(group),   std::move(exeObj),
                   std::move(exeAddr),  std::move(exeMode), std::move(dispObj),
                   std::move(dispAddr), std::move(dispMode)};
}

// One table row: what labels the trace, result and text are the expected KeyEntry output, and
// group is checked only when result is Entry.
struct EntryCase {
    const char* what;
    long long panel;
    bool isVirtual;
    TKeyRow row;
    TKeyResult result;
    const char* text;
    int group;
};

} // namespace

TEST(KeyCompiler, KeyCodes) {
    // The panel id fills the high 16 bits and the key number the low 16, so 5 and 3 give
    // 0x00050003. A virtual key has 0x0EFE in the high half, and its panel argument 0 does not
    // appear.
    EXPECT_EQ(KeyCode(5, "3", false), 0x00050003u);
    EXPECT_EQ(KeyCode(0, "5", true), 0x0EFE0005u);
    EXPECT_EQ(KeyCode(65535, "255", false), 0xFFFF00FFu);
    // Leading zeros are read as decimal, so "007" is key 7.
    EXPECT_EQ(KeyCode(2, "007", false), 0x00020007u);
    // A key number above 255 would land on another key; a panel id past 16 bits on
    // another panel.
    EXPECT_EQ(KeyCode(2, "260", false), std::nullopt);
    EXPECT_EQ(KeyCode(2, "99999999999999999999", false), std::nullopt);
    EXPECT_EQ(KeyCode(65536, "1", false), std::nullopt);
    EXPECT_EQ(KeyCode(-1, "1", false), std::nullopt);
    // An empty or partly numeric key text gives nullopt, not a partial number.
    EXPECT_EQ(KeyCode(1, "", false), std::nullopt);
    EXPECT_EQ(KeyCode(1, "1a", false), std::nullopt);
}

TEST(KeyCompiler, EntryTable) {
    // In the expected JSON, key is the KeyCode in hex. obj and fback start FE, followed by a byte
    // depending on the type and the address bytes, e.g. 12,2 → FE000C02. The case with display
    // mode 反显 shows fbmode 128.
    const EntryCase cases[] = {
        {"example", 5, false, Row("3", "1", "t01_switch", "12,2", "取反", "", "", "无"),
         TKeyResult::Entry,
         R"({"key":"00050003","obj":"FE000C02","mode":1,"fback":"00000000","fbmode":0})", 1},
        {"sync display", 1, false,
         Row("2", "1", "t01_switch", "3,4", "开", "t01_switch", "3,4", "同步"), TKeyResult::Entry,
         R"({"key":"00010002","obj":"FE000304","mode":2,"fback":"FE000304","fbmode":0})", 1},
        {"inverse display only", 1, false,
         Row("1", "100", "t01_switch", "1,1", "无", "t06_group", "7", "反显"), TKeyResult::Entry,
         R"({"key":"00010001","obj":"00000000","mode":0,"fback":"FE300007","fbmode":128})", 100},
        {"follow", 1, false, Row("1", "1", "", "", "", "t01_switch", "1,2", "跟随"),
         TKeyResult::Entry,
         R"({"key":"00010001","obj":"00000000","mode":0,"fback":"FE000102","fbmode":1})", 1},
        {"virtual scene", 0, true, Row("5", "200", "t04_scene", "3", "调用", "", "", "无"),
         TKeyResult::Entry,
         R"({"key":"0EFE0005","obj":"FE100003","mode":1,"fback":"00000000","fbmode":0})", 200},
        {"timer, group with zeros", 9, false, Row("4", "007", "t05_timer", "2", "关闭", "", "", ""),
         TKeyResult::Entry,
         R"({"key":"00090004","obj":"FE200002","mode":2,"fback":"00000000","fbmode":0})", 7},
        // Nothing bound: no entry and nothing to report, whatever else the row holds.
        {"nothing bound", 1, false,
         Row("3", "1", "t01_switch", "1,1", "无", "t01_switch", "1,1", "无"), TKeyResult::Unbound,
         "", 0},
        {"nothing bound, bad key", 1, false,
         Row("x", "y", "t01_switch", "", "开", "", "1,1", "同步"), TKeyResult::Unbound, "", 0},
        // Bound but not compilable.
        {"key 260", 2, false, Row("260", "1", "t01_switch", "1,1", "开", "", "", "无"),
         TKeyResult::Error, "", 0},
        {"group not a number", 1, false, Row("1", "a", "t01_switch", "1,1", "开", "", "", "无"),
         TKeyResult::Error, "", 0},
        {"unknown mode", 1, false, Row("1", "1", "t01_switch", "1,1", "调亮", "", "", "无"),
         TKeyResult::Error, "", 0},
        {"type not in catalogue", 1, false, Row("1", "1", "nil", "1,1", "开", "", "", "无"),
         TKeyResult::Error, "", 0},
        {"scene with a port", 1, false, Row("1", "1", "t04_scene", "3,1", "调用", "", "", "无"),
         TKeyResult::Error, "", 0},
        {"display address junk", 1, false, Row("1", "1", "", "", "", "t01_switch", "a,1", "同步"),
         TKeyResult::Error, "", 0},
        {"port past a byte", 1, false, Row("1", "1", "t01_switch", "1,256", "开", "", "", "无"),
         TKeyResult::Error, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case goes through the same call; only the panel, row and virtual flag vary.
        TKeyEntry e = KeyEntry(Defs(), c.panel, c.row, c.isVirtual);
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.text, c.text);
        if (c.result == TKeyResult::Entry) {
            EXPECT_EQ(e.group, c.group);
        }
    }
}

TEST(KeyCompiler, ErrorLineNamesTheKeyFileAndKey) {
    // The key file is named from the group: "0100" is read as 100, giving k100.json, while a
    // non-numeric group such as g is used as typed.
    EXPECT_EQ(KeyErrorLine(Row("260", "1", "", "", "", "", "", "")), "编译k1.json-按键260出错");
    EXPECT_EQ(KeyErrorLine(Row("3", "0100", "", "", "", "", "", "")), "编译k100.json-按键3出错");
    EXPECT_EQ(KeyErrorLine(Row("3", "g", "", "", "", "", "", "")), "编译kg.json-按键3出错");
}

TEST(KeyCompiler, SetFrames) {
    // Types by name on this path; the group is not looked at.
    EXPECT_EQ(BytesToHex(SetFrame(Defs(), 5, Row("3", "", "开关", "12,2", "取反", "开关", "", "无"),
                                  false)),
              "FE 0E 10 FE 0A 01 0E 00 05 00 03 FE 00 0C 02 01 00 00 00 00 00 CA");
    EXPECT_EQ(BytesToHex(
                  SetFrame(Defs(), 0, Row("5", "x", "场景", "3", "调用", "场景", "1", "无"), true)),
              "FE 0E 10 FE 0A 01 0E 0E FE 00 05 FE 10 00 03 01 00 00 00 00 00 CA");
    EXPECT_EQ(BytesToHex(SetFrame(Defs(), 1, Row("2", "", "开关", "1,1", "无", "编组", "7", "反显"),
                                  false)),
              "FE 0E 10 FE 0A 01 0E 00 01 00 02 00 00 00 00 00 FE 30 00 07 80 CA");

    // frame starts non-empty to show that SetFrameOf empties it on error.
    std::string frame = "stale";
    EXPECT_EQ(
        SetFrameOf(Defs(), 2, Row("260", "", "开关", "1,1", "开", "", "", "无"), false, frame),
        TKeyResult::Error);
    EXPECT_EQ(frame, "");
    // With both modes 无 the row is Unbound even though its key is valid.
    EXPECT_EQ(
        SetFrameOf(Defs(), 2, Row("1", "", "开关", "1,1", "无", "开关", "1,1", "无"), false, frame),
        TKeyResult::Unbound);
    // The grid holds names: a type key is not a name.
    EXPECT_EQ(SetFrame(Defs(), 2, Row("1", "", "t01_switch", "1,1", "开", "", "", ""), false), "");
}

TEST(KeyCompiler, AModeCodePastAByteIsRefusedByTheSetFrameAsAKeyPastAByteIs) {
    // A private catalogue holding one type whose feedback list includes code 300. The directory is
    // removed right after Load, and the checks use only what defs holds.
    std::string dir = vesk::testing::MakeTempDir("fb");
    EnsureDir(dir + "/devices");
    EnsureDir(dir + "/types");
    vesk::testing::WriteText(dir + "/types/t01_big.ini",
                             "[define]\nid=1\nname=大码\n[feedback]\n300=跳变\n2=开\n");
    TSysDefines defs;
    defs.Load(dir + "/");
    DeleteDirTree(dir);
    std::string frame = "stale";
    // One byte would carry 300 as 0x2C, a different mode than the key file names.
    EXPECT_EQ(SetFrameOf(defs, 1, Row("1", "", "大码", "1,1", "跳变", "", "", "无"), false, frame),
              TKeyResult::Error);
    EXPECT_EQ(frame, "");
    // Key 300 is refused in the same way, as the key number would not fit its byte either.
    EXPECT_EQ(SetFrameOf(defs, 1, Row("300", "", "大码", "1,1", "开", "", "", "无"), false, frame),
              TKeyResult::Error);
    // Code 2 (开) fits and appears as the mode byte 02 after the target FE 00 01 01.
    EXPECT_EQ(BytesToHex(SetFrame(defs, 1, Row("1", "", "大码", "1,1", "开", "", "", "无"), false)),
              "FE 0E 10 FE 0A 01 0E 00 01 00 01 FE 00 01 01 02 00 00 00 00 00 CA");
    // The key file writes the code in decimal.
    TKeyEntry e = KeyEntry(defs, 1, Row("1", "1", "t01_big", "1,1", "跳变", "", "", "无"), false);
    EXPECT_EQ(e.result, TKeyResult::Entry);
    EXPECT_NE(e.text.find("\"mode\":300,"), std::string::npos) << e.text;
}

TEST(KeyCompiler, ClearFrames) {
    EXPECT_EQ(BytesToHex(ClearFrame(5, "3", false)), "FE 0E 10 FE 0A FE 04 00 05 00 03 CA");
    // A virtual key is cleared under the code its set frame and key file use.
    EXPECT_EQ(BytesToHex(ClearFrame(0, "5", true)), "FE 0E 10 FE 0A FE 04 0E FE 00 05 CA");
    // Key 260, an empty key and "-1" all give an empty frame rather than one for a wrapped key.
    EXPECT_EQ(ClearFrame(2, "260", false), "");
    EXPECT_EQ(ClearFrame(2, "", false), "");
    EXPECT_EQ(ClearFrame(2, "-1", false), "");
}

namespace {

// Collects each (group, JSON) pair CompileKeySection hands over, in the order given; hostDir names
// a path that does not exist.
struct TCollected {
    std::vector<std::pair<int, std::string>> entries;
    TCompileContext ctx;
    TCollected() {
        ctx.hostDir = "/nonexistent-vesk-test/objs/10.0.0.1";
        ctx.takeKeyEntry = [this](int n, const std::string& e) { entries.emplace_back(n, e); };
    }
};

// Answers No to every question and records each message as caption|text.
class TMessages : public IPrompt {
  public:
    std::vector<std::string> messages;
    TAnswer Ask(const std::string&, bool) override { return TAnswer::No; }
    void Message(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + "|" + text);
    }
};

const char* kProject = R"(<vesk>
<panel>
  <host><ip>10.0.0.2</ip><dev>HX300R</dev><infor/><list><data><id>9</id><dev>KP04</dev><panels>
    <panel><key>1</key><group>1</group><exeObj>t01_switch</exeObj><idAddr>1,1</idAddr><name/>
      <exeMode>开</exeMode><dispObj>nil</dispObj><dispAddr>1,1</dispAddr><dispMode>无</dispMode></panel>
  </panels></data></list></host>
  <host><ip>10.0.0.1</ip><dev>HX300R</dev><infor/><list>
    <data><id>5</id><dev>KP04</dev><panels>
      <panel><key>1</key><group>1</group><exeObj>t01_switch</exeObj><idAddr>1,1</idAddr><name/>
        <exeMode>开</exeMode><dispObj>t01_switch</dispObj><dispAddr>1,1</dispAddr><dispMode>同步</dispMode></panel>
      <panel><key>2</key><group>1</group><exeObj>t01_switch</exeObj><idAddr>1,1</idAddr><name/>
        <exeMode>无</exeMode><dispObj>t01_switch</dispObj><dispAddr>1,1</dispAddr><dispMode>无</dispMode></panel>
      <panel><key>260</key><group>1</group><exeObj>t01_switch</exeObj><idAddr>1,2</idAddr><name/>
        <exeMode>开</exeMode><dispObj>nil</dispObj><dispAddr/><dispMode>无</dispMode></panel>
      <panel><key>4</key><group>100</group><exeObj>t04_scene</exeObj><idAddr>3</idAddr><name/>
        <exeMode>调用</exeMode><dispObj>nil</dispObj><dispAddr/><dispMode>无</dispMode></panel>
    </panels></data>
    <data><id>6</id><dev>KP04</dev><panels>
      <panel><key>1</key><group>1</group><exeObj>t05_timer</exeObj><idAddr>2</idAddr><name/>
        <exeMode>开启</exeMode><dispObj>nil</dispObj><dispAddr/><dispMode>无</dispMode></panel>
    </panels></data>
  </list></host>
</panel>
<sence>
  <host><ip>10.0.0.1</ip><dev>HX300R</dev><infor/><list><data><id>7</id><dev>SR03</dev><panels>
    <panel><key>1</key><group>1</group><exeObj>t01_switch</exeObj><idAddr>2,1</idAddr><name/>
      <exeMode>关</exeMode><dispObj>nil</dispObj><dispAddr/><dispMode>无</dispMode></panel>
  </panels></data></list></host>
</sence>
<virtual>
  <host><ip>10.0.0.1</ip><dev>HX300R</dev><infor/><panels>
    <panel><key>5</key><group>1</group><exeObj>t04_scene</exeObj><idAddr>3</idAddr><name/>
      <exeMode>调用</exeMode><dispObj>nil</dispObj><dispAddr/><dispMode>无</dispMode></panel>
  </panels></host>
</virtual>
</vesk>)";

} // namespace

TEST(KeyCompiler, SectionsFeedTheCollectionInCompileOrder) {
    TCapturingLog log;
    TLogScope scope(&log);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kProject));
    pugi::xml_node root = doc.child("vesk");
    TCollected c;
    // All three sections are compiled into one context, so entries and failedLine accumulate
    // across the calls.
    CompileKeySection(Defs(), "10.0.0.1", root.child("panel"), false, c.ctx);
    CompileKeySection(Defs(), "10.0.0.1", root.child("sence"), false, c.ctx);
    CompileKeySection(Defs(), "10.0.0.1", root.child("virtual"), true, c.ctx);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, R"({"key":"00050001","obj":"FE000101","mode":2,"fback":"FE000101","fbmode":0})"},
        {100, R"({"key":"00050004","obj":"FE100003","mode":1,"fback":"00000000","fbmode":0})"},
        {1, R"({"key":"00060001","obj":"FE200002","mode":1,"fback":"00000000","fbmode":0})"},
        {1, R"({"key":"00070001","obj":"FE000201","mode":3,"fback":"00000000","fbmode":0})"},
        {1, R"({"key":"0EFE0005","obj":"FE100003","mode":1,"fback":"00000000","fbmode":0})"},
    };
    EXPECT_EQ(c.entries, expected);
    // The unbound key 2 says nothing; key 260 is reported instead of wrapping onto key 4.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"编译k1.json-按键260出错"});
    // The error on key 260 sets failedLine, yet later keys and sections were still compiled.
    EXPECT_TRUE(c.ctx.failedLine);
}

TEST(KeyCompiler, ANonNumericPanelIdAbandonsTheSection) {
    TCapturingLog log;
    TLogScope scope(&log);
    TMessages prompt;
    TPromptScope promptScope(&prompt);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<panel><host><ip>1.1.1.1</ip><list>
        <data><id>x</id><panels/></data></list></host></panel>)"));
    TCollected c;
    // Panel id x is not an integer: an error box is shown, failedLine is set and nothing is
    // collected for that section.
    CompileKeySection(Defs(), "1.1.1.1", doc.child("panel"), false, c.ctx);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"错误|'x' 不是有效的整数值"});
    EXPECT_TRUE(c.ctx.failedLine);
    EXPECT_TRUE(c.entries.empty());
}
