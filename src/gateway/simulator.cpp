/*
 * Simulates an installation over a shared TSimClock. Calls such as setPort and callScene first run
 * advance, which replays due scene actions and minute ticks in time order up to the clock, then
 * apply their own change at that time. Waiting actions sit in pending_, keyed by due time and a
 * sequence number. Ports, groups and timer states are maps; lastOn_ keeps each port's last
 * non-zero option 1 so the switching-on modes restore it. Messages go to the log callback, and
 * trace lines are written only while trace is on.
 */
#include "gateway/simulator.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vesk::gw {

namespace {

constexpr int64_t kMinute = 60000;

int64_t MinuteOf(int64_t ms) {
    // Floors to the minute, also below zero: 90000 gives 60000 and -1 gives -60000.
    return (ms >= 0 ? ms / kMinute : (ms - kMinute + 1) / kMinute) * kMinute;
}

std::string ValuesText(const TValues& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
           std::to_string(v[3]);
}

bool Matches(int want, int got) {
    return want == kEvery || want == got;
}

constexpr uint8_t kStep = 51; // five steps from dark to full

} // namespace

// The most significant byte is option 1: 0x01020304 gives {1,2,3,4}.
TValues ValuesOf(uint32_t val) {
    return {static_cast<uint8_t>(val >> 24), static_cast<uint8_t>(val >> 16),
            static_cast<uint8_t>(val >> 8), static_cast<uint8_t>(val)};
}

TSimulator::TSimulator(TSimClock& clock, TLog log)
    : clock_(clock), log_(std::move(log)), now_(clock.now()), lastMinute_(MinuteOf(now_)) {}

void TSimulator::install(TInstallation inst) {
    // Actions already due run under the old installation before its queue is dropped.
    advance();
    pending_.clear();
    inst_ = std::move(inst);
    // Timer states not in the new installation are dropped; restore can set states afterwards.
    timerOn_.clear();
    for (const auto& [n, entries] : inst_.timers)
        timerOn_[n] = true;
}

void TSimulator::installScene(uint32_t n, std::vector<TObjAction> actions) {
    inst_.scenes[n] = std::move(actions);
}

void TSimulator::installTimer(uint32_t n, std::vector<TTimerEntry> entries) {
    inst_.timers[n] = std::move(entries);
    timerOn_[n] = true;
}

void TSimulator::restore(std::map<uint32_t, TValues> ports, std::map<uint32_t, bool> timers) {
    ports_ = std::move(ports);
    // lastOn_ gains the restored non-zero values; timers missing from the map keep their current
    // state.
    for (const auto& [k, v] : ports_)
        if (v[0] != 0) lastOn_[k] = v[0];
    for (const auto& [n, on] : timers)
        timerOn_[n] = on;
}

TValues TSimulator::port(uint32_t code) const {
    const auto it = ports_.find(code);
    return it == ports_.end() ? TValues{} : it->second;
}

std::string TSimulator::portLabel(uint32_t code) const {
    return "设备" + std::to_string(code >> 8) + " 端口" + std::to_string(code & 0xFF);
}

void TSimulator::traceLine(const std::string& source, const std::string& target,
                           const std::string& what) const {
    if (!trace_) return;
    const std::string t = FormatLocalTime(now_);
    // substr(11) drops the date part, leaving HH:MM:SS.
    log_(t.substr(11) + " " + source + " → " + target + (what.empty() ? "" : " = " + what));
}

void TSimulator::setPort(uint32_t code, const TValues& v, const std::string& source) {
    advance();
    ports_[code] = v;
    if (v[0] != 0) lastOn_[code] = v[0];
    traceLine(source, portLabel(code), ValuesText(v));
}

bool TSimulator::enqueueScene(uint32_t n, int depth, const std::string& source) {
    const auto it = inst_.scenes.find(n);
    if (it == inst_.scenes.end()) {
        log_("场景" + std::to_string(n) + " 未安装 (" + source + ")");
        return false;
    }
    // A direct call is depth 1 and each nested call adds one, so a scene calling itself runs 8
    // levels before it is refused.
    if (depth > kMaxDepth) {
        log_("场景" + std::to_string(n) + " 调用超过" + std::to_string(kMaxDepth) + "层，停止 (" +
             source + ")");
        return false;
    }
    traceLine(source, "场景" + std::to_string(n), "");
    // Every delay counts from the call, so a nested call counts from its own call.
    for (const auto& a : it->second) {
        // Actions of this scene that were queued before the limit stay queued.
        if (pending_.size() >= kMaxPending) {
            log_("场景" + std::to_string(n) + " 等待的动作过多，其余丢弃");
            return false;
        }
        // delayTenths counts tenths of a second: 15 is due 1500 ms after now_.
        const int64_t due = now_ + static_cast<int64_t>(a.delayTenths) * 100;
        // seq_ makes keys unique and keeps actions due at the same moment in the order they were
        // queued.
        pending_[{due, seq_++}] = TPending{n, a, depth};
    }
    return true;
}

bool TSimulator::callScene(uint32_t n, const std::string& source) {
    advance();
    const bool ok = enqueueScene(n, 1, source);
    if (ok) log_("场景" + std::to_string(n) + " 调用 (" + source + ")");
    // The second advance runs actions with no delay before the call returns.
    advance();
    return ok;
}

bool TSimulator::deleteScene(uint32_t n) {
    advance();
    // Only actions of scene n are removed; actions already queued for scenes it called stay.
    for (auto it = pending_.begin(); it != pending_.end();)
        it = it->second.scene == n ? pending_.erase(it) : std::next(it);
    return inst_.scenes.erase(n) > 0;
}

void TSimulator::setTimer(uint32_t n, bool on, const std::string& source) {
    advance();
    timerOn_[n] = on;
    traceLine(source, "定时" + std::to_string(n), on ? "开启" : "关闭");
}

bool TSimulator::deleteTimer(uint32_t n) {
    advance();
    timerOn_.erase(n);
    return inst_.timers.erase(n) > 0;
}

void TSimulator::act(uint32_t obj, uint32_t val, int depth, const std::string& source) {
    const uint32_t n = NumberOf(obj);
    const TValues v = ValuesOf(val);
    switch (KindOf(obj)) {
    case TObjKind::Port:
        ports_[n] = v;
        if (v[0] != 0) lastOn_[n] = v[0];
        traceLine(source, portLabel(n), ValuesText(v));
        break;
    case TObjKind::Scene:
        enqueueScene(n, depth + 1, source);
        break;
    case TObjKind::Timer:
        // A timer object takes only 0 (off) or 1 (on) in option 1.
        if (v[0] > 1) {
            log_("定时" + std::to_string(n) + " 值" + std::to_string(v[0]) + " 不是开关，忽略");
            break;
        }
        timerOn_[n] = v[0] == 1;
        traceLine(source, "定时" + std::to_string(n), v[0] ? "开启" : "关闭");
        break;
    case TObjKind::Group:
        groups_[n] = v;
        traceLine(source, "编组" + std::to_string(n), ValuesText(v));
        break;
    case TObjKind::None:
    case TObjKind::Unknown:
        log_("未知对象 " + std::to_string(obj) + " (" + source + ")，忽略");
        break;
    }
}

void TSimulator::fireTimers(int64_t minuteMs) {
    const std::time_t t = static_cast<std::time_t>(minuteMs / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Each matching entry of an enabled timer acts, in entry order.
    for (const auto& [n, entries] : inst_.timers) {
        const auto on = timerOn_.find(n);
        if (on == timerOn_.end() || !on->second) continue;
        for (const auto& e : entries) {
            if (!Matches(e.year, tm.tm_year + 1900) || !Matches(e.mon, tm.tm_mon + 1) ||
                !Matches(e.date, tm.tm_mday) || !Matches(e.day, tm.tm_wday) ||
                !Matches(e.hour, tm.tm_hour) || !Matches(e.min, tm.tm_min))
                continue;
            const std::string source = "定时" + std::to_string(n);
            log_(FormatLocalTime(minuteMs) + " " + source + " 触发");
            // Depth 0 is passed, so a scene the timer calls is queued at depth 1 like a direct
            // call.
            act(e.obj, e.val, 0, source);
        }
    }
}

void TSimulator::advance() {
    const int64_t target = clock_.now();
    for (;;) {
        const int64_t nextMinute = lastMinute_ + kMinute;
        const int64_t nextAction = pending_.empty() ? INT64_MAX : pending_.begin()->first.first;
        if (std::min(nextMinute, nextAction) > target) break;
        // On a tie the action runs first: an action due exactly at a minute boundary runs before
        // that minute's timers.
        if (nextAction <= nextMinute) {
            auto node = pending_.extract(pending_.begin());
            // now_ is set to the due time before act, so a nested scene's delays count from it;
            // within advance, now_ never moves back.
            now_ = std::max(now_, node.key().first);
            const TPending& p = node.mapped();
            act(p.action.obj, p.action.val, p.depth, "场景" + std::to_string(p.scene));
        } else {
            now_ = std::max(now_, nextMinute);
            lastMinute_ = nextMinute;
            fireTimers(nextMinute);
        }
    }
    now_ = std::max(now_, target);
}

void TSimulator::clockJumped(int64_t fromMs) {
    const int64_t to = clock_.now();
    const int64_t delta = to - fromMs;
    std::map<std::pair<int64_t, uint64_t>, TPending> moved;
    // Each due time shifts by the jump: an action due 10 s after the old time stays due 10 s after
    // the new one.
    for (auto& [k, p] : pending_)
        moved[{k.first + delta, k.second}] = p;
    pending_ = std::move(moved);
    now_ = to;
    // After a jump backwards, the minutes in between fire again as the clock passes them.
    lastMinute_ = MinuteOf(to);
}

int64_t TSimulator::nextEventMs() const {
    int64_t next = pending_.empty() ? -1 : pending_.begin()->first.first;
    // Minute ticks matter only while a timer is both switched on and installed.
    const bool anyTimer = std::any_of(timerOn_.begin(), timerOn_.end(), [&](const auto& t) {
        return t.second && inst_.timers.count(t.first);
    });
    if (anyTimer && (next < 0 || lastMinute_ + kMinute < next)) next = lastMinute_ + kMinute;
    return next;
}

void TSimulator::applyMode(uint32_t code, int mode, const std::string& source) {
    TValues v = port(code);
    const auto last = lastOn_.find(code);
    // A port never switched on turns on at 1.
    const uint8_t onValue = last == lastOn_.end() ? 1 : last->second;
    switch (mode) {
    case 1:
        v[0] = v[0] ? 0 : onValue;
        break;
    case 2:
        v[0] = onValue;
        break;
    case 3:
        v[0] = 0;
        break;
    case 4:
        // The sum is computed in int and clamped: 230 + 51 gives 255.
        v[0] = static_cast<uint8_t>(std::min(255, v[0] + kStep));
        break;
    case 5:
        v[0] = static_cast<uint8_t>(std::max(0, v[0] - kStep));
        break;
    case 6:
        // Moves up to the next multiple of 51: 0 gives 51, 60 gives 102, 204 gives 255, and 255
        // wraps to 0.
        v[0] = v[0] >= 255 ? 0 : static_cast<uint8_t>(std::min(255, (v[0] / kStep + 1) * kStep));
        break;
    default:
        // Unknown modes leave the port unchanged.
        log_("模式" + std::to_string(mode) + " 不模拟 (" + source + ")");
        return;
    }
    ports_[code] = v;
    if (v[0] != 0) lastOn_[code] = v[0];
    traceLine(source, portLabel(code), ValuesText(v));
}

void TSimulator::runBinding(const TKeyBinding& b, const std::string& source) {
    advance();
    const uint32_t n = NumberOf(b.obj);
    bool on = false;
    switch (KindOf(b.obj)) {
    case TObjKind::None:
        // With no object, the key only switches its feedback port: on is true when that port is
        // off now.
        on = !(KindOf(b.fback) == TObjKind::Port && port(NumberOf(b.fback))[0] != 0);
        break;
    case TObjKind::Port:
        applyMode(n, b.mode, source);
        on = port(n)[0] != 0;
        break;
    case TObjKind::Scene:
        // on reports whether the scene was queued.
        on = enqueueScene(n, 1, source);
        break;
    case TObjKind::Timer:
        // Mode 1 switches on, mode 2 switches off, and any other mode toggles; a timer with no
        // state counts as off.
        on = b.mode == 1 || (b.mode != 2 && !timerOn_[n]);
        timerOn_[n] = on;
        traceLine(source, "定时" + std::to_string(n), on ? "开启" : "关闭");
        break;
    case TObjKind::Group: {
        TValues& g = groups_[n];
        // Mode 2 sets full, mode 3 sets off, and any other mode toggles between 0 and 255.
        g[0] = b.mode == 2 ? 255 : b.mode == 3 ? 0 : (g[0] ? 0 : 255);
        on = g[0] != 0;
        traceLine(source, "编组" + std::to_string(n), ValuesText(g));
        break;
    }
    case TObjKind::Unknown:
        log_("未知对象 " + std::to_string(b.obj) + " (" + source + ")，忽略");
        break;
    }
    // The display follows what the key did; a key showing its own port shows it already.
    if (b.fback != 0 && b.fback != b.obj && KindOf(b.fback) == TObjKind::Port) {
        TValues d{};
        // fbmode 0 with a port object copies all four values; 128 shows the inverse; any other
        // value shows 1 or 0.
        if (b.fbmode == 0 && KindOf(b.obj) == TObjKind::Port)
            d = port(n);
        else if (b.fbmode == 128)
            d[0] = on ? 0 : 1;
        else
            d[0] = on ? 1 : 0;
        const uint32_t code = NumberOf(b.fback);
        ports_[code] = d;
        traceLine(source, portLabel(code), ValuesText(d));
    }
    // Runs the zero-delay actions of a scene the key called.
    advance();
}

std::vector<std::string> TSimulator::describe() const {
    std::vector<std::string> out;
    char rate[32];
    // %g prints rate 2 as 2, not 2.000000.
    std::snprintf(rate, sizeof rate, "%g", clock_.factor());
    out.push_back("clock " + FormatLocalTime(clock_.now()) + " rate " + rate);
    for (const auto& [code, v] : ports_) {
        // Ports whose values are all zero are left out.
        if (v == TValues{}) continue;
        std::string line = "port " + std::to_string(code >> 8) + "," + std::to_string(code & 0xFF) +
                           " = " + ValuesText(v);
        const auto names = inst_.ports.find(code);
        if (names != inst_.ports.end()) {
            std::string joined;
            for (const auto& part : names->second)
                if (!part.empty()) joined += (joined.empty() ? "" : " ") + part;
            if (!joined.empty()) line += " (" + joined + ")";
        }
        out.push_back(line);
    }
    for (const auto& [n, v] : groups_)
        if (v != TValues{}) out.push_back("group " + std::to_string(n) + " = " + ValuesText(v));
    // Counts waiting actions per scene; a scene with none is not listed.
    std::map<uint32_t, size_t> running;
    for (const auto& [k, p] : pending_)
        ++running[p.scene];
    for (const auto& [n, count] : running)
        out.push_back("scene " + std::to_string(n) + " running, " + std::to_string(count) +
                      " action(s) waiting");
    for (const auto& [n, on] : timerOn_)
        out.push_back("timer " + std::to_string(n) + (on ? " on" : " off"));
    out.push_back("installation " + std::to_string(inst_.ports.size()) + " ports, " +
                  std::to_string(inst_.scenes.size()) + " scenes, " +
                  std::to_string(inst_.timers.size()) + " timers, " +
                  std::to_string(inst_.keys.size()) + " keys");
    if (trace_) out.push_back("trace on");
    return out;
}

} // namespace vesk::gw
