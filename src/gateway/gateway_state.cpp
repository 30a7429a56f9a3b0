#include "gateway/gateway_state.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace vesk::gw {

namespace {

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
