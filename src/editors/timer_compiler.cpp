/*
 * Turns timer actions into compiled JSON lines and builds timer frames. TimerActionJson checks the
 * object code and operation through the scene compiler's helpers, then adds the time members from
 * TimeJson. CompileTimerSection passes it to CompileItemSection with the "timers" elements, the
 * "t" prefix and ComposeTimerFile.
 */
#include "editors/timer_compiler.hpp"

#include "catalogue/sys_defines.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"

#include <pugixml.hpp>

namespace vesk {

namespace {
// "每" is every value (255); digits are taken at their value, without a range.
bool TimePart(const std::string& field, const std::string& unit, std::string& out) {
    // Takes the text before the unit: "7时" gives "7" and "每年" gives "每".
    std::string v = FieldAt(0, field, unit);
    if (v.empty()) return false;
    if (v == "每") {
        out = "255";
        return true;
    }
    if (!IsDigits(v)) return false;
    // Leading zeros are dropped: "07" gives "7".
    out = DecimalOf(v);
    return true;
}

bool WeekDay(const std::string& text, std::string& out) {
    static const char* const names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    if (text == "每周") {
        out = "255";
        return true;
    }
    for (int i = 0; i < 7; ++i)
        if (text == names[i]) {
            // The index in names is the value, from 0 for 周日 to 6 for 周六, so "周一" gives 1.
            out = std::to_string(i);
            return true;
        }
    return false; // a weekday the time dialog never writes
}
} // namespace

std::string TimeJson(const std::string& time) {
    std::string f[6];
    // Six blank-separated fields: year, month, date, weekday, hour and minute.
    for (int i = 0; i < 6; ++i)
        f[i] = FieldAt(i, time, " ");
    std::string year, mon, date, day, hour, min;
    // Year, month, date, hour and minute share one rule, while the weekday (field 3) has its own
    // names. For "每年 每月 每日 周一 7时 30分" the result is
    // "year":255,"mon":255,"date":255,"day":1,"hour":7,"min":30.
    if (!TimePart(f[0], "年", year) || !TimePart(f[1], "月", mon) || !TimePart(f[2], "日", date) ||
        !TimePart(f[4], "时", hour) || !TimePart(f[5], "分", min))
        return {};
    if (!WeekDay(f[3], day)) return {};
    return "\"year\":" + year + ",\"mon\":" + mon + ",\"date\":" + date + ",\"day\":" + day +
           ",\"hour\":" + hour + ",\"min\":" + min;
}

std::string TimerActionJson(const TSysDefines& defs, const std::string& typeKey,
                            const std::string& address, const std::string& operation,
                            const std::string& time) {
    // If either text is kNoLine, the action emits nothing, before any other check.
    if (operation == kNoLine || time == kNoLine) return kNoLine;
    const TType* type = defs.FindType(typeKey);
    if (!type) return {};
    auto obj = ObjectCode(*type, address);
    if (!obj) return {};
    auto val = OperationValue(operation);
    if (!val) return {};
    std::string t = TimeJson(time);
    if (t.empty()) return {};
    // The time members come first, then obj and data, each as 8 hexadecimal digits.
    return "{" + t + ",\"obj\":\"" + Hex8(*obj) + "\",\"data\":\"" + Hex8(*val) + "\"}";
}

TObjectFile ComposeTimerFile(const std::vector<std::string>& results) {
    return ComposeObjectFile("timer", "timer", results);
}

void CompileTimerSection(const TSysDefines& defs, const std::string& ip,
                         const pugi::xml_node& section, TCompileContext& ctx) {
    CompileItemSection(
        ip, section, "timers", "t",
        [&defs](const pugi::xml_node& a) {
            return TimerActionJson(
                defs, a.child("tyObject").text().as_string(), a.child("idAddr").text().as_string(),
                a.child("opt").text().as_string(), a.child("timer").text().as_string());
        },
        ComposeTimerFile, ctx);
}

std::optional<std::string> TimerCommandFrame(long long number, uint8_t state) {
    if (number < 0 || number > kMaxFrameNumber) return std::nullopt;
    // Same layout as the scene frame but with object type 0x20; the last byte is the state.
    return tVeskProtocol::makeFrame(kFrameHead, 0x20, 0x10, static_cast<uint8_t>(number >> 8),
                                    static_cast<uint8_t>(number & 0xFF), 0x00,
                                    std::string(1, static_cast<char>(state)));
}

} // namespace vesk
