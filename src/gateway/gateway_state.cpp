/*
 * Holds what the virtual gateway remembers: the simulated clock, the simulator, key bindings and
 * network settings. It keeps them between runs as a JSON file at statePath. Changes only raise a
 * dirty flag through save(), and flush() later writes the whole state atomically. load() reads the
 * file back, checks every value, drops or resets what is out of range, installs the root's
 * "vesk.prj" and then restores port values and timer states into the simulator. Uploaded files
 * reach fileStored(), which installs a whole archive or a single scene or timer file. Clock
 * changes first call sim_.advance(), so work already due runs at the old time.
 */
#include "gateway/gateway_state.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "gateway/service.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace vesk::gw {

namespace {

std::string Hex8(uint32_t v) {
    return IntToHex(v, 8);
}

// The default source for the simulated clock when the caller passes none; only the steps between
// readings matter to the clock.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch())
        .count();
}

// Wall-clock milliseconds since the Unix epoch. The simulated clock starts here, and the stored
// offset is measured against it.
int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Seconds the gateway's clock may stand from the computer's; a stored offset beyond it
// is not taken.
constexpr int64_t kMaxClockOffset = 200LL * 366 * 86400;

} // namespace

// sim_ is constructed from clock_. This works because clock_ is declared before sim_ in the class
// and is therefore initialized first.
TGatewayState::TGatewayState(std::string root, std::string statePath,
                             TSimClock::TSource clockSource)
    : root_(std::move(root)), statePath_(std::move(statePath)),
      clock_(clockSource ? std::move(clockSource) : TSimClock::TSource(SteadyMs), WallMs()),
      sim_(clock_, [](const std::string& line) { Log(line); }) {}

std::string TGatewayState::keyReport(uint8_t panel, uint8_t key) {
    // The payload is two bytes, a zero and then the key number: key 5 gives 00 05.
    const char payload[2] = {0, static_cast<char>(key)};
    return tVeskProtocol::makeFrame(kFrameHead, 0x00, 0x91, panel, 0x00, 0x00,
                                    std::string_view(payload, 2));
}

// Splits the name on '/' and drops empty pieces, so "a//b/" becomes the pieces a and b, and an
// empty name yields root_ itself. A control byte, DEL or a backslash anywhere rejects the whole
// name, and so does a "." or ".." piece. Each step of the growing path is checked with lstat, so a
// symlink at any depth rejects the name. Pieces that do not exist yet pass, which lets a file be
// created. Example: "json/s1.json" gives root/json/s1.json.
std::string TGatewayState::resolve(const std::string& name) const {
    TStrings parts;
    std::string piece;
    // The loop runs to i == size so that the last piece is flushed without needing a trailing
    // slash.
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
        // lstat is used instead of stat so the link itself is seen rather than its target.
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return {};
    }
    return path;
}

void TGatewayState::setNetwork(const std::string& ip, const std::string& mask,
                               const std::string& gateway, bool dhcp) {
    // " dhcp" is appended only when the flag is set. save() only marks the state dirty; the disk
    // is written later by flush().
    network_ = "ip " + ip + " mask " + mask + " gateway " + gateway + (dhcp ? " dhcp" : "");
    save();
}

std::vector<std::string> TGatewayState::describe() const {
    std::vector<std::string> lines;
    // The offset is in whole seconds and integer division truncates toward zero: a clock 90,500 ms
    // ahead shows "clock offset 90 s".
    lines.push_back("clock offset " + std::to_string((clock_.now() - WallMs()) / 1000) + " s");
    for (const auto& l : sim_.describe())
        lines.push_back(l);
    for (const auto& [k, v] : bindings_)
        lines.push_back("binding " + Hex8(k) + " = " + BytesToHex(v));
    if (!network_.empty()) lines.push_back("network " + network_);
    return lines;
}

void TGatewayState::flush() const {
    // dirty_ is cleared before the write, so a save() made afterwards triggers another flush.
    if (!dirty_ || statePath_.empty()) return;
    dirty_ = false;
    nlohmann::json j;
    // Stored in seconds, so any sub-second part of the offset is lost across a restart.
    j["clockOffset"] = (clock_.now() - WallMs()) / 1000;
    nlohmann::json bindings = nlohmann::json::object();
    // JSON object keys must be strings, so numeric keys are written in decimal. load() reads them
    // back with the same decimal rule.
    for (const auto& [k, v] : bindings_)
        bindings[std::to_string(k)] = BytesToHex(v);
    nlohmann::json ports = nlohmann::json::object();
    for (const auto& [k, v] : sim_.ports())
        ports[std::to_string(k)] = {v[0], v[1], v[2], v[3]};
    nlohmann::json timers = nlohmann::json::object();
    for (const auto& [k, on] : sim_.timerStates())
        timers[std::to_string(k)] = on;
    j["portValues"] = ports;
    j["bindings"] = bindings;
    j["timerStates"] = timers;
    j["network"] = network_;
    WriteFileAtomic(statePath_, j.dump(1) + "\n", nullptr);
}

void TGatewayState::load() {
    bool bindingsKept = false;
    // Without a statePath, or when the file cannot be read, text is empty and j stays null. Only
    // the archive install at the end then runs.
    const auto text = statePath_.empty() ? std::nullopt : ReadFileBytes(statePath_);
    // A damaged state file starts the gateway afresh rather than stopping it.
    const nlohmann::json j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (text && !j.is_object()) Log("state: file unreadable, starting afresh");
    if (j.is_object()) {
        // Any exception from a get inside this block clears the bindings and network read so far
        // and falls through to the archive install below. A clock value already set is kept.
        try {
            // Only an integer is taken: a float far out of range has no int64_t value.
            const auto& offset = j.contains("clockOffset") ? j["clockOffset"] : nlohmann::json(0);
            // nlohmann stores non-negative integers as unsigned, hence the two branches. Example:
            // 3600 sets the clock to wall time plus 3,600,000 ms. Values of ±kMaxClockOffset or
            // beyond are refused, and the product with 1000 stays inside int64_t.
            if (offset.is_number_integer() &&
                (offset.is_number_unsigned() ? offset.get<uint64_t>() < uint64_t(kMaxClockOffset)
                                             : offset.get<int64_t>() > -kMaxClockOffset &&
                                                   offset.get<int64_t>() < kMaxClockOffset))
                clock_.set(WallMs() + offset.get<int64_t>() * 1000);
            else
                Log("state: clock offset " + offset.dump() + " s out of range, reset");
            sim_.clockJumped(clock_.now());
            // Keys are decimal numbers up to maxKey; anything else is dropped with a line.
            auto key = [](const char* map, const std::string& k, uint64_t maxKey, uint32_t& out) {
                // At most ten digits keeps stoull within uint64_t before the limit test. Example:
                // port key "65536" exceeds 0xFFFF and is dropped.
                if (IsDigits(k) && k.size() <= 10 && std::stoull(k) <= maxKey) {
                    out = static_cast<uint32_t>(std::stoull(k));
                    return true;
                }
                Log(std::string("state: ") + map + " " + k + " out of range, dropped");
                return false;
            };
            if (j.contains("bindings") && j["bindings"].is_object()) {
                bindingsKept = true;
                for (const auto& [k, v] : j["bindings"].items()) {
                    uint32_t code = 0;
                    std::string bytes;
                    if (!key("bindings", k, 0xFFFFFFFFu, code)) continue;
                    // The value must be hex for exactly 14 bytes (28 digits), which is the size
                    // DecodeBinding accepts.
                    if (v.is_string() && HexToBytes(v.get<std::string>(), bytes) &&
                        bytes.size() == 14)
                        bindings_[code] = bytes;
                    else
                        Log("state: bindings " + k + " value dropped");
                }
            }
            std::map<uint32_t, TValues> ports;
            std::map<uint32_t, bool> timers;
            if (j.contains("portValues") && j["portValues"].is_object())
                for (const auto& [k, v] : j["portValues"].items()) {
                    uint32_t port = 0;
                    if (!key("portValues", k, 0xFFFF, port)) continue;
                    TValues values{};
                    // Exactly four elements, each an unsigned integer below 256. One bad element
                    // drops the whole port: [1,2,3,256] and [1,2,3,-1] are both dropped.
                    bool ok = v.is_array() && v.size() == 4;
                    for (size_t i = 0; ok && i < 4; ++i) {
                        ok = v[i].is_number_unsigned() && v[i].get<uint64_t>() < 256;
                        if (ok) values[i] = static_cast<uint8_t>(v[i].get<uint64_t>());
                    }
                    if (ok)
                        ports[port] = values;
                    else
                        Log("state: portValues " + k + " value dropped");
                }
            if (j.contains("timerStates") && j["timerStates"].is_object())
                for (const auto& [k, v] : j["timerStates"].items()) {
                    uint32_t timer = 0;
                    if (!key("timerStates", k, 0xFFFF, timer)) continue;
                    if (v.is_boolean())
                        timers[timer] = v.get<bool>();
                    else
                        Log("state: timerStates " + k + " value dropped");
                }
            if (j.contains("network") && j["network"].is_string())
                network_ = j["network"].get<std::string>();
            // The archive in root is installed again on every start with takeBindings false, so
            // the bindings read from the state file stand.
            const std::string archive = JoinPath(root_, "vesk.prj");
            if (FileExists(archive)) installArchive(archive, false);
            // Restore runs after the install, so the stored port values and timer states are
            // handed over once the installation is in place.
            sim_.restore(std::move(ports), std::move(timers));
            return;
        } catch (const std::exception&) {
            // The ports and timers collected so far are local and are discarded with this path.
            bindings_.clear();
            network_.clear();
            bindingsKept = false;
        }
    }
    const std::string archive = JoinPath(root_, "vesk.prj");
    if (FileExists(archive)) installArchive(archive, !bindingsKept);
}

// Forwards the reader's log lines. With takeBindings, every binding is replaced by the archive's
// key list, keyed by each binding's key, and a later duplicate overwrites an earlier one.
void TGatewayState::installArchive(const std::string& path, bool takeBindings) {
    std::vector<std::string> log;
    TInstallation inst = ReadInstallationArchive(path, log);
    for (const auto& l : log)
        Log(l);
    if (takeBindings) {
        bindings_.clear();
        for (const auto& k : inst.keys)
            bindings_[k.key] = EncodeBinding(k);
    }
    sim_.install(std::move(inst));
}

void TGatewayState::fileStored(const std::string& remoteName, const std::string& path) {
    // A full archive upload also replaces the bindings.
    if (remoteName == "vesk.prj") {
        installArchive(path, true);
        save();
        return;
    }
    const std::string prefix = "json/";
    // rfind at position 0 is a starts-with test.
    if (remoteName.rfind(prefix, 0) != 0) return;
    const std::string name = remoteName.substr(prefix.size());
    // Only scene ("s...") and timer ("t...") files are taken here; other names under json/ are
    // ignored without a log line.
    if (name.empty() || (name[0] != 's' && name[0] != 't')) return;
    const auto bytes = ReadFileBytes(path);
    TInstallation one;
    std::string why;
    std::vector<std::string> notes;
    // ReadObjectFile gets the name without "json/", so "json/s3.json" is read as "s3.json" and
    // fills one.scenes[3].
    if (!bytes || !ReadObjectFile(name, *bytes, one, why, notes)) {
        Log("installation: " + remoteName + ": " + (bytes ? why : "unreadable") + ", skipped");
        return;
    }
    // Only scenes and timers are taken from one; installing a scene or timer replaces any with the
    // same number.
    for (auto& [n, actions] : one.scenes)
        sim_.installScene(n, std::move(actions));
    for (auto& [n, entries] : one.timers)
        sim_.installTimer(n, std::move(entries));
    Log("installation: " + remoteName + ": read");
    save();
}

bool TGatewayState::press(uint8_t panel, uint8_t key) {
    // Example: panel 3, key 7 gives 0x00030007, the same key code that bindings_ is indexed by.
    const uint32_t code = (static_cast<uint32_t>(panel) << 16) | key;
    const auto it = bindings_.find(code);
    TKeyBinding b;
    // A missing binding and a stored value that fails to decode are both logged as "no binding".
    if (it == bindings_.end() || !DecodeBinding(it->second, b)) {
        Log("按键" + std::to_string(panel) + "-" + std::to_string(key) + " 无绑定");
        return false;
    }
    sim_.runBinding(b, "按键" + std::to_string(panel) + "-" + std::to_string(key));
    save();
    return true;
}

void TGatewayState::setClock(int64_t ms) {
    // Runs what is due before the jump so those events happen at the old time. The simulator is
    // then told which time the jump started from.
    sim_.advance();
    const int64_t from = clock_.now();
    clock_.set(ms);
    sim_.clockJumped(from);
}

std::vector<std::string> TGatewayState::clockCommand(const TStrings& words) {
    const std::string usage =
        "error: clock [set YYYY-MM-DD HH:MM[:SS] | run FACTOR | step DURATION]";
    // words[0] is "clock"; with no further word the current time is shown.
    if (words.size() == 1) return {"clock " + FormatLocalTime(clock_.now())};
    const std::string& verb = words[1];
    if (verb == "set" && (words.size() == 3 || words.size() == 4)) {
        int64_t ms = 0;
        // The time may come as one word or as date and time in two words.
        const std::string text = words.size() == 4 ? words[2] + " " + words[3] : words[2];
        if (!ParseLocalTime(text, ms)) return {usage};
        setClock(ms);
    } else if (verb == "run" && words.size() == 3) {
        char* end = nullptr;
        const double f = std::strtod(words[2].c_str(), &end);
        // The whole word must parse as a number. The form !(f >= 0 && f <= 100000) also rejects
        // NaN.
        if (end == words[2].c_str() || *end != '\0' || !(f >= 0 && f <= 100000)) return {usage};
        sim_.advance();
        clock_.run(f);
    } else if (verb == "step" && words.size() == 3) {
        int64_t ms = 0;
        if (!ParseDuration(words[2], ms)) return {usage};
        // Advancing before and after the step runs events due at the old time and then those
        // falling inside the stepped span.
        sim_.advance();
        clock_.step(ms);
        sim_.advance();
    } else {
        return {usage};
    }
    save();
    char rate[32];
    // %g prints a factor of 2 as "2" and 0.5 as "0.5".
    std::snprintf(rate, sizeof rate, "%g", clock_.factor());
    return {"clock " + FormatLocalTime(clock_.now()) + " rate " + rate};
}

int64_t TGatewayState::advance() {
    sim_.advance();
    const int64_t next = sim_.nextEventMs();
    // sourceMsUntil turns the simulated time of the next event into milliseconds of the clock
    // source, so the poll loop can sleep that long.
    return next < 0 ? -1 : clock_.sourceMsUntil(next);
}

} // namespace vesk::gw
