/*
 * Turns the actions of scene items into lines of compiled JSON files, and builds scene command
 * frames. CompileSceneSection gives CompileItemSection a line maker built on ActionJson.
 * ActionJson checks the object type, the address (ObjectCode), the delay and the operation
 * (OperationValue), and returns a line, kNoLine or an empty error. ComposeObjectFile joins the
 * results, and WriteObjectFile saves them and logs the outcome. The timer compiler reuses these
 * helpers with its own line maker.
 */
#include "editors/scene_compiler.hpp"

#include "catalogue/sys_defines.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"

#include <pugixml.hpp>

#include <climits>

namespace vesk {

namespace {
const char* const kCrLf = "\r\n";

// Accepts only an all-digits text and checks its value against max. The value is set even when the
// check fails, and no sign is accepted, so it is never negative.
bool FitsDigits(const std::string& text, long long max, long long& value) {
    if (!IsDigits(text)) return false;
    value = DigitsValue(text);
    return value <= max;
}
} // namespace

std::string Hex8(uint32_t value) {
    return IntToHex(value, 8);
}

// An all-zero text keeps one zero: "000" gives "0", "0120" gives "120", and "" stays "".
std::string DecimalOf(const std::string& digits) {
    size_t i = digits.find_first_not_of('0');
    if (i == std::string::npos) return digits.empty() ? std::string() : "0";
    return digits.substr(i);
}

// Type ids 4 to 6 take a single number added to a base of their own. Every other type takes
// "device,port", packed as device*256+port. For example "3,7" gives 0xFE000307, and id 4 with "12"
// gives 0xFE10000C. The limits keep each sum below the next base.
std::optional<uint32_t> ObjectCode(const TType& type, const std::string& address) {
    if (type.id >= 4 && type.id <= 6) {
        long long n;
        if (!FitsDigits(address, kMaxNumberInCode, n)) return std::nullopt;
        uint32_t base = type.id == 4 ? 0xFE100000u : (type.id == 5 ? 0xFE200000u : 0xFE300000u);
        return base + static_cast<uint32_t>(n);
    }
    long long d, p;
    if (!FitsDigits(FieldAt(0, address, ","), kMaxDeviceInCode, d)) return std::nullopt;
    if (!FitsDigits(FieldAt(1, address, ","), kMaxPortInCode, p)) return std::nullopt;
    return 0xFE000000u + static_cast<uint32_t>(d * 256 + p);
}

std::optional<uint32_t> OperationValue(const std::string& operation) {
    // Takes the text before the first ")", then the part after its first "(": "x(1,2,3,4)" gives
    // "1,2,3,4".
    std::string args = FieldAt(1, FieldAt(0, operation, ")"), "(");
    uint32_t val = 0;
    // Each field is shifted in below the previous ones, so "1,2,3,4" gives 0x01020304. Fields
    // after the fourth are never read.
    for (int k = 0; k < 4; ++k) {
        long long w;
        if (!FitsDigits(FieldAt(k, args, ","), 255, w)) return std::nullopt;
        val = (val << 8) | static_cast<uint32_t>(w);
    }
    return val;
}

std::string ActionJson(const TSysDefines& defs, const std::string& typeKey,
                       const std::string& address, const std::string& delay,
                       const std::string& operation) {
    // Checked first, so an action whose operation is kNoLine emits nothing even when its type or
    // address would not parse.
    if (operation == kNoLine) return kNoLine;
    const TType* type = defs.FindType(typeKey);
    if (!type) return {};
    auto obj = ObjectCode(*type, address);
    if (!obj) return {};
    if (!IsDigits(delay)) return {};
    // Tenths of a second, written as text so no delay can overflow.
    std::string tenths = DecimalOf(delay);
    // Appending a zero multiplies by ten: "15" seconds gives "150" and "007" gives "70". A delay
    // of "0" is left alone so it does not become "00".
    if (tenths != "0") tenths += "0";
    auto val = OperationValue(operation);
    if (!val) return {};
    return "{\"obj\":\"" + Hex8(*obj) + "\",\"val\":\"" + Hex8(*val) + "\",\"delay\":" + tenths +
           "}";
}

TObjectFile ComposeObjectFile(const std::string& type, const std::string& arrayName,
                              const std::vector<std::string>& results) {
    TObjectFile f;
    f.text = std::string("{") + kCrLf + "\t\"type\":\"" + type + "\"," + kCrLf +
             "\t\"describe\":\"create by system\"," + kCrLf + "\t\"" + arrayName + "\":[" + kCrLf;
    // A line is written once the next one is known, so the comma only separates lines.
    std::string pending;
    // The index also counts kNoLine results, so failedLine is the action's position in the list.
    // For {A, kNoLine, B, empty}, A is written with a comma, B without, and failedLine is 4.
    for (size_t k = 0; k < results.size(); ++k) {
        const std::string& r = results[k];
        if (r.empty()) {
            f.failedLine = static_cast<int>(k) + 1;
            break;
        }
        if (r == kNoLine) continue;
        if (!pending.empty()) f.text += "\t\t" + pending + "," + kCrLf;
        pending = r;
    }
    if (!pending.empty()) f.text += "\t\t" + pending + kCrLf;
    f.text += std::string("\t]") + kCrLf + "}" + kCrLf;
    return f;
}

TObjectFile ComposeSceneFile(const std::vector<std::string>& results) {
    return ComposeObjectFile("scene", "action", results);
}

bool WriteObjectFile(const std::string& path, const std::string& fileName,
                     const TObjectFile& file) {
    std::string error;
    // The file is written even when failedLine is set, so the lines that passed stay on disk. Only
    // a write error is shown to the user; a failed line is only logged.
    if (!WriteFileBytes(path, file.text, &error)) {
        LogLine(error);
        Prompt().Message(error, "错误");
        return false;
    }
    if (file.failedLine > 0) {
        LogLine("编译" + fileName + "-第" + std::to_string(file.failedLine) + "行出错");
        return false;
    }
    LogLine("编译" + fileName + " 通过");
    return true;
}

void CompileItemSection(const std::string& ip, const pugi::xml_node& section,
                        const char* actionsName, const char* prefix,
                        const std::function<std::string(const pugi::xml_node&)>& line,
                        const std::function<TObjectFile(const std::vector<std::string>&)>& compose,
                        TCompileContext& ctx) {
    for (pugi::xml_node host : section.children()) {
        if (host.child("ip").text().as_string() != ip) continue;
        if (!ctx.EnsureHostDir()) return;
        for (pugi::xml_node item : host.child("list").children()) {
            std::string idText = item.child("id").text().as_string();
            int32_t n;
            // An item number that does not parse stops the whole section, and files already
            // written for earlier items stay.
            if (!ParseIdNumber(idText, n)) {
                ctx.failedLine = true;
                Prompt().Message(NotIntegerText(idText), "错误");
                return;
            }
            std::vector<std::string> results;
            for (pugi::xml_node a : item.child(actionsName).children()) {
                results.push_back(line(a));
                if (results.back().empty()) break;
            }
            // Item 12 with prefix "s" becomes "s12.json".
            std::string name = prefix + std::to_string(n) + ".json";
            if (!WriteObjectFile(JoinPath(ctx.hostDir, name), name, compose(results))) {
                ctx.failedLine = true;
                return;
            }
        }
    }
}

void CompileSceneSection(const TSysDefines& defs, const std::string& ip,
                         const pugi::xml_node& section, TCompileContext& ctx) {
    CompileItemSection(
        ip, section, "scenes", "s",
        [&defs](const pugi::xml_node& a) {
            return ActionJson(
                defs, a.child("tyObject").text().as_string(), a.child("idAddr").text().as_string(),
                a.child("delay").text().as_string(), a.child("opt").text().as_string());
        },
        ComposeSceneFile, ctx);
}

std::optional<std::string> SceneCommandFrame(long long number, uint8_t action) {
    if (number < 0 || number > kMaxFrameNumber) return std::nullopt;
    // The number goes in two bytes, high then low: 300 gives 0x01 and 0x2C.
    return tVeskProtocol::makeFrame(kFrameHead, 0x10, 0x10, static_cast<uint8_t>(number >> 8),
                                    static_cast<uint8_t>(number & 0xFF), 0x00,
                                    std::string(1, static_cast<char>(action)));
}

} // namespace vesk
