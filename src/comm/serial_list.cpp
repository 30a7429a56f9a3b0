/*
 * Parses the device list a gateway keeps in serial.json into good entries plus readable problem
 * lines, and never throws. ReadSerialFile checks the path with stat, reads the bytes and hands
 * them to ReadSerialList. ReadSerialList caps the size, converts GBK text to UTF-8 when the bytes
 * are not valid UTF-8, and parses with a callback that drops deep nesting. It then checks each
 * entry of the "serial" array on its own. An entry that fails a check adds one problem and is
 * skipped, so one bad entry never hides the rest.
 */
#include "comm/serial_list.hpp"

#include "common/gbk.hpp"
#include "common/strings.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace vesk {

namespace {

using nlohmann::json;

constexpr const char* kName = "serial.json";
// root object (0), the "serial" array (1), an entry (2), its values (3).
constexpr int kMaxDepth = 3;

// Problem lines number entries from 1, so index 0 is reported as the first entry.
std::string Entry(size_t index) {
    return std::string(kName) + "第" + std::to_string(index + 1) + "项";
}

// The value as a device ID: a whole number or a text of digits, 0..65535.
bool DeviceId(const json& v, int& id) {
    // -1 means rejected. Each branch either leaves it at -1 or sets a candidate that the range
    // check below accepts or refuses.
    long long n = -1;
    // The unsigned test must come first, because nlohmann also reports unsigned values as
    // integers. Clamping before the cast keeps a huge unsigned value from wrapping negative; 70000
    // becomes -1 and is refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        n = u > 65535 ? -1 : static_cast<long long>(u);
    } else if (v.is_number_integer()) {
        n = v.get<long long>();
    } else if (v.is_number_float()) {
        // Only whole finite floats in range pass. 3.0 gives 3, while 3.5, -1.0 and NaN stay at -1.
        const double d = v.get<double>();
        if (std::isfinite(d) && d >= 0 && d <= 65535 && std::floor(d) == d)
            n = static_cast<long long>(d);
    } else if (v.is_string()) {
        const std::string t = Trim(v.get<std::string>());
        if (IsDigits(t)) n = DigitsValue(t);
    }
    if (n < 0 || n > 65535) return false;
    id = static_cast<int>(n);
    return true;
}

// The replace handler stops invalid UTF-8 inside the value from throwing while dumping. Output
// longer than 40 bytes is cut to 40 and marked with "...".
std::string Shown(const json& v) {
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return text;
}

TSerialList TooLarge() {
    TSerialList out;
    out.problems.push_back(std::string(kName) + "过大");
    return out;
}

} // namespace

TSerialList ReadSerialList(std::string_view bytes) {
    TSerialList out;
    // Also covers bytes read after ReadSerialFile's stat, in case the file grew in between.
    if (bytes.size() > kSerialFileCap) return TooLarge();
    std::string text(bytes);
    if (Trim(text).empty()) {
        out.problems.push_back(std::string(kName) + "为空");
        return out;
    }
    if (!IsValidUtf8(text)) text = GbkToUtf8(text);
    // Anything nested deeper than an entry's values is dropped while parsing, so a
    // hostile file cannot build a deep tree.
    const json::parser_callback_t shallow = [](int depth, json::parse_event_t event, json&) {
        // Returning false discards the element. Starts and values nested deeper than kMaxDepth are
        // never kept, while keys and end events pass.
        return !(depth > kMaxDepth && (event == json::parse_event_t::object_start ||
                                       event == json::parse_event_t::array_start ||
                                       event == json::parse_event_t::value));
    };
    // With exceptions off, any syntax error yields a discarded value instead of throwing.
    const json root = json::parse(text, shallow, false);
    if (root.is_discarded()) {
        out.problems.push_back(std::string(kName) + "不是有效的JSON");
        return out;
    }
    // find is used only on an object; anything else takes end(), which the next test reports as a
    // missing list.
    const auto list = root.is_object() ? root.find("serial") : root.end();
    if (!root.is_object() || list == root.end() || !list->is_array()) {
        out.problems.push_back(std::string(kName) + "缺少serial列表");
        return out;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        const json& e = (*list)[i];
        if (!e.is_object()) {
            out.problems.push_back(Entry(i) + "不是对象");
            continue;
        }
        // Checks run in order: missing id, bad id, missing or blank model. Only the first failure
        // of an entry is reported.
        const auto id = e.find("id");
        const auto model = e.find("serial");
        TSerialEntry entry;
        if (id == e.end()) {
            out.problems.push_back(Entry(i) + "缺少id");
            continue;
        }
        if (!DeviceId(*id, entry.id)) {
            out.problems.push_back(Entry(i) + "的id非法: " + Shown(*id));
            continue;
        }
        if (model == e.end() || !model->is_string() || Trim(model->get<std::string>()).empty()) {
            out.problems.push_back(Entry(i) + "缺少serial");
            continue;
        }
        entry.model = Trim(model->get<std::string>());
        out.entries.push_back(std::move(entry));
    }
    return out;
}

// Returns none only when the path is missing, is not a regular file, or cannot be opened or read.
// An oversized file still returns a list that carries one problem.
std::optional<TSerialList> ReadSerialFile(const std::string& path) {
    struct stat st;
    // Refusing non-regular files keeps directories and FIFOs from being opened and read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<uint64_t>(st.st_size) > kSerialFileCap) return TooLarge();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return ReadSerialList(bytes);
}

} // namespace vesk
