/*
 * Connects to a gateway over TCP and shows the panel and key from each key report it receives.
 * Connect builds a client whose incoming bytes feed receiver_, and onFrame keeps only frames that
 * ParseKeyReport accepts. The job's work searches for hosts and connects away from the GUI thread;
 * done installs the new client only while the dialog is shown. Stop drops the current client
 * before each new attempt, and Poll drives the client on the GUI thread.
 */
#include "tools/key_check.hpp"

#include "common/log.hpp"

#include <chrono>
#include <thread>

namespace vesk {

namespace {
constexpr const char* kMsgLost = "连接被断开!";
} // namespace

TfmKeyCheck::TfmKeyCheck() {
    receiver_.onFrame = [this](tVeskProtocol&, uint8_t, uint8_t command, uint8_t addressHigh,
                               uint8_t addressLow, uint8_t subIndex, const std::string& payload) {
        int panel = 0, key = 0;
        if (!ParseKeyReport(command, addressHigh, addressLow, subIndex, payload, panel, key))
            return;
        panelText = std::to_string(panel);
        keyText = std::to_string(key);
        if (onKey) onKey(panel, key);
        Changed();
    };
}

TfmKeyCheck::~TfmKeyCheck() {
    if (client_) client_->stop();
}

bool TfmKeyCheck::ParseKeyReport(uint8_t command, uint8_t addressHigh, uint8_t addressLow,
                                 uint8_t subIndex, const std::string& payload, int& panel,
                                 int& key) {
    // A frame is accepted when command is 0x91, the low address and sub-index are zero, and the
    // payload has at least two bytes. The panel is the high address byte and the key is the second
    // payload byte, read unsigned so values above 127 stay positive.
    if (command != 0x91 || addressLow != 0 || subIndex != 0 || payload.size() < 2) return false;
    panel = addressHigh;
    key = static_cast<uint8_t>(payload[1]);
    return true;
}

void TfmKeyCheck::Changed() {
    if (onChanged) onChanged();
}

// Resets the caption even when there is no client, so it can be called any number of times.
void TfmKeyCheck::Stop() {
    connectCaption = kConnectCaption;
    if (client_) client_->stop();
    client_.reset();
}

bool TfmKeyCheck::Polling() const {
    return client_ && client_->polling();
}

void TfmKeyCheck::Poll() {
    // The handlers may replace or drop the client; it stays alive for this step.
    if (!client_) return;
    tTcpClient* c = client_.get();
    c->Poll();
}

TToolJob TfmKeyCheck::Connect(bool search, bool needAddress) {
    struct TResult {
        TStrings hosts;
        std::string host;
        std::unique_ptr<tTcpClient> client;
        bool tried = false;
        bool ok = false;
    };
    auto r = std::make_shared<TResult>();
    // The host is read here on the GUI thread; the worker touches only r and copied values.
    r->host = Trim(hostAddress);
    // Built here so its handlers belong to this dialog; only the GUI thread polls it.
    r->client = std::make_unique<tTcpClient>(
        std::string(), [this](const std::string& bytes) { receiver_.feed(bytes); },
        [this] {
            LogLine(kMsgLost);
            connectCaption = kConnectCaption;
            Changed();
        },
        tVeskProtocol::TTickFn{}, clientOptions);
    const THostListFn finder = search ? searchHosts : THostListFn{};
    const uint16_t port = cmdPort;
    const int pause = afterConnectMs;
    TToolJob job;
    // A search replaces host with the first host found, if any. With needAddress set, a host that
    // is not IPv4 ends the work without a try, so done changes nothing but the host list.
    job.work = [r, finder, search, needAddress, port, pause] {
        if (search) {
            if (finder) finder(r->hosts);
            if (!r->hosts.empty()) r->host = r->hosts.front();
        }
        if (needAddress && !IsIPv4(r->host)) return;
        r->tried = true;
        r->ok = r->client->connectTo(r->host, port);
        if (r->ok && pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    };
    job.done = [this, r, search] {
        if (search) {
            TakeHosts(r->hosts, false);
        }
        // Only a tried connection changes state: a success while shown replaces the current
        // client, and a success after FormHide is stopped and dropped.
        if (r->tried) {
            if (r->ok && shown_) {
                Stop();
                client_ = std::move(r->client);
                connectCaption = kDisconnectCaption;
            } else if (r->ok) {
                // The dialog was closed while the connection was being made.
                r->client->stop();
            } else if (r->client->lastConnect() != tTcpClient::TConnect::SocketFailed) {
                // The client has said "连接失败!" itself for a refused connection.
                LogLine(kMsgSocketFailed);
            }
        }
        Changed();
    };
    return job;
}

TToolJob TfmKeyCheck::FormShow() {
    shown_ = true;
    Stop();
    return Connect(true, true);
}

TToolJob TfmKeyCheck::RefreshClick() {
    Stop();
    return Connect(true, true);
}

TToolJob TfmKeyCheck::HostChanged() {
    // An address that is not yet a complete IPv4 keeps the current connection and returns an empty
    // job.
    if (!IsIPv4(Trim(hostAddress))) return {};
    Stop();
    return Connect(false, true);
}

TToolJob TfmKeyCheck::ConnectClick() {
    // The button toggles by its caption. While connected it only disconnects; otherwise it
    // connects to the typed address without searching, and needAddress is false so any text is
    // tried.
    if (connectCaption == kDisconnectCaption) {
        Stop();
        Changed();
        return {};
    }
    Stop();
    return Connect(false, false);
}

// Clearing shown_ means a connection still being made is stopped in done instead of being
// installed.
void TfmKeyCheck::FormHide() {
    shown_ = false;
    Stop();
}

} // namespace vesk
