// How the virtual gateway answers each kind of command frame. A new kind of frame is one
// handler here, its declaration in gateway_state.hpp and one row in the route table.
#include "comm/vesk_protocol.hpp"
#include "common/gbk.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "gateway/gateway_state.hpp"

#include <algorithm>
#include <ctime>
#include <dirent.h>

namespace vesk::gw {

namespace {

// The top 16 bits that mark a binding key as virtual; bindingsClear splits keys by them.
constexpr uint32_t kVirtualBlock = 0x0EFE;
// Reading a folder stops at this many entries, before they are sorted.
constexpr size_t kListingCap = 100000;
// A field wildcard; -1 equals no uint8_t value, so matches() must test for it explicitly.
constexpr int kAny = -1;

// Reads four bytes at at as a big-endian number, so 00 0A 01 05 gives 0x000A0105. Callers check
// the payload length beforehand.
uint32_t Be32(const std::string& p, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(p[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(p[at + 3]));
}

// Echoes the frame's addressing with a one-byte payload: 0 on success, 1 on refusal.
std::string Ack(const TFrame& f, bool ok) {
    return tVeskProtocol::makeFrame(kFrameHead, f.objectType, f.command, f.addressHigh,
                                    f.addressLow, f.subIndex, std::string(1, ok ? '\0' : '\x01'));
}

std::string Hex8(uint32_t v) {
    return IntToHex(v, 8);
}

// Which frames a handler answers; kAny matches every value of a field.
struct TRoute {
    int objectType, command, addressHigh, addressLow, subIndex;
    TFrameResult (TGatewayState::*handle)(const TFrame&, TCmdSession&);

    bool matches(const TFrame& f) const {
        auto is = [](int want, uint8_t got) { return want == kAny || want == got; };
        return is(objectType, f.objectType) && is(command, f.command) &&
               is(addressHigh, f.addressHigh) && is(addressLow, f.addressLow) &&
               is(subIndex, f.subIndex);
    }
};

} // namespace

TFrameResult TGatewayState::handleFrame(const TFrame& frame, TCmdSession& session) {
    using S = TGatewayState;
    // Rows are tried in order and the first match wins. A row with fixed addresses must therefore
    // come before any kAny row for the same object type and command.
    static const TRoute routes[] = {
        {0x0E, 0x90, 0xFE, 0xFF, 0x0E, &S::clockRead},
        {0x0E, 0x10, 0xFE, 0xFF, 0x0E, &S::clockSet},
        {0x0E, 0x10, 0xFE, 0x0A, 0xFE, &S::bindingsClear},
        {0x0E, 0x10, 0xFE, 0x0A, 0x01, &S::bindingSet},
        {0x0E, 0x10, 0xFE, 0x24, 0x05, &S::listing},
        {0x00, 0x90, kAny, kAny, kAny, &S::portRead},
        {0x00, 0x10, kAny, kAny, kAny, &S::portWrite},
        {0x10, 0x10, kAny, kAny, kAny, &S::itemAction},
        {0x20, 0x10, kAny, kAny, kAny, &S::itemAction},
    };
    for (const auto& r : routes)
        if (r.matches(frame)) return (this->*r.handle)(frame, session);
    // No row matched, so only a description is returned and no reply is set.
    TFrameResult r;
    r.what = "unknown frame, no answer";
    return r;
}

TFrameResult TGatewayState::clockRead(const TFrame&, TCmdSession&) {
    TFrameResult r;
    sim_.advance();
    // clock_ counts milliseconds; dividing by 1000 gives whole seconds for localtime_r.
    const std::time_t t = static_cast<std::time_t>(clock_.now() / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    // Local time in seven bytes: year low byte then high byte, then month 1..12, day, hour, minute
    // and second.
    const char v[7] = {static_cast<char>(year & 0xFF),   static_cast<char>(year >> 8),
                       static_cast<char>(tm.tm_mon + 1), static_cast<char>(tm.tm_mday),
                       static_cast<char>(tm.tm_hour),    static_cast<char>(tm.tm_min),
                       static_cast<char>(tm.tm_sec)};
    r.reply =
        tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x90, 0xFE, 0xFF, 0x0E, std::string_view(v, 7));
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    r.what = std::string("clock read ") + text;
    return r;
}

TFrameResult TGatewayState::clockSet(const TFrame& f, TCmdSession&) {
    TFrameResult r;
    const std::string& p = f.payload;
    bool ok = p.size() == 7;
    std::tm tm{};
    if (ok) {
        const auto b = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(p[i])); };
        // Reverses clockRead's encoding, with the year's low byte first.
        tm.tm_year = b(0) + 256 * b(1) - 1900;
        tm.tm_mon = b(2) - 1;
        tm.tm_mday = b(3);
        tm.tm_hour = b(4);
        tm.tm_min = b(5);
        tm.tm_sec = b(6);
        // -1 lets mktime decide whether daylight saving applies.
        tm.tm_isdst = -1;
        std::tm check = tm;
        const std::time_t t = std::mktime(&check);
        // mktime rolls 31 February over to March; such a date is refused.
        ok = t != static_cast<std::time_t>(-1) && check.tm_mday == tm.tm_mday &&
             check.tm_mon == tm.tm_mon && check.tm_hour == tm.tm_hour &&
             check.tm_min == tm.tm_min && check.tm_sec == tm.tm_sec && tm.tm_sec < 60;
        if (ok) setClock(static_cast<int64_t>(t) * 1000);
    }
    r.reply = Ack(f, ok);
    r.what = ok ? "clock set " + FormatLocalTime(clock_.now()) : std::string("clock set refused");
    if (ok) save();
    return r;
}

TFrameResult TGatewayState::bindingsClear(const TFrame& f, TCmdSession&) {
    TFrameResult r;
    // The payload is a single big-endian 32-bit selector.
    if (f.payload.size() != 4) {
        r.reply = Ack(f, false);
        r.what = "clear refused";
        return r;
    }
    const uint32_t sel = Be32(f.payload, 0);
    size_t removed = 0;
    // map::erase returns the following iterator, so the loop advances by hand only when nothing
    // was erased.
    auto eraseIf = [&](auto pred) {
        for (auto it = bindings_.begin(); it != bindings_.end();) {
            if (pred(it->first)) {
                it = bindings_.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    };
    // Two selectors clear whole groups by the key's top 16 bits; the second selector's top bits
    // equal kVirtualBlock.
    if (sel == 0x00FFFFFF) {
        eraseIf([](uint32_t k) { return (k >> 16) != kVirtualBlock; });
        r.what = "clear physical bindings";
    } else if (sel == 0x0EFEFFFF) {
        eraseIf([](uint32_t k) { return (k >> 16) == kVirtualBlock; });
        r.what = "clear virtual bindings";
    } else {
        // Exactly the key named: panel 0's key 5 is not virtual key 5.
        eraseIf([sel](uint32_t k) { return k == sel; });
        r.what = "clear binding " + Hex8(sel);
    }
    r.what += ", " + std::to_string(removed) + " removed";
    // Success is acknowledged even when nothing matched; the count in what shows it.
    r.reply = Ack(f, true);
    save();
    return r;
}

TFrameResult TGatewayState::bindingSet(const TFrame& f, TCmdSession&) {
    TFrameResult r;
    const std::string& p = f.payload;
    // The whole 14-byte payload is stored under its first four bytes, replacing any earlier
    // binding with that key.
    const bool ok = p.size() == 14;
    if (ok) {
        bindings_[Be32(p, 0)] = p;
        save();
    }
    r.reply = Ack(f, ok);
    r.what = ok ? "set binding " + Hex8(Be32(p, 0)) : std::string("set binding refused");
    return r;
}

TFrameResult TGatewayState::listing(const TFrame& f, TCmdSession& session) {
    const std::string& payload = f.payload;
    TListCursor& cursor = session.listing;
    // An empty payload gets no reply at all.
    if (payload.empty()) return {};
    // Only the low 8 bits of the start index travel in the request, so the cursor's own counters
    // decide which index is meant.
    const auto count = static_cast<uint8_t>(payload[0]);
    std::string wirePath = payload.substr(1);
    wirePath = wirePath.substr(0, wirePath.find('\0'));
    const std::string path = GbkToUtf8(wirePath);
    const bool samePath = cursor.active && cursor.path == path;
    size_t start;
    // After a batch of entries 250..269, next is 270, so a request carrying 14 continues there and
    // one carrying 250 repeats the batch. Any other value, or a new path, reads the folder again.
    if (samePath && count == cursor.next % 256) {
        start = cursor.next;
    } else if (samePath && count == cursor.lastStart % 256) {
        start = cursor.lastStart; // a repeated request: the same batch again
    } else {
        cursor = TListCursor{};
        cursor.path = path;
        cursor.active = true;
        const std::string dir = resolve(path);
        // A refused path resolves to empty and yields an empty listing rather than an error.
        if (DIR* d = dir.empty() ? nullptr : opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                // Names starting with a dot are left out, including . and ..
                if (n == "." || n == ".." || n[0] == '.') continue;
                cursor.entries.push_back(Utf8ToGbk(n));
                if (cursor.entries.size() >= kListingCap) break;
            }
            closedir(d);
        }
        // Sorting comes after the cap, so when a folder holds more than kListingCap entries, the
        // ones kept are those readdir returned first.
        std::sort(cursor.entries.begin(), cursor.entries.end());
        start = count; // a fresh listing that asks from entry n
        if (start > cursor.entries.size()) start = cursor.entries.size();
    }
    std::string out;
    size_t i = start;
    for (; i < cursor.entries.size(); ++i) {
        const std::string& e = cursor.entries[i];
        // A name too long for any frame is skipped. Otherwise the batch stops at the first name
        // that does not fit, and next then points at that name.
        if (e.size() + 1 > kFrameMaxPayload) continue;
        if (out.size() + e.size() + 1 > kFrameMaxPayload) break;
        out += e;
        out.push_back('\0');
    }
    cursor.lastStart = start;
    cursor.next = i;
    TFrameResult r;
    r.reply = tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x31, 0xFE, 0x24, 0x05, out);
    r.what = "list " + path + " from " + std::to_string(start) + ": " + std::to_string(i - start) +
             " entries";
    return r;
}

// A device reports its state with option 1 in the first byte.
TFrameResult TGatewayState::portRead(const TFrame& f, TCmdSession&) {
    TFrameResult r;
    // The high address byte comes first: addresses 0x01,0x02 give port 0x0102.
    const uint32_t code = (static_cast<uint32_t>(f.addressHigh) << 8) | f.addressLow;
    sim_.advance();
    const TValues v = sim_.port(code);
    const std::string value(reinterpret_cast<const char*>(v.data()), v.size());
    r.reply =
        tVeskProtocol::makeFrame(kFrameHead, 0x00, 0x90, f.addressHigh, f.addressLow, 0x00, value);
    r.what = "port read " + std::to_string(f.addressHigh) + "," + std::to_string(f.addressLow) +
             " = " + BytesToHex(value);
    return r;
}

// The write carries option 4 first and option 1 last.
TFrameResult TGatewayState::portWrite(const TFrame& f, TCmdSession&) {
    TFrameResult r;
    const bool ok = f.payload.size() == 4;
    if (ok) {
        TValues v;
        for (size_t i = 0; i < 4; ++i)
            v[i] = static_cast<uint8_t>(f.payload[3 - i]);
        sim_.setPort((static_cast<uint32_t>(f.addressHigh) << 8) | f.addressLow, v, "帧");
        save();
    }
    r.reply = Ack(f, ok);
    r.what = "port write " + std::to_string(f.addressHigh) + "," + std::to_string(f.addressLow) +
             " = " + BytesToHex(f.payload);
    return r;
}

// A scene (object type 0x10: 1 call, 5 delete) or timer (0x20: 0 off, 1 on, 5 delete).
TFrameResult TGatewayState::itemAction(const TFrame& f, TCmdSession&) {
    TFrameResult r;
    const bool scene = f.objectType == 0x10;
    const uint32_t n = (static_cast<uint32_t>(f.addressHigh) << 8) | f.addressLow;
    const bool ok = f.payload.size() == 1;
    // -1 stands for a payload that is not exactly one byte; it matches no action.
    const int action = ok ? static_cast<uint8_t>(f.payload[0]) : -1;
    std::string effect = "ignored";
    if (scene && action == 1) {
        effect = sim_.callScene(n, "帧") ? "called" : "not installed";
    } else if (scene && action == 5) {
        effect = sim_.deleteScene(n) ? "deleted" : "not installed";
    } else if (!scene && (action == 0 || action == 1)) {
        sim_.setTimer(n, action == 1, "帧");
        effect = action == 1 ? "on" : "off";
    } else if (!scene && action == 5) {
        effect = sim_.deleteTimer(n) ? "deleted" : "not installed";
    }
    // A one-byte payload is acknowledged and saved even when its action was ignored; only a wrong
    // length is refused.
    if (ok) save();
    r.reply = Ack(f, ok);
    r.what = std::string(scene ? "scene " : "timer ") + std::to_string(n) + " action " +
             std::to_string(action) + ": " + effect;
    return r;
}

} // namespace vesk::gw
