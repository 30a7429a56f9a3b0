#pragma once
// The network settings dialog TfmUdpset ("设置网络"): a gateway found by searchHosts
// gets a new address, mask and gateway (or DHCP) through the "setip" datagram. The
// GUI runs HostsJob and the job ChangeClick returns on a worker thread.
#include "comm/udp_link.hpp"
#include "common/dialog.hpp"
#include "common/strings.hpp"
#include "tools/host_choice.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace vesk {

class TfmUdpset : public TDialog, public THostChoice {
  public:
    static constexpr const char* kCaption = "设置网络";
    static constexpr const char* kHostLabel = "主机   ";
    static constexpr const char* kIpLabel = "新IP    ";
    static constexpr const char* kMaskLabel = "新掩码  ";
    static constexpr const char* kGatewayLabel = "新网关  ";
    static constexpr const char* kDhcpCaption = "自动获取IP   ";
    static constexpr const char* kChangeCaption = "修改";  // Button1
    static constexpr const char* kBackCaption = "返回";    // Button2
    static constexpr const char* kRefreshCaption = "刷新"; // Button3
    static constexpr const char* kMsgBadInput = "输入参数非法";
    static constexpr const char* kMsgChanged = "修改成功,等待主机重启！";
    static constexpr const char* kMsgNotChanged = "修改失败！";

    // hostAddress: the gateway's present address.
    std::string newAddress = "192.168.0.50";
    std::string newMask = "255.255.255.0";
    std::string newGateway = "192.168.0.1";
    bool obtainAutomatically = false;
    bool Button1Enabled = true;

    // On show and "刷新", in steps: the search (worker), then FillHosts (GUI thread).
    static TStrings HostsJob(std::atomic<bool>* cancel = nullptr);
    // Refills the list and puts the typed text back; the first entry when there was none.
    void FillHosts(const TStrings& hosts);
    void Refresh(std::atomic<bool>* cancel = nullptr);

    // ComboBox1 changed to text: a valid address a.b.c.d proposes itself as the new
    // address with mask 255.255.255.0 and gateway a.b.c.1.
    void HostChanged(const std::string& text);

    // "修改" on the GUI thread: disables Button1 and trims the fields. Invalid input logs
    // "输入参数非法", enables Button1 and returns none. Otherwise returns the exchange to
    // run on a worker (true for "success!"); ChangeDone enables Button1 afterwards.
    using TChangeJob = std::function<bool()>;
    TChangeJob ChangeClick();
    void ChangeDone() { Button1Enabled = true; }
    // ChangeClick, the job and ChangeDone at once; true when the gateway accepted.
    bool Change();
};

} // namespace vesk
