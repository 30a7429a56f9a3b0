// What "与网关比较" says about one object file: the entries that differ, as the editor
// names their places and values.
#include "common/gbk.hpp"
#include "tools/gateway_diff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {

// An object file as the compilers write it: CR LF lines, tabs, commas between entries.
std::string ObjectFile(const char* type, const char* array, const std::vector<std::string>& e) {
    // Builds the header from type, a fixed describe line and the array name, then puts ",\r\n"
    // after every entry except the last.
    std::string t = std::string("{\r\n\t\"type\":\"") + type +
                    "\",\r\n\t\"describe\":\"create by system\",\r\n\t\"" + array + "\":[\r\n";
    for (size_t k = 0; k < e.size(); ++k)
        t += "\t\t" + e[k] + (k + 1 < e.size() ? ",\r\n" : "\r\n");
    return t + "\t]\r\n}\r\n";
}

std::string Scene(const std::vector<std::string>& e) {
    return ObjectFile("scene", "action", e);
}
// Unlike ObjectFile, a key file has no describe line; the lambda is called in place to build the
// entry lines.
std::string Keys(const std::vector<std::string>& e) {
    return std::string("{\r\n\t\"type\":\"key\",\r\n\t\"key\":[\r\n") + [&] {
        std::string t;
        for (size_t k = 0; k < e.size(); ++k)
            t += "\t\t" + e[k] + (k + 1 < e.size() ? ",\r\n" : "\r\n");
        return t;
    }() + "\t]\r\n}\r\n";
}

// kLamp50 and kLamp80 differ only in val, which the expected entry shows as 0,0,0,50 → 0,0,0,80.
const std::string kLamp50 = R"({"obj":"FE000201","val":"00000032","delay":0})";
const std::string kLamp80 = R"({"obj":"FE000201","val":"00000050","delay":0})";
const std::string kCurtain = R"({"obj":"FE000C03","val":"01000000","delay":0})";
// Its delay of 15 is expected to read 1.5秒.
const std::string kCallScene2 = R"({"obj":"FE100002","val":"01000000","delay":15})";
const std::string kAt8 =
    R"({"year":255,"mon":255,"date":255,"day":255,"hour":8,"min":0,"obj":"FE000203","data":"01000000"})";
// Differs from kAt8 in day and hour only; the expected entry shows day 255 as 每周 and 1 as 周一.
const std::string kAt9Monday =
    R"({"year":255,"mon":255,"date":255,"day":1,"hour":9,"min":0,"obj":"FE000203","data":"01000000"})";
const std::string kKey1 =
    R"({"key":"00050001","obj":"FE000C02","mode":1,"fback":"00000000","fbmode":0})";
const std::string kKey2 =
    R"({"key":"00050002","obj":"FE000C02","mode":1,"fback":"FE000C02","fbmode":1})";
// Same key as kKey2 with only the mode changed, so the diff reports one field.
const std::string kKey2Mode2 =
    R"({"key":"00050002","obj":"FE000C02","mode":2,"fback":"FE000C02","fbmode":1})";
const std::string kVirtual3 =
    R"({"key":"0EFE0003","obj":"FE200004","mode":1,"fback":"00000000","fbmode":0})";

// what labels a failing case; name decides how the file is read and named in the output; entries
// are expected in this order.
struct TCase {
    const char* what;
    std::string name, gateway, project;
    std::vector<std::string> entries;
};

// The case for s03.json still reports 场景3, so a leading zero in the number does not change the
// name.
TEST(GatewayDiff, EntriesThatDifferAreNamedByTheirPlace) {
    const std::vector<TCase> cases = {
        {"same bytes", "s3.json", Scene({kLamp50}), Scene({kLamp50}), {}},
        {"a value",
         "s3.json",
         Scene({kLamp50, kCurtain}),
         Scene({kLamp80, kCurtain}),
         {"场景3 动作1: 值 0,0,0,50 → 0,0,0,80"}},
        {"an object and a value at once",
         "s03.json",
         Scene({kLamp50}),
         Scene({kCurtain}),
         {"场景3 动作1: 对象 2,1 → 12,3; 值 0,0,0,50 → 1,0,0,0"}},
        {"an action more in the project",
         "s3.json",
         Scene({kLamp50}),
         Scene({kLamp50, kCallScene2}),
         {"场景3 动作2: 新增 对象 场景2 值 1,0,0,0 延时 1.5秒"}},
        {"an action only on the gateway",
         "s3.json",
         Scene({kLamp50, kCurtain}),
         Scene({kLamp50}),
         {"场景3 动作2: 删除 对象 12,3 值 1,0,0,0 延时 0秒"}},
        {"a timer's time",
         "t2.json",
         ObjectFile("timer", "timer", {kAt8}),
         ObjectFile("timer", "timer", {kAt9Monday}),
         {"定时2 动作1: 时间 每年 每月 每日 每周 8时 0分 → 每年 每月 每日 周一 9时 0分"}},
        {"keys matched by key, not by position",
         "k1.json",
         Keys({kKey1, kKey2}),
         Keys({kKey2Mode2, kVirtual3}),
         {"面板5 按键2: 执行模式 1 → 2",
          "虚拟按键3: 新增 执行对象 定时4 执行模式 1 显示对象 无 显示模式 0",
          "面板5 按键1: 删除 执行对象 12,2 执行模式 1 显示对象 无 显示模式 0"}},
        {"an entry that is no object the compilers write",
         "s1.json",
         Scene({"{garbage}"}),
         Scene({kLamp50}),
         {"场景1 动作1: {garbage} → " + kLamp50}},
        {"the same fields written otherwise",
         "s1.json",
         Scene({R"({"val":"00000032","obj":"FE000201","delay":0})"}),
         Scene({kLamp50}),
         {"场景1 动作1: {\"val\":\"00000032\",\"obj\":\"FE000201\",\"delay\":0} → " + kLamp50}},
        {"port names, lines of GBK text",
         "name.cvs",
         Utf8ToGbk("1,1,客厅\r\n1,2,卧室\r\n"),
         Utf8ToGbk("1,1,客厅\r\n1,2,书房\r\n1,3,阳台\r\n"),
         {"第2行: 1,2,卧室 → 1,2,书房", "第3行: 无 → 1,3,阳台"}},
    };
    // A garbage entry or one with reordered fields is not compared field by field: both sides are
    // shown whole, as in the "same fields written otherwise" case.
    for (const auto& c : cases)
        EXPECT_EQ(DiffObjectFile(c.name, c.gateway, c.project), c.entries) << c.what;
}
} // namespace

TEST(GatewayDiff, NamesAndEntriesFromTheGatewayAreShownEscaped) {
    std::vector<TObjectDiff> files;
    files.push_back({TObjectDiff::Removed, "e\x1b[2Jx.json", {}});
    files.push_back({TObjectDiff::Changed, "s1.json", {"第1项: {\"a\r\":1} → 无"}});
    // Control bytes from the gateway are written as \x escapes: ESC in the file name becomes \x1B
    // and the CR inside the entry becomes \x0D.
    EXPECT_EQ(FormatDiff(files),
              "删除 e\\x1B[2Jx.json\n修改 s1.json\n    第1项: {\"a\\x0D\":1} → 无\n");
}
