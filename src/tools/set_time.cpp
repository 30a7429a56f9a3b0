/*
 * Converts between the gateway's clock frames and local wall-clock times, and drives the clock
 * dialog. Exchange builds the TToolJob for every action. Its work may search hosts, send a set
 * frame and then a read frame through the shared tTcpCmd; its done applies the hosts, the set
 * result and the reply to the dialog. ApplyReply replaces hostTime only on a reply of the right
 * size holding a valid time, and Tick advances hostTime by one second on each call.
 */
#include "tools/set_time.hpp"

#include "common/log.hpp"

#include <cstdio>
#include <ctime>
#include <memory>

namespace vesk {

namespace {

using namespace std::chrono;

constexpr const char* kMsgSetDone = "校正完成!";
constexpr const char* kMsgSetFailed = "校正失败!";
constexpr const char* kMsgImpossible = "主机时间无效: ";

TLocalTime MakeTime(int y, int mo, int d, int h, int mi, int s, int ms, bool& ok) {
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // year_month_day::ok covers the month and the day, so 29 February passes only in leap years.
    // The year range keeps the year at four digits for FormatLocalTime.
    ok = y >= 1 && y <= 9999 && ymd.ok() && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 &&
         s < 60;
    if (!ok) return {};
    return local_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TLocalTime DefaultHostTime() {
    return local_days{year{1899} / December / 30};
}

} // namespace

std::string FormatLocalTime(TLocalTime t) {
    const auto dayStart = floor<days>(t);
    const year_month_day ymd{dayStart};
    const hh_mm_ss hms{floor<seconds>(t - dayStart)};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

bool ParseLocalTime(const std::string& text, TLocalTime& t) {
    const std::string s = Trim(text);
    int y, mo, d, h, mi, sec, used = 0;
    if (s.size() != 19 ||
        std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) !=
            6 ||
        used != 19)
        return false;
    // Every position except the separators at 4, 7, 10, 13 and 16 must be a digit, because %2d
    // alone would accept " 5" or "+5" in a two-digit field.
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
        if (s[i] < '0' || s[i] > '9') return false;
    bool ok = false;
    const TLocalTime parsed = MakeTime(y, mo, d, h, mi, sec, 0, ok);
    if (ok) t = parsed;
    return ok;
}

TLocalTime ComputerLocalTime() {
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    bool ok = false;
    const TLocalTime t =
        MakeTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                 tm.tm_sec < 60 ? tm.tm_sec : 59, static_cast<int>(ms.count()), ok);
    // A year outside 1..9999 falls back to the 1899 default rather than failing.
    return ok ? t : DefaultHostTime();
}

TfmSetTime::TfmSetTime(tTcpCmd& cmd) : hostTime(DefaultHostTime()), cmd_(cmd) {
    ShowTimes();
}

std::string TfmSetTime::ReadClockFrame() {
    return tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x90, 0xFE, 0xFF, 0x0E, {});
}

std::string TfmSetTime::SetClockFrame(TLocalTime t) {
    const auto dayStart = floor<days>(t);
    const year_month_day ymd{dayStart};
    const hh_mm_ss hms{floor<seconds>(t - dayStart)};
    const int y = static_cast<int>(ymd.year());
    // The year goes low byte first: 2025 gives 0xE9, 0x07.
    const char payload[7] = {static_cast<char>(y & 0xFF),
                             static_cast<char>((y >> 8) & 0xFF),
                             static_cast<char>(static_cast<unsigned>(ymd.month())),
                             static_cast<char>(static_cast<unsigned>(ymd.day())),
                             static_cast<char>(hms.hours().count()),
                             static_cast<char>(hms.minutes().count()),
                             static_cast<char>(hms.seconds().count())};
    return tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x10, 0xFE, 0xFF, 0x0E,
                                    std::string_view(payload, sizeof payload));
}

TfmSetTime::TReply TfmSetTime::ParseClockReply(const std::string& reply, TLocalTime& t) {
    if (reply.size() != kReplySize) return TReply::None;
    const auto b = [&](size_t position) {
        // Positions are 1-based: b(8) is reply[7], so the time fills indexes 7..13, the same bytes
        // ApplyReply logs with substr(7, 7).
        return static_cast<int>(static_cast<uint8_t>(reply[position - 1]));
    };
    bool ok = false;
    const TLocalTime parsed =
        MakeTime(b(8) + 256 * b(9), b(10), b(11), b(12), b(13), b(14), 500, ok);
    // A reply of the right size holding an impossible date is told apart from no reply, so
    // ApplyReply can log its bytes.
    if (!ok) return TReply::Impossible;
    t = parsed;
    return TReply::Good;
}

void TfmSetTime::ShowTimes() {
    hostTimeText = FormatLocalTime(hostTime);
    systemTimeText = FormatLocalTime(now ? now() : ComputerLocalTime());
}

void TfmSetTime::Tick() {
    // hostTime runs on from the 1899 default even before any good reply.
    hostTime += seconds{1};
    ShowTimes();
}

void TfmSetTime::ApplyReply(const std::string& reply) {
    TLocalTime t;
    lastReply = ParseClockReply(reply, t);
    lastReplyBytes = reply.size();
    switch (lastReply) {
    // A missing or wrong-sized reply keeps the old hostTime and logs nothing.
    case TReply::None:
        return;
    case TReply::Impossible:
        LogLine(kMsgImpossible + BytesToHex(reply.substr(7, 7)));
        return;
    case TReply::Good:
        hostTime = t;
        ShowTimes();
        return;
    }
}

TToolJob TfmSetTime::Exchange(bool search, bool read, std::string setFrame) {
    struct TResult {
        TStrings hosts;
        std::string host;
        std::string reply;
        bool set = false;
    };
    auto r = std::make_shared<TResult>();
    r->host = Trim(hostAddress);
    // Only searching actions get the finder; an empty function means no search happens.
    THostListFn finder = search ? searchHosts : THostListFn{};
    tTcpCmd* cmd = &cmd_;
    const uint16_t port = cmdPort;
    const int timeout = readTimeoutMs;
    TToolJob job;
    // The work reads no member of the dialog: host, port, timeout and frame are copies, and its
    // results go into the shared TResult.
    job.work = [=] {
        if (search) {
            if (finder) finder(r->hosts);
            // The first host found replaces the typed host; when none is found, the typed host is
            // kept.
            if (!r->hosts.empty()) r->host = r->hosts.front();
            // Opening the dialog with no gateway found reads nothing.
            if (r->host.empty()) return;
        }
        if (!setFrame.empty()) {
            r->set = !cmd->execute(r->host, port, setFrame, timeout).empty();
            LogLine(r->set ? kMsgSetDone : kMsgSetFailed);
            // A failed set skips the read, so the reply stays empty and ApplyReply leaves hostTime
            // alone.
            if (!r->set) return;
        }
        if (read) r->reply = cmd->execute(r->host, port, ReadClockFrame(), timeout);
    };
    const bool setting = !setFrame.empty();
    // setting is captured so that a plain read or search does not overwrite lastSetOk.
    job.done = [this, r, search, setting] {
        if (setting) lastSetOk = r->set;
        if (search) {
            TakeHosts(r->hosts, false);
        }
        ApplyReply(r->reply);
    };
    return job;
}

TToolJob TfmSetTime::FormShow() {
    return Exchange(true, true, {});
}

TToolJob TfmSetTime::RefreshHosts() {
    return Exchange(true, false, {});
}

TToolJob TfmSetTime::ReadClock() {
    return Exchange(false, true, {});
}

TToolJob TfmSetTime::Calibrate() {
    // The frame is built when Calibrate is called, so the time sent is the time of the click, not
    // the time the worker runs.
    return Exchange(false, true, SetClockFrame(now ? now() : ComputerLocalTime()));
}

} // namespace vesk
