/*
 * Moves whole files to and from a gateway and lists its directories. Each operation first checks
 * that the host parses as IPv4 and answers a ping, then opens a TCP connection held in socket_.
 * Upload and download send a file service text command and then stream raw bytes; listing sends
 * numbered frames and parses the replies through receiver_. A recursive mutex serializes the
 * public calls, so sendFrameWaitReply and waitReply work alone and also from inside listDirectory.
 * A failure logs one fixed message and returns false.
 */
#include "comm/file_manage.hpp"

#include "comm/ping.hpp"
#include "common/gbk.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {

namespace {

constexpr const char* kMsgUploaded = "上传完毕";
constexpr const char* kMsgEmptyUpload = "下载文件为空";
constexpr const char* kMsgNoFile = "文件不存在!";
constexpr const char* kMsgReadDone = "读取完毕";
constexpr const char* kMsgListFailed = "获取目录失败";
// Texts for the cases the gateway dialogue itself leaves unreported.
constexpr const char* kMsgBadName = "文件名非法";
constexpr const char* kMsgUnreadable = "文件无法读取!";
constexpr const char* kMsgUnwritable = "文件无法写入!";
constexpr const char* kMsgUploadBroken = "上传中断";
constexpr const char* kMsgUploadCancelled = "上传已取消";
constexpr const char* kMsgReadBroken = "读取中断";
constexpr const char* kMsgReadCancelled = "读取已取消";
constexpr const char* kMsgReadEmpty = "读取文件为空";
constexpr const char* kMsgReadTooLarge = "读取文件过大";
constexpr const char* kMsgListTooLong = "目录条目过多";
constexpr const char* kMsgReadTooSlow = "读取过慢，已中断";
constexpr const char* kMsgListTooSlow = "获取目录超时";

std::string ConnectFailed(const std::string& host) {
    return "连接 " + host + "失败";
}

void PauseMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Owns a descriptor and closes it on destruction; a negative descriptor owns nothing.
class TFile {
  public:
    explicit TFile(int fd) : fd_(fd) {}
    ~TFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int get() const { return fd_; }
    // Gives up ownership before closing, so the destructor never closes the descriptor again, and
    // reports whether close succeeded, so an error that appears only at close is not lost.
    bool closeChecked() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Writes until every byte is out, retrying after signals; a write that moves nothing counts as
// failure, so the loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to size bytes, resuming after signals; -1 on error.
ssize_t ReadSome(int fd, char* buf, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

} // namespace

tFileManage::tFileManage(TOptions options, tVeskProtocol::TTickFn tick)
    : options_(options), receiver_(std::move(tick)) {}

// Refuses '$', which ends the name in the command text, and control bytes. The name must also
// survive the trip UTF-8 to GBK to UTF-8 unchanged, so characters GBK cannot hold are refused
// rather than sent altered.
bool tFileManage::IsValidRemoteName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '$' || u < 0x20 || u == 0x7F) return false;
    }
    return IsValidUtf8(name) && GbkToUtf8(Utf8ToGbk(name)) == name;
}

// Reports only changes. A 1000-byte upload reports 0 at the start, then 23, 46, 69, 92 and 100
// after its five blocks; a repeated value is dropped.
void tFileManage::progress(int percent) {
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    if (onProgress) onProgress(percent);
}

void tFileManage::gauge(bool shown) {
    // Forgetting the last percent makes the progress(0) that starts each upload always reach
    // onProgress.
    lastPercent_ = -1;
    if (onGauge) onGauge(shown);
}

// Drops any previous connection before the probe. A peer that closes as soon as it is connected
// counts as failure without a message.
bool tFileManage::openLocked(const std::string& host, uint16_t port, int timeoutMs,
                             std::string& address) {
    socket_.close();
    address = CanonicalIPv4(host);
    if (address.empty() || !PingHost(address)) {
        LogLine(kMsgProbeFailed);
        return false;
    }
    socket_ = net::ConnectTcp(address, port, timeoutMs);
    if (!socket_.isOpen()) {
        LogLine(ConnectFailed(host));
        return false;
    }
    if (net::PeerClosed(socket_.fd())) {
        socket_.close();
        return false;
    }
    return true;
}

bool tFileManage::connectTo(const std::string& host, uint16_t port) {
    std::lock_guard lock(mutex_);
    std::string address;
    return openLocked(host, port, options_.listConnectMs, address);
}

void tFileManage::close() {
    std::lock_guard lock(mutex_);
    socket_.close();
}

// The recursive lock lets this run inside sendFrameWaitReply, which already holds the mutex.
bool tFileManage::sendText(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    return socket_.isOpen() && net::SendAll(socket_.fd(), bytes, options_.writeTimeoutMs);
}

bool tFileManage::upload(const std::string& host, uint16_t port, const std::string& remoteName,
                         const std::string& localFile) {
    std::lock_guard lock(mutex_);
    if (!IsValidRemoteName(remoteName)) {
        LogLine(kMsgBadName);
        return false;
    }
    if (!FileExists(localFile)) {
        LogLine(kMsgNoFile);
        return false;
    }
    // The file is opened and sized before anything reaches the gateway: an empty
    // "down" would leave it with an empty file (for firmware, an empty image).
    TFile file(::open(localFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Directories, devices and pipes are refused, because st_size is the byte count the loop below
    // sends and measures progress against.
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LogLine(kMsgUnreadable);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0) {
        LogLine(kMsgEmptyUpload);
        return false;
    }
    std::string address;
    if (!openLocked(host, port, options_.uploadConnectMs, address)) return false;

    // The gateway stores whatever came before a normal close; an abort must reset.
    // The gauge goes before the line, so a terminal bar never shares a line with it.
    auto fail = [&](const char* message) {
        socket_.reset();
        gauge(false);
        LogLine(message);
        return false;
    };
    // The name travels in GBK, ended by '$', which IsValidRemoteName kept out of the name itself.
    if (!net::SendAll(socket_.fd(), "down " + Utf8ToGbk(remoteName) + "$", options_.writeTimeoutMs))
        return fail(kMsgUploadBroken);
    gauge(true);
    progress(0);
    // The file is read in large pieces; the wire still sees one write per 230-byte block.
    std::vector<char> buffer(kBlockSize * 285);
    size_t buffered = 0, taken = 0;
    uint64_t sent = 0;
    while (sent < size) {
        if (cancelled()) return fail(kMsgUploadCancelled);
        // A new piece is read only once the previous one is fully sent, and never past size, so
        // bytes added to the file after fstat are not sent.
        if (taken == buffered) {
            const uint64_t left = size - sent;
            const ssize_t n =
                ReadSome(file.get(), buffer.data(), left < buffer.size() ? left : buffer.size());
            if (n < 0) return fail(kMsgUnreadable);
            if (n == 0) break; // the file shrank; what it held has gone
            buffered = static_cast<size_t>(n);
            taken = 0;
        }
        // The last block of a piece may be short: 1000 bytes go out as 230, 230, 230, 230 and 80.
        const size_t n = std::min(kBlockSize, buffered - taken);
        if (!net::SendAll(socket_.fd(), std::string_view(buffer.data() + taken, n),
                          options_.writeTimeoutMs))
            return fail(kMsgUploadBroken);
        taken += n;
        sent += n;
        // The 128-bit product keeps sent*100 from overflowing for any 64-bit size.
        progress(static_cast<int>(static_cast<unsigned __int128>(sent) * 100 / size));
    }
    // The gateway learns the end from our close; a reset instead of its own close means
    // it dropped the file.
    ::shutdown(socket_.fd(), SHUT_WR);
    std::string rest;
    // Waits up to afterUploadMs for the gateway to close. Only a read error counts as failure, so
    // a gateway still silent when the wait ends is taken as done.
    const net::TReadResult r = net::ReadAvailable(socket_.fd(), rest, options_.afterUploadMs);
    if (r.error) return fail(kMsgUploadBroken);
    progress(100);
    gauge(false);
    socket_.close();
    LogLine(kMsgUploaded);
    return true;
}

bool tFileManage::download(const std::string& host, uint16_t port, const std::string& remoteName,
                           const std::string& localFile) {
    std::lock_guard lock(mutex_);
    // An empty local name is refused too, before any connection is made.
    if (!IsValidRemoteName(remoteName) || localFile.empty()) {
        LogLine(kMsgBadName);
        return false;
    }
    std::string address;
    if (!openLocked(host, port, options_.downloadConnectMs, address)) return false;
    if (!net::SendAll(socket_.fd(), "read " + Utf8ToGbk(remoteName) + "$",
                      options_.writeTimeoutMs)) {
        LogLine(kMsgReadBroken);
        socket_.close();
        return false;
    }
    // Collected beside the target and moved into place only when the transfer ends well;
    // a link named as the target is written through.
    const std::string target = ResolveLinks(localFile);
    // temp receives the name CreateTempBeside chose. Because the temp file sits beside the target,
    // the final rename replaces the target in one step.
    std::string temp;
    // A target that resolves to nothing gives -1, and so the unwritable message.
    TFile file(target.empty() ? -1 : CreateTempBeside(target, temp));
    if (file.get() < 0) {
        LogLine(kMsgUnwritable);
        socket_.close();
        return false;
    }
    // The temp file is removed on every failure path, and the target is never touched.
    auto fail = [&](const char* message) {
        LogLine(message);
        socket_.close();
        file.closeChecked();
        ::unlink(temp.c_str());
        return false;
    };
    using TClock = std::chrono::steady_clock;
    const auto start = TClock::now();
    // Zero in the options becomes 1, so the division and the comparisons below never work with
    // zero.
    const uint64_t rate = std::max<uint64_t>(options_.downloadMinRate, 1);
    // With the defaults, the hard deadline falls 10 s plus 268435456*1000/16384 ms, that is 16384
    // s, after the start.
    const auto window = std::chrono::milliseconds(std::max(options_.downloadRateWindowMs, 1));
    // Bounded in total, not only per read: a peer trickling a byte a second ends too.
    const auto deadline =
        start + window + std::chrono::milliseconds(options_.downloadCapBytes * 1000 / rate);
    auto windowStart = start;
    uint64_t windowBytes = 0;
    uint64_t total = 0;
    std::string chunk;
    for (;;) {
        if (cancelled()) return fail(kMsgReadCancelled);
        const auto now = TClock::now();
        if (now >= deadline) return fail(kMsgReadTooSlow);
        // Each full window must bring at least rate bytes per second. With the defaults, fewer
        // than 163840 bytes in 10 s ends the download.
        if (now - windowStart >= window) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart);
            // Compared as products, so no division by the elapsed milliseconds is needed.
            if (windowBytes * 1000 < rate * static_cast<uint64_t>(ms.count()))
                return fail(kMsgReadTooSlow);
            windowStart = now;
            windowBytes = 0;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        chunk.clear();
        // Each read waits at most the idle time-out, cut short so it never passes the overall
        // deadline.
        const net::TReadResult r = net::ReadAvailable(
            socket_.fd(), chunk,
            static_cast<int>(std::min<long long>(options_.downloadIdleMs, left)));
        if (r.error) return fail(kMsgReadBroken);
        if (!chunk.empty()) {
            total += chunk.size();
            windowBytes += chunk.size();
            // The cap is checked before writing, so the chunk that crosses it never reaches the
            // temp file.
            if (total > options_.downloadCapBytes) return fail(kMsgReadTooLarge);
            if (!WriteAll(file.get(), chunk)) return fail(kMsgUnwritable);
        }
        // An empty read means the idle time-out passed; that, or the gateway closing, is the
        // normal end.
        if (r.closed || chunk.empty()) break;
    }
    socket_.close();
    // A download that brought nothing leaves localFile as it was.
    if (total == 0) return fail(kMsgReadEmpty);
    // fsync comes before the rename, so the data is on disk before the target name points at it.
    if (::fsync(file.get()) != 0 || !file.closeChecked() ||
        std::rename(temp.c_str(), target.c_str()) != 0)
        return fail(kMsgUnwritable);
    LogLine(kMsgReadDone);
    return true;
}

bool tFileManage::waitReply(uint8_t expected) {
    std::lock_guard lock(mutex_);
    // Clearing the last command first keeps a reply from an earlier exchange from satisfying this
    // one.
    receiver_.setLastCommand(0);
    if (!socket_.isOpen()) return false;
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(options_.replyWaitMs);
    // A reply split over several reads is collected until it closes or time runs out.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) break;
        std::string bytes;
        const net::TReadResult r = net::ReadAvailable(socket_.fd(), bytes, static_cast<int>(left));
        receiver_.feed(bytes);
        // Checked before the read status, so a reply whose last bytes arrive together with the
        // close still counts.
        if (receiver_.lastCommand() == expected) break;
        if (r.error || r.closed || bytes.empty()) break;
    }
    const bool ok = receiver_.lastCommand() == expected;
    PauseMs(2);
    return ok;
}

bool tFileManage::sendFrameWaitReply(uint8_t head, uint8_t objectType, uint8_t command,
                                     uint8_t addressHigh, uint8_t addressLow, uint8_t subIndex,
                                     std::string_view payload, uint8_t expected, int retries) {
    std::lock_guard lock(mutex_);
    const std::string frame = tVeskProtocol::makeFrame(head, objectType, command, addressHigh,
                                                       addressLow, subIndex, payload);
    // An empty frame means makeFrame refused the fields, and nothing is sent.
    if (frame.empty()) return false;
    for (;;) {
        PauseMs(1);
        if (!sendText(frame)) return false;
        if (waitReply(expected)) return true;
        // retries counts extra attempts: with 1, the frame is sent at most twice.
        if (--retries < 0) return false;
    }
}

bool tFileManage::listDirectory(const std::string& host, uint16_t port, const std::string& path,
                                TStrings& list) {
    std::lock_guard lock(mutex_);
    std::string wirePath = Utf8ToGbk(path);
    // The path always ends in one NUL: "a" becomes "a\0", and a path already ending in NUL stays
    // as it is.
    if (wirePath.empty() || wirePath.back() != '\0') wirePath.push_back('\0');
    // The extra byte is the index byte added in front of the path below.
    if (wirePath.size() + 1 > kFrameMaxPayload) {
        LogLine(kMsgListFailed);
        return false;
    }
    std::string address;
    if (!openLocked(host, port, options_.listConnectMs, address)) return false;
    list.clear();
    bool ok = true;
    // Bounded in total: a gateway answering one entry at a time cannot hold us for hours.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.listDeadlineMs);
    for (;;) {
        if (cancelled()) {
            ok = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            LogLine(kMsgListTooSlow);
            ok = false;
            break;
        }
        // The first byte is the number of entries so far, modulo 256, so each request asks for the
        // next batch: 3 after three entries, 44 after 300.
        const std::string payload = static_cast<char>(list.size() % 256) + wirePath;
        if (!sendFrameWaitReply(0xFE, 0x0E, 0x10, 0xFE, 0x24, 0x05, payload, 0x31, 1)) {
            LogLine(kMsgListFailed);
            ok = false;
            break;
        }
        const std::string& reply = receiver_.payload();
        // An empty reply payload ends the listing normally.
        if (reply.empty()) break;
        TStrings pieces;
        TStringLib::Split(reply, pieces, '\0');
        // A reply without entries would ask for the same entries forever.
        if (pieces.empty()) break;
        for (const auto& p : pieces)
            list.push_back(GbkToUtf8(p));
        // Checked only after a whole reply is added, so the list may pass the cap by up to one
        // reply's entries.
        if (list.size() >= options_.listEntryCap) {
            LogLine(kMsgListTooLong);
            ok = false;
            break;
        }
    }
    socket_.close();
    return ok;
}

} // namespace vesk
