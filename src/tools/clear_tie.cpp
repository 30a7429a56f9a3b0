/*
 * Builds the two clear frames and the background jobs for the binding reset dialog. Each job has
 * work, which does the blocking search or TCP exchange, and done, which applies the result to the
 * dialog. Results pass between them only through a shared_ptr, and work reads only values copied
 * when the job is made.
 */
#include "tools/clear_tie.hpp"

#include "common/log.hpp"

#include <memory>

namespace vesk {

namespace {

constexpr const char* kMsgCleared = "清除完成!";
constexpr const char* kMsgFailed = "失败!";

// The array-reference parameter makes the compiler accept only a four-character literal. The
// explicit length of 4 keeps a leading \x00 byte that a C-string conversion would cut off.
std::string ClearFrame(const char (&selector)[5]) {
    return tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x10, 0xFE, 0x0A, 0xFE,
                                    std::string_view(selector, 4));
}

} // namespace

std::string TfmClearTie::PhysicalFrame() {
    return ClearFrame("\x00\xFF\xFF\xFF");
}

std::string TfmClearTie::VirtualFrame() {
    return ClearFrame("\x0E\xFE\xFF\xFF");
}

TToolJob TfmClearTie::FormShow() {
    auto hosts = std::make_shared<TStrings>();
    // searchHosts is copied, so assigning a new finder later does not change a job already handed
    // out.
    const THostListFn finder = searchHosts;
    TToolJob job;
    job.work = [hosts, finder] {
        if (finder) finder(*hosts);
    };
    job.done = [this, hosts] { TakeHosts(std::move(*hosts), false); };
    return job;
}

TToolJob TfmClearTie::Clear(const std::string& frame) {
    tTcpCmd* cmd = &cmd_;
    // Host, port and timeout are copied when the job is made, so dialog edits made while it runs
    // do not change the request.
    const std::string host = Trim(hostAddress);
    const uint16_t port = cmdPort;
    const int timeout = readTimeoutMs;
    auto ok = std::make_shared<bool>(false);
    TToolJob job;
    // Because of the ||, the second request is sent only when the first reply is empty.
    job.work = [=] {
        *ok = !cmd->execute(host, port, frame, timeout).empty() ||
              !cmd->execute(host, port, frame, timeout).empty();
    };
    job.done = [this, ok] {
        lastOk = *ok;
        LogLine(lastOk ? kMsgCleared : kMsgFailed);
    };
    return job;
}

} // namespace vesk
