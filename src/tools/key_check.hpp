#pragma once
// The key check dialog TfmKeyCheck ("按键检测"): keeps a connection to a gateway's command
// port open, polled by the dialog's 20 ms timer on the GUI thread, and shows the panel
// and key of the last key report. Connecting waits on the network and runs as a job.
#include "comm/tcp_cmd.hpp"
#include "comm/vesk_protocol.hpp"
#include "tools/host_choice.hpp"
#include "tools/tool_job.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vesk {

class TfmKeyCheck : public THostChoice {
  public:
    static constexpr const char* kCaption = "按键检测";
    static constexpr const char* kHostLabel = "主机    ";
    static constexpr const char* kPanelLabel = "面板      ";
    static constexpr const char* kKeyLabel = "按键  ";
    static constexpr const char* kConnectCaption = "检测";    // bnConnect while idle
    static constexpr const char* kDisconnectCaption = "断开"; // bnConnect while connected
    static constexpr const char* kRefreshCaption = "刷新";    // Button3
    static constexpr const char* kBackCaption = "返回";       // Button2
    static constexpr int kPollMs = tTcpClient::kPollIntervalMs;

    TfmKeyCheck();
    ~TfmKeyCheck();
    TfmKeyCheck(const TfmKeyCheck&) = delete;
    TfmKeyCheck& operator=(const TfmKeyCheck&) = delete;

    THostListFn searchHosts;
    uint16_t cmdPort = kCommandPort;
    // The poll never waits for data: the GUI thread must not block.
    TTcpClientOptions clientOptions = [] {
        TTcpClientOptions o;
        o.pollWaitMs = 0;
        return o;
    }();
    int afterConnectMs = 200;

    std::string panelText = "1";
    std::string keyText = "1";
    std::string connectCaption = kConnectCaption;
    // Told whenever a text above changed outside a call of the face (a key report, a
    // lost connection, a finished connect).
    std::function<void()> onChanged;
    // Told of every key report shown.
    std::function<void(int panel, int key)> onKey;

    // On show: search the hosts, take the first and connect to it.
    TToolJob FormShow();
    // "刷新": the same.
    TToolJob RefreshClick();
    // A new host text: connect to it when it is an address (else nothing).
    TToolJob HostChanged();
    // "检测" connects; "断开" stops (no job).
    TToolJob ConnectClick();
    // "返回", and any other way the dialog is hidden: the polling ends.
    void FormHide();

    // One step of the 20 ms timer.
    void Poll();
    bool Polling() const;

    // A key report: command 0x91, addressLow 0, subIndex 0, at least two payload bytes;
    // panel = addressHigh, key = the second payload byte.
    static bool ParseKeyReport(uint8_t command, uint8_t addressHigh, uint8_t addressLow,
                               uint8_t subIndex, const std::string& payload, int& panel, int& key);

    tVeskProtocol& receiver() { return receiver_; }

  private:
    TToolJob Connect(bool search, bool needAddress);
    void Stop();
    void Changed();

    tVeskProtocol receiver_;
    std::unique_ptr<tTcpClient> client_;
    bool shown_ = false;
};

} // namespace vesk
