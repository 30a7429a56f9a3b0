#pragma once
// Whole files to and from a gateway's file service ("down NAME$" / "read NAME$" on the
// file port) and the directory listing dialogue of frames on the command port.
// Operations block with fixed time-outs; the GUI runs them on a worker thread, shows
// onProgress on its gauge and may set *cancel, which is read between blocks.
#include "comm/socket_io.hpp"
#include "comm/tcp_cmd.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/strings.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vesk {

struct TFileManageOptions {
    int uploadConnectMs = 1000;
    int downloadConnectMs = 100;
    int listConnectMs = 2000;
    int replyWaitMs = 2000;    // one listing reply
    int downloadIdleMs = 1500; // a download ends after this long without data
    int afterUploadMs = 111;   // longest wait for the gateway to close after an upload
    int writeTimeoutMs = 2000; // longest wait for room in the send buffer
    uint64_t downloadCapBytes = 256ull << 20;
    // A download slower than this (bytes per second, over each window) is ended, and no
    // download runs longer than one window plus the cap at this rate.
    uint64_t downloadMinRate = 16u << 10;
    int downloadRateWindowMs = 10000;
    // A listing ends after this many entries or this long, whichever comes first.
    size_t listEntryCap = 10000;
    int listDeadlineMs = 30000;
};

class tFileManage {
  public:
    using TOptions = TFileManageOptions;
    static constexpr size_t kBlockSize = 230;

    tFileManage() = default;
    explicit tFileManage(TOptions options, tVeskProtocol::TTickFn tick = {});
    tFileManage(const tFileManage&) = delete;
    tFileManage& operator=(const tFileManage&) = delete;

    // Percent 0..100 while an upload runs; reported when it changes.
    std::function<void(int percent)> onProgress;
    // The gauge is shown (true) when an upload starts and hidden (false) when it ends.
    std::function<void(bool shown)> onGauge;
    // Read between blocks; a set flag abandons the transfer.
    std::atomic<bool>* cancel = nullptr;

    // Stores localFile on the gateway as remoteName: "down NAME$", then the file in
    // 230-byte writes, then close. Missing, unreadable or empty files send nothing.
    bool upload(const std::string& host, uint16_t port, const std::string& remoteName,
                const std::string& localFile);
    // Fetches remoteName into localFile ("read NAME$"; ends after the idle time-out or
    // when the gateway closes). localFile is replaced only by a download that brought
    // data and ended well.
    bool download(const std::string& host, uint16_t port, const std::string& remoteName,
                  const std::string& localFile);
    // Fills list with the entries of path on the gateway (frames on the command port).
    // False when the listing failed or was cut short; the entries so far stay.
    bool listDirectory(const std::string& host, uint16_t port, const std::string& path,
                       TStrings& list);

    // Probe and connect for the frame dialogue (listing time-out); logs as the listing.
    bool connectTo(const std::string& host, uint16_t port);
    void close();
    // One write on the open connection.
    bool sendText(std::string_view bytes);
    // Sends the frame and waits for a reply with the expected command, retries more times.
    bool sendFrameWaitReply(uint8_t head, uint8_t objectType, uint8_t command, uint8_t addressHigh,
                            uint8_t addressLow, uint8_t subIndex, std::string_view payload,
                            uint8_t expected, int retries);
    // Feeds what arrives within the reply time-out to the receiver until a frame with
    // the expected command closes; true when one did.
    bool waitReply(uint8_t expected);

    tVeskProtocol& receiver() { return receiver_; }
    const TOptions& options() const { return options_; }

    // A name the file service can take: not empty, no "$", no control character, and
    // representable on the wire (GBK).
    static bool IsValidRemoteName(const std::string& name);

  private:
    bool openLocked(const std::string& host, uint16_t port, int timeoutMs, std::string& address);
    bool cancelled() const { return cancel && cancel->load(); }
    void progress(int percent);
    void gauge(bool shown);

    TOptions options_;
    std::recursive_mutex mutex_;
    net::TSocket socket_;
    tVeskProtocol receiver_;
    int lastPercent_ = -1;
};

} // namespace vesk
