/*
 * Reads the object files of an installation archive into a TInstallation, strictly. Each reader
 * parses a file into a local container and merges it into inst only when every entry checks, so
 * one bad entry leaves the whole file out. ReadObjectFile picks the reader by name: "name.cvs"
 * gives port names, and sN.json, tN.json and kN.json give scenes, timers and key bindings.
 * ReadInstallationArchive applies it to each archive file, logs a line per file and ends with a
 * count. It also holds the object-code helpers and the 14-byte binding encoding that the gateway
 * state stores.
 */
#include "gateway/installation.hpp"

#include "common/gbk.hpp"
#include "common/strings.hpp"
#include "project/zip_archive.hpp"

#include <nlohmann/json.hpp>

#include <cctype>

namespace vesk::gw {

namespace {

// These are passed to ReadArchiveFiles: at most 1 MiB per file and 4096 files per archive.
constexpr uint64_t kMaxObjectFile = 1u << 20;
constexpr size_t kMaxObjectFiles = 4096;
constexpr uint32_t kMaxDelayTenths = 864000; // one day

using TJson = nlohmann::json;

bool AllHex(const std::string& s) {
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // An empty string counts as not hex.
    return !s.empty();
}

// A number written after a one-letter prefix: "s12.json" -> 12.
bool NumberedName(const std::string& name, char prefix, uint32_t limit, uint32_t& n) {
    // The name needs at least one digit between the prefix and ".json", so "s.json" fails. Leading
    // zeros are accepted: "s012.json" gives 12. Nine digits at most keeps stoul below
    // 1,000,000,000, inside 32 bits, before the limit test.
    const std::string ext = ".json";
    if (name.size() <= ext.size() + 1 || name[0] != prefix ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    const std::string digits = name.substr(1, name.size() - 1 - ext.size());
    if (digits.size() > 9 || !IsDigits(digits)) return false;
    const unsigned long v = std::stoul(digits);
    if (v > limit) return false;
    n = static_cast<uint32_t>(v);
    return true;
}

// Exactly eight hex digits in either case: "FE100003" gives 0xFE100003. Anything else, including a
// number value, fails.
bool Hex8(const TJson& o, const char* key, uint32_t& v) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return false;
    const std::string s = it->get<std::string>();
    if (s.size() != 8 || !AllHex(s)) return false;
    v = static_cast<uint32_t>(std::stoul(s, nullptr, 16));
    return true;
}

// Only JSON integers pass; a float such as 5.0 fails. v is written even when the range test then
// fails.
bool Int(const TJson& o, const char* key, int64_t lo, int64_t hi, int64_t& v) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return false;
    v = it->get<int64_t>();
    return v >= lo && v <= hi;
}

// The object of an object file with the given "type", and its array member.
bool ObjectArray(const std::string& bytes, const char* type, const char* member, TJson& doc,
                 std::string& why) {
    // Parsing without exceptions: bad JSON becomes a discarded value, reported as "not JSON".
    doc = TJson::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        why = "not JSON";
        return false;
    }
    const auto t = doc.find("type");
    if (t == doc.end() || !t->is_string() || t->get<std::string>() != type) {
        why = std::string("\"type\" is not \"") + type + "\"";
        return false;
    }
    const auto a = doc.find(member);
    if (a == doc.end() || !a->is_array()) {
        why = std::string("no \"") + member + "\" list";
        return false;
    }
    return true;
}

bool ReadScene(const std::string& bytes, std::vector<TObjAction>& out, std::string& why) {
    TJson doc;
    if (!ObjectArray(bytes, "scene", "action", doc, why)) return false;
    size_t k = 0;
    for (const auto& e : doc["action"]) {
        // k counts from 1, so the message names the action as a person would count it.
        ++k;
        TObjAction a;
        int64_t delay = 0;
        if (!e.is_object() || !Hex8(e, "obj", a.obj) || !Hex8(e, "val", a.val) ||
            !Int(e, "delay", 0, kMaxDelayTenths, delay)) {
            why = "action " + std::to_string(k) + " not understood";
            return false;
        }
        a.delayTenths = static_cast<uint32_t>(delay);
        out.push_back(a);
    }
    return true;
}

bool ReadTimer(const std::string& bytes, std::vector<TTimerEntry>& out, std::string& why) {
    TJson doc;
    if (!ObjectArray(bytes, "timer", "timer", doc, why)) return false;
    size_t k = 0;
    for (const auto& e : doc["timer"]) {
        ++k;
        TTimerEntry t;
        int64_t f[6];
        const char* names[6] = {"year", "mon", "date", "day", "hour", "min"};
        // All six date fields are required in the file even though TTimerEntry defaults them to
        // kEvery. A missing field rejects the file instead of defaulting.
        bool ok = e.is_object() && Hex8(e, "obj", t.obj) && Hex8(e, "data", t.val);
        for (int i = 0; ok && i < 6; ++i)
            ok = Int(e, names[i], 0, 65535, f[i]);
        if (!ok) {
            why = "timer line " + std::to_string(k) + " not understood";
            return false;
        }
        t.year = static_cast<int>(f[0]);
        t.mon = static_cast<int>(f[1]);
        t.date = static_cast<int>(f[2]);
        t.day = static_cast<int>(f[3]);
        t.hour = static_cast<int>(f[4]);
        t.min = static_cast<int>(f[5]);
        out.push_back(t);
    }
    return true;
}

bool ReadKeys(const std::string& bytes, std::vector<TKeyBinding>& out, std::string& why) {
    TJson doc;
    if (!ObjectArray(bytes, "key", "key", doc, why)) return false;
    size_t k = 0;
    for (const auto& e : doc["key"]) {
        ++k;
        TKeyBinding b;
        int64_t mode = 0, fbmode = 0;
        // mode and fbmode are limited to 0..255 because EncodeBinding stores each in one byte.
        if (!e.is_object() || !Hex8(e, "key", b.key) || !Hex8(e, "obj", b.obj) ||
            !Int(e, "mode", 0, 255, mode) || !Hex8(e, "fback", b.fback) ||
            !Int(e, "fbmode", 0, 255, fbmode)) {
            why = "key " + std::to_string(k) + " not understood";
            return false;
        }
        b.mode = static_cast<int>(mode);
        b.fbmode = static_cast<int>(fbmode);
        out.push_back(b);
    }
    return true;
}

bool ReadNames(const std::string& bytes, std::map<uint32_t, std::array<std::string, 4>>& out,
               std::string& why, std::vector<std::string>& notes) {
    // The file is GBK and is turned into UTF-8 before splitting. Lines end at '\n', a trailing
    // '\r' is dropped, and blank lines are skipped.
    const std::string text = GbkToUtf8(bytes);
    size_t lineNo = 0, at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Trim(line).empty()) continue;
        const size_t comma = line.find(',');
        const std::string code = line.substr(0, comma);
        // With a code of 8 to 12 characters, digits holds 4 to 8 hex digits, so stoull cannot
        // overflow. The "FE00" prefix is accepted only all in upper or all in lower case.
        const std::string digits = code.size() > 4 ? code.substr(4) : std::string();
        if (code.size() < 8 || code.size() > 12 ||
            (code.compare(0, 4, "FE00") != 0 && code.compare(0, 4, "fe00") != 0) ||
            !AllHex(digits)) {
            why = "line " + std::to_string(lineNo) + " not understood";
            return false;
        }
        const uint64_t v = std::stoull(digits, nullptr, 16);
        // v is device << 8 | port: "FE000305" gives device 3, port 5. A device above 255 is noted
        // and skipped, not failed.
        if ((v >> 8) > 255) {
            notes.push_back("line " + std::to_string(lineNo) + ": device " +
                            std::to_string(v >> 8) + " cannot be addressed by frames, skipped");
            continue;
        }
        std::array<std::string, 4> names;
        std::string rest = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        // The first three fields end at commas; the fourth keeps the rest of the line, commas
        // included. Missing fields stay empty, and a later line for the same code overwrites an
        // earlier one.
        for (int i = 0; i < 3; ++i) {
            const size_t c = rest.find(',');
            names[i] = rest.substr(0, c);
            rest = c == std::string::npos ? std::string() : rest.substr(c + 1);
        }
        names[3] = rest;
        out[static_cast<uint32_t>(v)] = names;
    }
    return true;
}

} // namespace

TObjKind KindOf(uint32_t obj) {
    // The top twelve bits choose the kind. A port also needs bits 16–19 clear: 0xFE000305 is a
    // Port, but 0xFE010305 is Unknown.
    if (obj == 0) return TObjKind::None;
    switch (obj & 0xFFF00000u) {
    case kPortBase:
        return (obj & 0x000F0000u) == 0 ? TObjKind::Port : TObjKind::Unknown;
    case kSceneBase:
        return TObjKind::Scene;
    case kTimerBase:
        return TObjKind::Timer;
    case kGroupBase:
        return TObjKind::Group;
    default:
        return TObjKind::Unknown;
    }
}

uint32_t NumberOf(uint32_t obj) {
    // The low twenty bits: 0xFE100003 gives scene 3.
    return obj & 0x000FFFFFu;
}

// Layout, big-endian: key (4 bytes), obj (4), mode (1), fback (4), fbmode (1), for 14 bytes in
// all. mode and fbmode keep only their low byte.
std::string EncodeBinding(const TKeyBinding& b) {
    std::string p;
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            p.push_back(static_cast<char>((v >> s) & 0xFF));
    };
    be32(b.key);
    be32(b.obj);
    p.push_back(static_cast<char>(b.mode & 0xFF));
    be32(b.fback);
    p.push_back(static_cast<char>(b.fbmode & 0xFF));
    return p;
}

bool DecodeBinding(const std::string& p, TKeyBinding& b) {
    if (p.size() != 14) return false;
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<uint8_t>(p[at + i]);
        return v;
    };
    b.key = be32(0);
    b.obj = be32(4);
    // The single bytes are read as unsigned, so mode and fbmode come back in 0..255.
    b.mode = static_cast<uint8_t>(p[8]);
    b.fback = be32(9);
    b.fbmode = static_cast<uint8_t>(p[13]);
    return true;
}

bool ReadObjectFile(const std::string& name, const std::string& bytes, TInstallation& inst,
                    std::string& why, std::vector<std::string>& notes) {
    uint32_t n = 0;
    // Port names merge into inst.ports, and a code already present is overwritten.
    if (name == "name.cvs") {
        std::map<uint32_t, std::array<std::string, 4>> ports;
        if (!ReadNames(bytes, ports, why, notes)) return false;
        for (auto& [k, v] : ports)
            inst.ports[k] = std::move(v);
        return true;
    }
    if (NumberedName(name, 's', 0xFFFF, n)) {
        std::vector<TObjAction> actions;
        if (!ReadScene(bytes, actions, why)) return false;
        // A scene or timer number already in inst is replaced. Key files are appended in file
        // order, and their own number is not kept.
        inst.scenes[n] = std::move(actions);
        return true;
    }
    if (NumberedName(name, 't', 0xFFFF, n)) {
        std::vector<TTimerEntry> entries;
        if (!ReadTimer(bytes, entries, why)) return false;
        inst.timers[n] = std::move(entries);
        return true;
    }
    if (NumberedName(name, 'k', 0xFFFFFFFFu, n)) {
        std::vector<TKeyBinding> keys;
        if (!ReadKeys(bytes, keys, why)) return false;
        inst.keys.insert(inst.keys.end(), keys.begin(), keys.end());
        return true;
    }
    why = "not an object file name";
    return false;
}

TInstallation ReadInstallationArchive(const std::string& path, std::vector<std::string>& log) {
    TInstallation inst;
    std::vector<TArchiveFile> files;
    // If the archive cannot be read, an empty installation comes back with a single log line.
    if (!ReadArchiveFiles(path, files, kMaxObjectFile, kMaxObjectFiles)) {
        log.push_back("installation: not a ZIP archive, nothing installed");
        return inst;
    }
    for (const auto& f : files) {
        const std::string head = "installation: " + f.name + ": ";
        if (!f.problem.empty()) {
            log.push_back(head + f.problem + ", skipped");
            continue;
        }
        std::string why;
        std::vector<std::string> notes;
        const bool ok = ReadObjectFile(f.name, f.bytes, inst, why, notes);
        // The notes for a file come before its "read" or "skipped" line, and the closing line
        // counts what was gathered over all files.
        for (const auto& n : notes)
            log.push_back(head + n);
        log.push_back(head + (ok ? std::string("read") : why + ", skipped"));
    }
    log.push_back("installation: " + std::to_string(inst.ports.size()) + " ports, " +
                  std::to_string(inst.scenes.size()) + " scenes, " +
                  std::to_string(inst.timers.size()) + " timers, " +
                  std::to_string(inst.keys.size()) + " keys");
    return inst;
}

} // namespace vesk::gw
