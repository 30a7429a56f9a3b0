#pragma once
// Writes undo snapshots in the order they were taken, and works out each one's content
// key, on a thread of its own: an edit on a large project waits for neither.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk {

struct TSnapshotContent;

class TSnapshotWriter {
  public:
    // Writes content to path (not flushed to the disk); false with error on failure.
    using TWrite = std::function<bool(const std::string& path, const TSnapshotContent& content,
                                      std::string& error)>;
    using TKey = std::function<uint64_t(const TSnapshotContent&)>;
    TSnapshotWriter(TWrite write, TKey key);
    ~TSnapshotWriter();
    TSnapshotWriter(const TSnapshotWriter&) = delete;
    TSnapshotWriter& operator=(const TSnapshotWriter&) = delete;

    struct TResult {
        uint64_t ticket = 0;
        uint64_t key = 0;
        bool written = true; // false: the write failed, error says why
        std::string path;
        std::string error;
    };
    // Told from the writing thread after each job, with its result.
    std::function<void(const TResult&)> onDone;

    // Queues content: its key is worked out, and it is written to path unless path is
    // empty. With more than one job waiting, waits first, so memory stays bounded when
    // edits come faster than the disk.
    uint64_t Add(std::string path, std::shared_ptr<const TSnapshotContent> content);
    // Returns once every job queued is done.
    void Wait();
    // Results not taken yet, oldest first.
    std::vector<TResult> TakeResults();

  private:
    struct TJob {
        uint64_t ticket;
        std::string path;
        std::shared_ptr<const TSnapshotContent> content;
    };
    void Run();

    TWrite write_;
    TKey key_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TJob> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    uint64_t nextTicket_ = 0;
    std::vector<TResult> results_;
    std::thread thread_;
};

} // namespace vesk
