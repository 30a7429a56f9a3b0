/*
 * Tests ReadSerialList, which turns JSON text holding a "serial" array of objects with "id" and
 * "serial" fields into entries and problem messages. Good items are kept in file order. Each bad
 * item is skipped and reported, while the other items still load. Problems that concern the whole
 * text, such as empty, invalid JSON, a missing list or oversized input, produce no entries and one
 * problem line.
 */
#include "comm/serial_list.hpp"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Flattens the entries to "id:model;" so a whole list compares as one string; an empty list gives
// "".
std::string Ids(const TSerialList& l) {
    std::string s;
    for (const auto& e : l.entries)
        s += std::to_string(e.id) + ":" + e.model + ";";
    return s;
}

} // namespace

// An id may be an integer, a whole-number float such as 7.0, or a string of digits, and 0 and
// 65535 are both accepted. Surrounding blanks are trimmed from the model, and unrelated top-level
// keys are ignored.
TEST(SerialList, GoodEntriesInFileOrderNumbersOrDigitTexts) {
    const auto l = ReadSerialList(R"({"serial":[{"id":3,"serial":" HX-4K "},
        {"id":"12","serial":"PANEL6"},{"id":0,"serial":"X"},{"id":65535,"serial":"Y"},
        {"id":7.0,"serial":"Z"}],"other":1})");
    EXPECT_EQ(Ids(l), "3:HX-4K;12:PANEL6;0:X;65535:Y;7:Z;");
    EXPECT_TRUE(l.problems.empty());
}

TEST(SerialList, BrokenShapesAddNothingForTheBadPartsAndNameTheProblem) {
    const struct {
        const char* text;
        const char* entries;
        // Each case expects at most one problem line; items are counted from 1 in the messages.
        const char* problem; // part of the first problem line; empty: none
    } cases[] = {
        {"", "", "为空"},
        {"  \r\n", "", "为空"},
        {"not json", "", "不是有效的JSON"},
        {R"({"serial":[{"id":1,"serial":"A"})", "", "不是有效的JSON"},
        {"[1,2]", "", "缺少serial列表"},
        {R"({"devices":[]})", "", "缺少serial列表"},
        {R"({"serial":{"id":1}})", "", "缺少serial列表"},
        {R"({"serial":[]})", "", ""},
        {R"({"serial":[5,{"id":1,"serial":"A"}]})", "1:A;", "第1项不是对象"},
        {R"({"serial":[{"serial":"A"},{"id":2,"serial":"B"}]})", "2:B;", "第1项缺少id"},
        {R"({"serial":[{"id":1},{"id":2,"serial":"B"}]})", "2:B;", "第1项缺少serial"},
        {R"({"serial":[{"id":1,"serial":"  "}]})", "", "第1项缺少serial"},
        {R"({"serial":[{"id":1,"serial":42}]})", "", "第1项缺少serial"},
        {R"({"serial":[{"id":-1,"serial":"A"}]})", "", "第1项的id非法: -1"},
        {R"({"serial":[{"id":65536,"serial":"A"}]})", "", "id非法: 65536"},
        {R"({"serial":[{"id":1.5,"serial":"A"}]})", "", "id非法: 1.5"},
        {R"({"serial":[{"id":"1a","serial":"A"}]})", "", "id非法"},
        {R"({"serial":[{"id":"","serial":"A"}]})", "", "id非法"},
        {R"({"serial":[{"id":null,"serial":"A"}]})", "", "id非法"},
        {R"({"serial":[{"id":[1],"serial":"A"}]})", "", "id非法"},
        {R"({"serial":[{"id":99999999999999999999999,"serial":"A"}]})", "", "id非法"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty "serial" array is not a problem: no entries and no message. A blank or
        // non-string model counts as a missing model.
        const auto l = ReadSerialList(c.text);
        EXPECT_EQ(Ids(l), c.entries);
        if (*c.problem) {
            ASSERT_EQ(l.problems.size(), 1u);
            // Every problem line names the file serial.json, whatever the cause.
            EXPECT_NE(l.problems[0].find("serial.json"), std::string::npos);
            EXPECT_NE(l.problems[0].find(c.problem), std::string::npos) << l.problems[0];
        } else {
            EXPECT_TRUE(l.problems.empty());
        }
    }
}

// GBK bytes in a model are decoded to UTF-8. A 100000-level nesting inside an unused key does not
// lose the entry next to it.
TEST(SerialList, GbkModelKeysAndDeepOrHugeFilesAreSafe) {
    // "灯" in GBK.
    const auto gbk = ReadSerialList("{\"serial\":[{\"id\":4,\"serial\":\"\xB5\xC6\"}]}");
    EXPECT_EQ(Ids(gbk), "4:灯;");

    const std::string deep = R"({"serial":[{"id":1,"serial":"A","x":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}]}";
    EXPECT_EQ(Ids(ReadSerialList(deep)), "1:A;");

    // Blanks only, so without the size check this would be reported as empty; one byte over
    // kSerialFileCap must give the size message instead.
    const auto huge = ReadSerialList(std::string(kSerialFileCap + 1, ' '));
    EXPECT_TRUE(huge.entries.empty());
    ASSERT_EQ(huge.problems.size(), 1u);
    EXPECT_NE(huge.problems[0].find("过大"), std::string::npos);
}
