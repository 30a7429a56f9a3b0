/*
 * Builds the device and type catalogue from INI definition files and answers lookups on it. Load
 * walks devices/ and then types/ in a case-insensitive sorted order. It makes one TDevice or TType
 * per file, keyed by the file name cut at its first dot, and fills it from [define] and [input]
 * values and from whole sections read as parallel key/value lists. Each lookup scans the loaded
 * vectors in that order and returns the first match, so the sort decides which of two files with
 * the same key wins. Free helpers parse [define] ids, feedback codes and the key ranges of panels.
 */
#include "catalogue/sys_defines.hpp"

#include "catalogue/ini_file.hpp"
#include "common/gbk.hpp"
#include "common/paths.hpp"

#include <algorithm>
#include <climits>

namespace vesk {

namespace {

// ASCII-only lowering: bytes outside 'A'..'Z', including those of multibyte GBK or UTF-8 names,
// pass unchanged, so the result does not depend on the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The definition files of one directory in catalogue order: names compared without
// regard to case (ties broken by the exact name, so the order never depends on the
// file system).
TStrings SortedIniFiles(const std::string& dir) {
    TStrings names;
    ListIniFiles(dir, names);
    // Example: "b.ini" and "A.ini" compare as "b.ini" and "a.ini", so A.ini comes first; "A.ini"
    // and "a.ini" tie when lowered, and the exact comparison puts "A.ini" first because 'A' < 'a'.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return names;
}

// ReadSection lists a repeated key each time, but ReadString returns the first occurrence, so each
// repeat gets the first value; the two lists always have equal length.
TTidString ReadTid(const TIniFile& ini, const std::string& section) {
    TTidString tid;
    tid.keys = ini.ReadSection(section);
    for (const auto& k : tid.keys)
        tid.values.push_back(ini.ReadString(section, k, ""));
    return tid;
}

// Decimal with an optional sign, within the 32-bit range.
bool ParseDecimal(const std::string& text, int& value) {
    // Only one leading sign is stripped, so "--1" fails. value is written only on success.
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    if (!IsDigits(digits)) return false;
    long long v = DigitsValue(digits);
    if (negative) v = -v;
    // The check runs after negation in long long, so "-2147483648" is accepted while "2147483648"
    // is refused.
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

std::string FileKey(const std::string& fileName) {
    // With no dot, find returns npos and substr keeps the whole name; "Lamp.v2.ini" gives "Lamp".
    // The trimmed bytes are then passed through DecodeLocalText.
    std::string key = Trim(fileName.substr(0, fileName.find('.')));
    return DecodeLocalText(key);
}

int ParseTypeId(const std::string& text) {
    std::string t = Trim(text);
    // The size > 2 test sends a bare "0x" to the decimal branch, where it fails and yields 0.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        std::string hex = t.substr(2);
        if (!IsHex(hex)) return 0;
        // Leading zeros are dropped before the length check, so "0x000000FF" is accepted. An
        // all-zero text has no non-zero digit; min caps npos at the size, everything is erased and
        // the value is 0.
        hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size()));
        if (hex.size() > 8) return 0;
        unsigned long v = hex.empty() ? 0 : std::stoul(hex, nullptr, 16);
        // The detour through uint32_t makes large hex values wrap: "0xFFFFFFFF" gives -1.
        return static_cast<int>(static_cast<uint32_t>(v));
    }
    int v = 0;
    // A failed parse gives 0, the same as TType's default id.
    return ParseDecimal(t, v) ? v : 0;
}

void TSysDefines::Load(const std::string& dir) {
    devices_.clear();
    types_.clear();
    std::string base = dir.empty() ? DataPath() : dir;
    // The slash lets "devices/" and "types/" be appended to any given directory.
    if (base.back() != '/') base += '/';

    const std::string devDir = base + "devices/";
    for (const auto& name : SortedIniFiles(devDir)) {
        // Each file gives an entry even when it cannot be read, because such a file reads as empty
        // and every field falls back to its default.
        auto dev = std::make_unique<TDevice>();
        dev->model = FileKey(name);
        TIniFile ini(devDir + name);
        // The default "none" matches TDevice's own default for display.
        dev->display = ini.ReadString("define", "display", "none");
        dev->note = ini.ReadString("define", "note", "");
        dev->key = ini.ReadString("input", "key", "");
        dev->sensor = ini.ReadString("input", "sensor", "");
        dev->ports = ReadTid(ini, "ports");
        devices_.push_back(std::move(dev));
    }

    const std::string typeDir = base + "types/";
    for (const auto& name : SortedIniFiles(typeDir)) {
        auto type = std::make_unique<TType>();
        type->typeKey = FileKey(name);
        TIniFile ini(typeDir + name);
        // A missing id reads as "" and ParseTypeId turns that into 0.
        type->id = ParseTypeId(ini.ReadString("define", "id", ""));
        type->name = ini.ReadString("define", "name", "");
        type->note = ini.ReadString("define", "note", "");
        type->data1 = ini.ReadString("define", "data1", "null");
        type->data2 = ini.ReadString("define", "data2", "null");
        type->data3 = ini.ReadString("define", "data3", "null");
        type->data4 = ini.ReadString("define", "data4", "null");
        type->command = ReadTid(ini, "command");
        type->feedback = ReadTid(ini, "feedback");
        types_.push_back(std::move(type));
    }
}

const TDevice* TSysDefines::FindDevice(const std::string& model) const {
    // A later device with the same model can never be found.
    for (const auto& d : devices_)
        if (d->model == model) return d.get();
    return nullptr;
}

std::string TSysDefines::ModelOfDisplay(const std::string& display) const {
    // Devices without a display all read "none", so asking for "none" returns the first of them in
    // catalogue order.
    for (const auto& d : devices_)
        if (d->display == display) return d->model;
    return {};
}

const TType* TSysDefines::FindTypeByName(const std::string& name) const {
    std::string n = Trim(name);
    // Stored names are trimmed by TIniFile, so trimming the argument makes " Lamp " match "Lamp".
    if (n.empty()) return nullptr;
    for (const auto& t : types_)
        if (t->name == n) return t.get();
    return nullptr;
}

const TType* TSysDefines::FindType(const std::string& typeKey) const {
    std::string k = Trim(typeKey);
    if (k.empty()) return nullptr;
    for (const auto& t : types_)
        if (t->typeKey == k) return t.get();
    return nullptr;
}

void TSysDefines::FillValueList(const std::string& kind, TStrings& list) {
    // The list is cleared first, so an unknown kind leaves it empty rather than keeping old items.
    list.clear();
    if (kind == "boolean") {
        list = {"on", "off"};
    } else if (kind == "uint8") {
        // 256 entries, "0" to "255".
        for (int i = 0; i <= 255; ++i)
            list.push_back(std::to_string(i));
    }
}

const TStrings* TSysDefines::FeedbackNames(const TType* type) {
    // The pointer is into the type's own list and stays valid only while the catalogue keeps that
    // type.
    return type ? &type->feedback.values : nullptr;
}

int TSysDefines::FeedbackCode(const TType& type, const std::string& modeName) {
    const auto& values = type.feedback.values;
    // The bound on both lists guards against keys and values of different lengths.
    for (size_t i = 0; i < values.size() && i < type.feedback.keys.size(); ++i) {
        if (FieldAt(0, values[i], ",") != modeName) continue;
        int code = -1;
        // A code that is not a decimal number cannot be sent; treat the mode as unknown.
        return ParseDecimal(Trim(type.feedback.keys[i]), code) ? code : -1;
    }
    return -1;
}

std::vector<int> KeysFromRange(const std::string& text) {
    std::vector<int> keys;
    TStrings pieces;
    SplitByChar(text, pieces, ',');
    auto value = [](const std::string& field) -> long long {
        // Clamping to INT_MAX keeps the later cast to int in range; a field that is not all digits
        // counts as 0.
        return IsDigits(field) ? std::min<long long>(DigitsValue(field), INT_MAX) : 0;
    };
    for (const auto& piece : pieces) {
        long long a = value(FieldAt(0, piece, "-"));
        long long b = value(FieldAt(1, piece, "-"));
        // A long long counter keeps k <= b from overflowing when b is INT_MAX. Example: "1-4"
        // gives 1, 2, 3, 4, while "4-1" gives nothing.
        for (long long k = a; k <= b; ++k) {
            // A mistyped range must not make a panel with millions of keys.
            if (keys.size() >= kMaxInputNumbers) return keys;
            keys.push_back(static_cast<int>(k));
        }
    }
    return keys;
}

} // namespace vesk
