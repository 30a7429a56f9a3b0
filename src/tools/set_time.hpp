#pragma once
// The clock dialog TfmSetTime ("时间校准"): reads a gateway's clock, shows it running
// beside the computer's time and sets it to the computer's time.
#include "comm/tcp_cmd.hpp"
#include "tools/host_choice.hpp"
#include "tools/tool_job.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace vesk {

// A local date and time as the gateway and the computer's wall clock show it.
using TLocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(TLocalTime t);
// Parses "YYYY-MM-DD HH:MM:SS" (blanks around allowed); false for anything else or an
// impossible date.
bool ParseLocalTime(const std::string& text, TLocalTime& t);
// The computer's present local time.
TLocalTime ComputerLocalTime();

class TfmSetTime : public THostChoice {
  public:
    static constexpr const char* kCaption = "时间校准";
    static constexpr const char* kHostLabel = "主机    ";
    static constexpr const char* kHostTimeLabel = "主机时间     ";
    static constexpr const char* kSystemTimeLabel = "系统时间      ";
    static constexpr const char* kRefreshCaption = "刷新";   // Button3
    static constexpr const char* kCalibrateCaption = "校准"; // Button1
    static constexpr const char* kBackCaption = "返回";      // Button2
    static constexpr int kTickMs = 1000;
    static constexpr size_t kReplySize = 15;

    explicit TfmSetTime(tTcpCmd& cmd);

    enum class TReply { None, Good, Impossible };

    // Where the host list comes from (the network search); none: the list stays empty.
    THostListFn searchHosts;
    // The computer's present local time (tests inject one).
    std::function<TLocalTime()> now = &ComputerLocalTime;
    uint16_t cmdPort = kCommandPort;
    int readTimeoutMs = 500;

    // 30 December 1899 00:00:00 until the first good reply; keeps running afterwards.
    TLocalTime hostTime;
    std::string hostTimeText;
    std::string systemTimeText;
    // What the last read brought and whether the last "校准" was answered.
    TReply lastReply = TReply::None;
    size_t lastReplyBytes = 0; // 0: nothing came back
    bool lastSetOk = false;

    // On show: search the hosts, take the first, read its clock.
    TToolJob FormShow();
    // "刷新": search the hosts again and take the first.
    TToolJob RefreshHosts();
    // A click on the host time: read the clock.
    TToolJob ReadClock();
    // "校准": set the clock to the computer's time of the click ("校正完成!" and a new
    // read, or "校正失败!").
    TToolJob Calibrate();
    // Every second: the host time advances; both texts are refreshed.
    void Tick();

    static std::string ReadClockFrame();
    static std::string SetClockFrame(TLocalTime t);
    // A reply of exactly 15 bytes holds year (low, high), month, day, hour, minute,
    // second at bytes 8..14; the time is taken with 500 ms.
    static TReply ParseClockReply(const std::string& reply, TLocalTime& t);

  private:
    TToolJob Exchange(bool search, bool read, std::string setFrame);
    void ApplyReply(const std::string& reply);
    void ShowTimes();

    tTcpCmd& cmd_;
};

} // namespace vesk
