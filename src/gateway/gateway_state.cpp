#include "gateway/gateway_state.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/gbk.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

namespace vesk::gw {

namespace {

constexpr uint32_t kVirtualBlock = 0x0EFE;
constexpr size_t kListingCap = 100000;

uint32_t Be32(const std::string& p, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(p[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(p[at + 3]));
}

std::string Ack(uint8_t objectType, uint8_t command, uint8_t addressHigh, uint8_t addressLow,
                uint8_t subIndex, bool ok) {
    return tVeskProtocol::makeFrame(kFrameHead, objectType, command, addressHigh, addressLow,
                                    subIndex, std::string(1, ok ? '\0' : '\x01'));
}

std::string Hex8(uint32_t v) {
    return IntToHex(v, 8);
}

} // namespace

TGatewayState::TGatewayState(std::string root, std::string statePath)
    : root_(std::move(root)), statePath_(std::move(statePath)) {}

std::string TGatewayState::keyReport(uint8_t panel, uint8_t key) {
    const char payload[2] = {0, static_cast<char>(key)};
    return tVeskProtocol::makeFrame(kFrameHead, 0x00, 0x91, panel, 0x00, 0x00,
                                    std::string_view(payload, 2));
}

std::string TGatewayState::resolve(const std::string& name) const {
    TStrings parts;
    std::string piece;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (!piece.empty()) parts.push_back(piece);
            piece.clear();
            continue;
        }
        const auto u = static_cast<unsigned char>(name[i]);
        if (u < 0x20 || u == 0x7F || name[i] == '\\') return {};
        piece.push_back(name[i]);
    }
    std::string path = root_;
    for (const auto& p : parts) {
        if (p == "." || p == "..") return {};
        path = JoinPath(path, p);
        // A link could lead out of the root; none is followed.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return {};
    }
    return path;
}

TFrameResult TGatewayState::listing(const std::string& payload, TListCursor& cursor) {
    if (payload.empty()) return {};
    const auto count = static_cast<uint8_t>(payload[0]);
    std::string wirePath = payload.substr(1);
    wirePath = wirePath.substr(0, wirePath.find('\0'));
    const std::string path = GbkToUtf8(wirePath);
    const bool samePath = cursor.active && cursor.path == path;
    size_t start;
    if (samePath && count == cursor.next % 256) {
        start = cursor.next;
    } else if (samePath && count == cursor.lastStart % 256) {
        start = cursor.lastStart; // a repeated request: the same batch again
    } else {
        cursor = TListCursor{};
        cursor.path = path;
        cursor.active = true;
        const std::string dir = resolve(path);
        if (DIR* d = dir.empty() ? nullptr : opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n == "." || n == ".." || n[0] == '.') continue;
                cursor.entries.push_back(Utf8ToGbk(n));
                if (cursor.entries.size() >= kListingCap) break;
            }
            closedir(d);
        }
        std::sort(cursor.entries.begin(), cursor.entries.end());
        start = count; // a fresh listing that asks from entry n
        if (start > cursor.entries.size()) start = cursor.entries.size();
    }
    std::string out;
    size_t i = start;
    for (; i < cursor.entries.size(); ++i) {
        const std::string& e = cursor.entries[i];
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

TFrameResult TGatewayState::handleFrame(uint8_t ot, uint8_t cmd, uint8_t ah, uint8_t al,
                                        uint8_t sub, const std::string& p, TListCursor& cursor) {
    TFrameResult r;
    if (ot == 0x0E && cmd == 0x90 && ah == 0xFE && al == 0xFF && sub == 0x0E) {
        const std::time_t t = std::time(nullptr) + clockOffset_;
        std::tm tm{};
        localtime_r(&t, &tm);
        const int year = tm.tm_year + 1900;
        const char v[7] = {static_cast<char>(year & 0xFF),   static_cast<char>(year >> 8),
                           static_cast<char>(tm.tm_mon + 1), static_cast<char>(tm.tm_mday),
                           static_cast<char>(tm.tm_hour),    static_cast<char>(tm.tm_min),
                           static_cast<char>(tm.tm_sec)};
        r.reply = tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x90, 0xFE, 0xFF, 0x0E,
                                           std::string_view(v, 7));
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        r.what = std::string("clock read ") + text;
        return r;
    }
    if (ot == 0x0E && cmd == 0x10 && ah == 0xFE && al == 0xFF && sub == 0x0E) {
        bool ok = p.size() == 7;
        std::tm tm{};
        if (ok) {
            const auto b = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(p[i])); };
            tm.tm_year = b(0) + 256 * b(1) - 1900;
            tm.tm_mon = b(2) - 1;
            tm.tm_mday = b(3);
            tm.tm_hour = b(4);
            tm.tm_min = b(5);
            tm.tm_sec = b(6);
            tm.tm_isdst = -1;
            std::tm check = tm;
            const std::time_t t = std::mktime(&check);
            // mktime rolls 31 February over to March; such a date is refused.
            ok = t != static_cast<std::time_t>(-1) && check.tm_mday == tm.tm_mday &&
                 check.tm_mon == tm.tm_mon && check.tm_hour == tm.tm_hour &&
                 check.tm_min == tm.tm_min && check.tm_sec == tm.tm_sec && tm.tm_sec < 60;
            if (ok) clockOffset_ = static_cast<int64_t>(t - std::time(nullptr));
        }
        r.reply = Ack(ot, cmd, ah, al, sub, ok);
        r.what = ok ? "clock set, offset " + std::to_string(clockOffset_) + " s"
                    : std::string("clock set refused");
        if (ok) save();
        return r;
    }
    if (ot == 0x0E && cmd == 0x10 && ah == 0xFE && al == 0x0A && sub == 0xFE) {
        if (p.size() != 4) {
            r.reply = Ack(ot, cmd, ah, al, sub, false);
            r.what = "clear refused";
            return r;
        }
        const uint32_t sel = Be32(p, 0);
        size_t removed = 0;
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
        if (sel == 0x00FFFFFF) {
            eraseIf([](uint32_t k) { return (k >> 16) != kVirtualBlock; });
            r.what = "clear physical bindings";
        } else if (sel == 0x0EFEFFFF) {
            eraseIf([](uint32_t k) { return (k >> 16) == kVirtualBlock; });
            r.what = "clear virtual bindings";
        } else {
            // A virtual key's clear may carry 0x0000kkkk or 0x0EFEkkkk; both are taken.
            eraseIf([sel](uint32_t k) {
                return k == sel || ((sel >> 16) == 0 && k == ((kVirtualBlock << 16) | sel));
            });
            r.what = "clear binding " + Hex8(sel);
        }
        r.what += ", " + std::to_string(removed) + " removed";
        r.reply = Ack(ot, cmd, ah, al, sub, true);
        save();
        return r;
    }
    if (ot == 0x0E && cmd == 0x10 && ah == 0xFE && al == 0x0A && sub == 0x01) {
        const bool ok = p.size() == 14;
        if (ok) {
            bindings_[Be32(p, 0)] = p;
            save();
        }
        r.reply = Ack(ot, cmd, ah, al, sub, ok);
        r.what = ok ? "set binding " + Hex8(Be32(p, 0)) : std::string("set binding refused");
        return r;
    }
    if (ot == 0x0E && cmd == 0x10 && ah == 0xFE && al == 0x24 && sub == 0x05)
        return listing(p, cursor);
    if (ot == 0x00 && cmd == 0x90) {
        const uint32_t key = (static_cast<uint32_t>(ah) << 8) | al;
        auto it = ports_.find(key);
        const std::string value = it == ports_.end() ? std::string(4, '\0') : it->second;
        r.reply = tVeskProtocol::makeFrame(kFrameHead, 0x00, 0x90, ah, al, 0x00, value);
        r.what = "port read " + std::to_string(ah) + "," + std::to_string(al) + " = " +
                 BytesToHex(value);
        return r;
    }
    if (ot == 0x00 && cmd == 0x10) {
        const bool ok = p.size() == 4;
        if (ok) {
            ports_[(static_cast<uint32_t>(ah) << 8) | al] = p;
            save();
        }
        r.reply = Ack(ot, cmd, ah, al, sub, ok);
        r.what =
            "port write " + std::to_string(ah) + "," + std::to_string(al) + " = " + BytesToHex(p);
        return r;
    }
    if ((ot == 0x10 || ot == 0x20) && cmd == 0x10) {
        const uint32_t n = (static_cast<uint32_t>(ah) << 8) | al;
        const bool ok = p.size() == 1;
        const int action = ok ? static_cast<uint8_t>(p[0]) : -1;
        if (ok) {
            (ot == 0x10 ? scenes_ : timers_)[n] = action;
            save();
        }
        r.reply = Ack(ot, cmd, ah, al, sub, ok);
        r.what = std::string(ot == 0x10 ? "scene " : "timer ") + std::to_string(n) + " action " +
                 std::to_string(action);
        return r;
    }
    r.what = "unknown frame, no answer";
    return r;
}

void TGatewayState::setNetwork(const std::string& ip, const std::string& mask,
                               const std::string& gateway, bool dhcp) {
    network_ = "ip " + ip + " mask " + mask + " gateway " + gateway + (dhcp ? " dhcp" : "");
    save();
}

std::vector<std::string> TGatewayState::describe() const {
    std::vector<std::string> lines;
    lines.push_back("clock offset " + std::to_string(clockOffset_) + " s");
    for (const auto& [k, v] : ports_)
        lines.push_back("port " + std::to_string(k >> 8) + "," + std::to_string(k & 0xFF) + " = " +
                        BytesToHex(v));
    for (const auto& [k, v] : bindings_)
        lines.push_back("binding " + Hex8(k) + " = " + BytesToHex(v));
    for (const auto& [k, v] : scenes_)
        lines.push_back("scene " + std::to_string(k) + " action " + std::to_string(v));
    for (const auto& [k, v] : timers_)
        lines.push_back("timer " + std::to_string(k) + " action " + std::to_string(v));
    if (!network_.empty()) lines.push_back("network " + network_);
    return lines;
}

void TGatewayState::save() const {
    if (statePath_.empty()) return;
    nlohmann::json j;
    j["clockOffset"] = clockOffset_;
    auto hexMap = [](const std::map<uint32_t, std::string>& m) {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& [k, v] : m)
            o[std::to_string(k)] = BytesToHex(v);
        return o;
    };
    auto intMap = [](const std::map<uint32_t, int>& m) {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& [k, v] : m)
            o[std::to_string(k)] = v;
        return o;
    };
    j["ports"] = hexMap(ports_);
    j["bindings"] = hexMap(bindings_);
    j["scenes"] = intMap(scenes_);
    j["timers"] = intMap(timers_);
    j["network"] = network_;
    WriteFileAtomic(statePath_, j.dump(1) + "\n", nullptr);
}

void TGatewayState::load() {
    if (statePath_.empty()) return;
    const auto text = ReadFileBytes(statePath_);
    if (!text) return;
    // A damaged state file starts the gateway afresh rather than stopping it.
    const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return;
    try {
        clockOffset_ = j.value("clockOffset", int64_t{0});
        auto hexMap = [&](const char* key, std::map<uint32_t, std::string>& m) {
            if (!j.contains(key) || !j[key].is_object()) return;
            for (const auto& [k, v] : j[key].items()) {
                std::string bytes;
                if (v.is_string() && IsDigits(k) && HexToBytes(v.get<std::string>(), bytes))
                    m[static_cast<uint32_t>(std::stoul(k))] = bytes;
            }
        };
        auto intMap = [&](const char* key, std::map<uint32_t, int>& m) {
            if (!j.contains(key) || !j[key].is_object()) return;
            for (const auto& [k, v] : j[key].items())
                if (v.is_number_integer() && IsDigits(k))
                    m[static_cast<uint32_t>(std::stoul(k))] = v.get<int>();
        };
        hexMap("ports", ports_);
        hexMap("bindings", bindings_);
        intMap("scenes", scenes_);
        intMap("timers", timers_);
        network_ = j.value("network", std::string());
    } catch (const std::exception&) {
        *this = TGatewayState(root_, statePath_);
    }
}

} // namespace vesk::gw
