#pragma once
// The binding reset dialog TfmClearTie ("清除绑定"): clears every physical or every
// virtual key binding of a gateway.
#include "comm/tcp_cmd.hpp"
#include "tools/host_choice.hpp"
#include "tools/tool_job.hpp"

#include <string>

namespace vesk {

class TfmClearTie : public THostChoice {
  public:
    static constexpr const char* kCaption = "清除绑定";
    static constexpr const char* kHostLabel = "主机   ";
    static constexpr const char* kPhysicalCaption = "清除物理"; // Button1
    static constexpr const char* kVirtualCaption = "清除虚拟";  // Button3

    explicit TfmClearTie(tTcpCmd& cmd) : cmd_(cmd) {}

    THostListFn searchHosts;
    uint16_t cmdPort = kCommandPort;
    int readTimeoutMs = 500;

    // The last clear was answered.
    bool lastOk = false;

    // On show (and for a new search): the hosts found, the first one chosen.
    TToolJob FormShow();
    // "清除物理" / "清除虚拟": the frame, once more on an empty reply; "清除完成!" or "失败!".
    TToolJob ClearPhysical() { return Clear(PhysicalFrame()); }
    TToolJob ClearVirtual() { return Clear(VirtualFrame()); }

    static std::string PhysicalFrame();
    static std::string VirtualFrame();

  private:
    TToolJob Clear(const std::string& frame);

    tTcpCmd& cmd_;
};

} // namespace vesk
