/*
 * Serves the file port, where each connection sends one text command ending in "$" and then either
 * uploads a file or receives one. TFileService listens and hands every accepted socket to the pool
 * as a TFileConn. That object moves through stages: Command first, then Receiving or Discarding
 * for an upload, or Sending and then Idle for a read. An upload is written to a temporary file
 * beside its target and renamed into place only when the peer closes in an orderly way; every
 * other ending unlinks the temporary. Reads are queued as the outgoing queue drains, and the fail
 * mode, read from options shared by reference, can pause, cut, corrupt, slow, trickle or never end
 * the transfer.
 */
#include "gateway/file_service.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/gbk.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "gateway/archive_log.hpp"
#include "gateway/server_options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::gw {

namespace {

// Applies only while no "$" has arrived; once a "$" is in the buffer, the command is taken
// whatever its length.
constexpr size_t kMaxFileCommand = 1024;

// mkdir -p below root for the folders of a resolved path.
bool MakeParents(const std::string& root, const std::string& path) {
    if (path.size() <= root.size()) return false;
    std::string dir = DirOf(path);
    std::vector<std::string> missing;
    // Walks upward collecting missing folders and stops at root's length, so nothing at or above
    // root is created. For example, with root /r, path /r/a/b/f and only /r present, it collects
    // /r/a/b and then /r/a.
    while (dir.size() > root.size() && !DirectoryExists(dir)) {
        missing.push_back(dir);
        dir = DirOf(dir);
    }
    // Creates the folders outermost first. A folder that appeared meanwhile (EEXIST) is accepted,
    // and the last check confirms that the file's own folder exists.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
    return DirectoryExists(DirOf(path));
}

} // namespace

class TFileService::TFileConn : public TConn {
  public:
    TFileConn(const TServerOptions& options, TGatewayState& state, net::TSocket sock,
              std::string peer)
        : TConn(std::move(sock), std::move(peer)), options_(options), state_(state) {}
    // A connection torn down mid-upload leaves neither its descriptor nor its temporary file
    // behind. For reads tempPath_ is empty, so only the descriptor is closed.
    ~TFileConn() override {
        if (fileFd_ >= 0) ::close(fileFd_);
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    }

    void onEvicted() override { dropUpload(); }

  protected:
    void onBytes(std::string bytes) override;
    void onPeerGone(bool orderly) override;
    void onTick(TClock::time_point now) override;
    // More of the file is read only as the queue drains, so a download is never loaded into memory
    // whole.
    void onSent() override {
        if (stage_ == TStage::Sending) refillDownload();
    }
    // While a download waits for resumeAt_, the wake-up is pulled in so that onTick calls
    // refillDownload on time even when no socket activity occurs.
    TClock::time_point ownWake(TClock::time_point latest) const override {
        if (stage_ == TStage::Sending && resumeAt_ > TClock::now())
            return std::min(latest, resumeAt_);
        return latest;
    }
    const char* kind() const override { return "file"; }

  private:
    enum class TStage { Command, Receiving, Discarding, Sending, Idle };

    void startCommand(const std::string& commandText, std::string rest);
    void startDown(const std::string& path, std::string rest);
    void startRead(const std::string& path);
    void refillDownload();
    void finishUpload();
    void dropUpload();
    std::string tag(bool down) const {
        return "file " + peer() + (down ? " down " : " read ") + name_;
    }

    const TServerOptions& options_;
    TGatewayState& state_;
    TStage stage_ = TStage::Command;
    std::string commandText_;
    std::string name_;
    int fileFd_ = -1;
    std::string tempPath_, finalPath_;
    uint64_t fileBytes_ = 0; // received (down) or queued (read)
    uint64_t fileSize_ = 0;
    // Byte offsets where split pauses, close-mid stops and corrupt changes a byte; UINT64_MAX
    // marks an offset as not in use.
    uint64_t pauseAt_ = UINT64_MAX;
    uint64_t cutAt_ = UINT64_MAX;
    uint64_t corruptAt_ = UINT64_MAX;
    TClock::time_point resumeAt_{};
    bool endless_ = false;
    bool trickle_ = false;
};

void TFileService::TFileConn::onBytes(std::string bytes) {
    switch (stage_) {
    case TStage::Command: {
        // Text may arrive in pieces, so it accumulates until a "$" shows up; whatever follows the
        // "$" belongs to the upload.
        commandText_ += bytes;
        const size_t dollar = commandText_.find('$');
        if (dollar == std::string::npos) {
            if (commandText_.size() > kMaxFileCommand) {
                Log("file " + peer() + " command too long, closed");
                close(true);
            }
            return;
        }
        std::string rest = commandText_.substr(dollar + 1);
        const std::string text = commandText_.substr(0, dollar);
        // Cleared first so that a later command on the same connection starts empty. This happens
        // after a read of a missing file leaves the stage at Command.
        commandText_.clear();
        startCommand(text, std::move(rest));
        return;
    }
    case TStage::Receiving: {
        uint64_t take = bytes.size();
        bool cut = false;
        // Close-mid trims the chunk so it ends exactly at closeAfter. For example, with closeAfter
        // 100, 90 bytes stored and a 30-byte chunk, 10 bytes are written and the upload is then
        // dropped. Because the test is >=, a chunk landing exactly on closeAfter is cut too.
        if (options_.fail == TFailMode::CloseMid && fileBytes_ + take >= options_.closeAfter) {
            take = options_.closeAfter > fileBytes_ ? options_.closeAfter - fileBytes_ : 0;
            cut = true;
        }
        // The limit is checked against the trimmed amount, before any of the chunk is written.
        if (fileBytes_ + take > options_.maxUpload) {
            Log(tag(true) + ": too large, dropped");
            dropUpload();
            close(true);
            return;
        }
        size_t done = 0;
        // write may store less than asked or be interrupted, so the loop resumes where it stopped;
        // zero or an error other than EINTR drops the upload.
        while (done < take) {
            const ssize_t n = ::write(fileFd_, bytes.data() + done, take - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Log(tag(true) + ": write failed, dropped");
                dropUpload();
                close(true);
                return;
            }
            done += static_cast<size_t>(n);
        }
        fileBytes_ += take;
        if (cut) {
            Log(tag(true) + ": closed after " + std::to_string(fileBytes_) +
                " bytes, nothing stored [close-mid]");
            dropUpload();
            close(true);
        }
        return;
    }
    case TStage::Discarding:
        fileBytes_ += bytes.size();
        return;
    case TStage::Sending:
    case TStage::Idle:
        return; // nothing is expected from the peer now
    }
}

void TFileService::TFileConn::onPeerGone(bool orderly) {
    if (stage_ == TStage::Receiving) {
        // The command carries no length, so an orderly close is the only end-of-upload signal; a
        // reset means the upload is thrown away.
        if (orderly) {
            finishUpload();
        } else {
            Log(tag(true) + ": connection lost after " + std::to_string(fileBytes_) +
                " bytes, dropped");
            dropUpload();
        }
    } else if (stage_ == TStage::Discarding) {
        Log(tag(true) + ": " + std::to_string(fileBytes_) + " bytes discarded [silent]");
    } else if (stage_ == TStage::Command && !commandText_.empty()) {
        Log("file " + peer() + " closed before a full command");
    }
}

void TFileService::TFileConn::onTick(TClock::time_point now) {
    if (stage_ == TStage::Sending) refillDownload();
    // Every stage except Sending can time out, so a paused or trickling download is not closed for
    // the peer's silence.
    if (options_.idleMs > 0 && stage_ != TStage::Sending &&
        now - lastActivity() > std::chrono::milliseconds(options_.idleMs)) {
        Log("file " + peer() + " idle, closed");
        dropUpload();
        close(false);
    }
}

void TFileService::TFileConn::startCommand(const std::string& commandText, std::string rest) {
    // rfind from position 0 matches only at the start. The name is everything after the
    // five-character prefix, converted from GBK.
    const bool down = commandText.rfind("down ", 0) == 0;
    const bool read = commandText.rfind("read ", 0) == 0;
    name_ = GbkToUtf8(commandText.size() > 5 ? commandText.substr(5) : std::string());
    const std::string path = (down || read) && !name_.empty() ? state_.resolve(name_) : "";
    if (!down && !read) {
        Log("file " + peer() + " bad command " + BytesToHex(commandText.substr(0, 32)));
        close(true);
        return;
    }
    // An empty resolve result counts as refusal, and so does a name that resolves to the files
    // root itself.
    if (path.empty() || path == state_.root()) {
        Log(tag(down) + ": name refused");
        close(true);
        return;
    }
    // For a read, any bytes that followed "$" are ignored.
    if (down)
        startDown(path, std::move(rest));
    else
        startRead(path);
}

void TFileService::TFileConn::startDown(const std::string& path, std::string rest) {
    // Checked before any folder is made, so silent mode leaves nothing on disk.
    if (options_.fail == TFailMode::Silent) {
        stage_ = TStage::Discarding;
        Log(tag(true) + ": taking bytes, storing nothing [silent]");
        return;
    }
    if (!MakeParents(state_.root(), path) || DirectoryExists(path)) {
        Log(tag(true) + ": cannot store there");
        close(true);
        return;
    }
    finalPath_ = path;
    // Placing the temporary file beside the target keeps the rename within one folder.
    fileFd_ = CreateTempBeside(path, tempPath_);
    if (fileFd_ < 0) {
        tempPath_.clear();
        Log(tag(true) + ": cannot create file");
        close(true);
        return;
    }
    stage_ = TStage::Receiving;
    // The stage must be Receiving before the leftover bytes are passed on; otherwise onBytes would
    // take them as more command text.
    if (!rest.empty()) onBytes(std::move(rest));
}

void TFileService::TFileConn::startRead(const std::string& path) {
    // O_NOFOLLOW refuses a symlink as the last component, and S_ISREG refuses folders and devices;
    // every refusal is logged as missing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        Log(tag(false) + ": missing");
        if (options_.quickClose) closeWhenFlushed();
        return;
    }
    fileFd_ = fd;
    // The size is fixed here, and the split, cut and corrupt points are half of it: a 10-byte file
    // pauses, cuts or corrupts at offset 5.
    fileSize_ = static_cast<uint64_t>(st.st_size);
    stage_ = TStage::Sending;
    const TFailMode mode = options_.fail;
    switch (mode) {
    case TFailMode::None:
        break;
    case TFailMode::Silent:
        // Silent and garbage go straight to Idle, so refillDownload never queues any file data for
        // them.
        stage_ = TStage::Idle;
        break;
    case TFailMode::Split:
        pauseAt_ = fileSize_ / 2;
        break;
    case TFailMode::CloseMid:
        cutAt_ = fileSize_ / 2;
        break;
    case TFailMode::Garbage:
        stage_ = TStage::Idle;
        queue(GarbageBytes());
        closeWhenFlushed();
        break;
    case TFailMode::Slow:
        resumeAt_ = TClock::now() + std::chrono::milliseconds(options_.slowMs);
        break;
    case TFailMode::Corrupt:
        corruptAt_ = fileSize_ / 2;
        break;
    case TFailMode::Endless:
        endless_ = true;
        break;
    case TFailMode::Trickle:
        trickle_ = true;
        break;
    }
    Log(tag(false) + ": " + std::to_string(fileSize_) + " bytes" +
        (mode == TFailMode::None ? "" : std::string(" [") + FailModeName(mode) + "]"));
    refillDownload();
}

void TFileService::TFileConn::refillDownload() {
    if (stage_ != TStage::Sending || dead()) return;
    const auto now = TClock::now();
    if (now < resumeAt_) return;
    // Endless ignores the file and tops the queue up to at least 64 KiB of filler on every refill.
    if (endless_) {
        while (queued() < 65536)
            queue(std::string(16384, '\x55'));
        return;
    }
    const uint64_t limit = std::min(fileSize_, cutAt_);
    bool shrank = false;
    while (queued() < 65536 && fileBytes_ < limit) {
        // Trace for split on a 10-byte file: the first pass caps want at 5 and queues bytes 0..4.
        // The next pass meets the pause here, clears pauseAt_ so it fires only once, and waits
        // splitMs before the remaining 5 bytes.
        if (fileBytes_ == pauseAt_) {
            // split: the first half leaves now, the rest after a pause
            pauseAt_ = UINT64_MAX;
            resumeAt_ = now + std::chrono::milliseconds(options_.splitMs);
            return;
        }
        // Trickle reads one byte per pass; otherwise each pass reads up to 64 KiB, never past the
        // limit or the pause point.
        uint64_t want = std::min<uint64_t>(trickle_ ? 1 : 65536, limit - fileBytes_);
        if (pauseAt_ > fileBytes_) want = std::min(want, pauseAt_ - fileBytes_);
        char buf[65536];
        const ssize_t n = ::read(fileFd_, buf, want);
        // The file ended early or could not be read, so what was already queued is treated as the
        // whole file.
        if (n <= 0) {
            shrank = true; // what the file still held has been queued
            break;
        }
        std::string chunk(buf, static_cast<size_t>(n));
        // corrupt: one byte in the middle leaves changed, the length stays
        if (corruptAt_ >= fileBytes_ && corruptAt_ - fileBytes_ < chunk.size())
            chunk[corruptAt_ - fileBytes_] ^= 0x5A;
        queue(std::move(chunk));
        fileBytes_ += static_cast<uint64_t>(n);
        if (trickle_ && fileBytes_ < limit) {
            resumeAt_ = now + std::chrono::milliseconds(options_.trickleMs);
            return;
        }
    }
    if (fileBytes_ >= limit || shrank) {
        // Everything queued. Cut short: a reset once it has left. Whole: the connection
        // stays open, as on a real gateway, unless a quick close was asked for.
        const bool cut = cutAt_ < fileSize_;
        // cut holds only when close-mid set a limit below the size. A 1-byte file has cutAt_ 0, so
        // nothing is sent before the reset, while an empty file is never cut.
        if (cut || options_.quickClose) closeWhenFlushed(cut);
        stage_ = TStage::Idle;
    }
}

// Resets the descriptor and the path, so a second call does nothing.
void TFileService::TFileConn::dropUpload() {
    if (fileFd_ >= 0) ::close(fileFd_);
    fileFd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

void TFileService::TFileConn::finishUpload() {
    // The rename is skipped when close fails. In either failure case the temporary file is
    // removed.
    const bool ok =
        ::close(fileFd_) == 0 && std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0;
    fileFd_ = -1;
    if (!ok) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    Log(tag(true) + ": " + std::to_string(fileBytes_) + " bytes " +
        (ok ? "stored" : "could not be stored"));
    if (ok) {
        for (const auto& line : ArchiveLogLines(name_, finalPath_))
            Log(line);
        state_.fileStored(name_, finalPath_);
    }
}

TFileService::TFileService(const TServerOptions& options, TGatewayState& state, TConnPool& pool)
    : options_(options), state_(state), pool_(pool) {}

bool TFileService::open(std::string& error) {
    std::string e;
    listen_ = net::ListenTcp(options_.bind, static_cast<uint16_t>(options_.filePort), &e);
    if (!listen_.isOpen()) error = "file port: " + e;
    return listen_.isOpen();
}

void TFileService::watch(TPollRound& round) {
    // On each poll round the listener is registered again. When it is readable, the pool accepts
    // the socket and builds a TFileConn sharing this service's options and state, so a fail mode
    // changed at run time reaches later commands and chunks.
    round.watch(listen_.fd(), POLLIN, [this](short rev) {
        if (!(rev & POLLIN)) return;
        pool_.acceptOn(listen_.fd(), [this](net::TSocket s, const std::string& peer) {
            return std::make_unique<TFileConn>(options_, state_, std::move(s), peer);
        });
    });
}

} // namespace vesk::gw
