#include "project/snapshot_writer.hpp"

#include "common/paths.hpp"

#include <pugixml.hpp>
#include <utility>

namespace vesk {

namespace {
constexpr size_t kMaxWaiting = 1;
}

TSnapshotWriter::TSnapshotWriter(TSerialise serialise, TKey key)
    : serialise_(std::move(serialise)), key_(std::move(key)) {}

TSnapshotWriter::~TSnapshotWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t TSnapshotWriter::Add(std::string path, std::unique_ptr<pugi::xml_document> doc) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.wait(lock, [this] { return queue_.size() <= kMaxWaiting; });
    const uint64_t ticket = ++nextTicket_;
    queue_.push_back({ticket, std::move(path), std::move(doc)});
    changed_.notify_all();
    return ticket;
}

void TSnapshotWriter::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::vector<TSnapshotWriter::TResult> TSnapshotWriter::TakeResults() {
    std::lock_guard lock(mutex_);
    return std::exchange(results_, {});
}

void TSnapshotWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping still does what was queued, so the ring on disk is what was taken.
        if (queue_.empty()) return;
        TJob job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        changed_.notify_all();
        lock.unlock();
        TResult result{job.ticket, key_(*job.doc), true, job.path, {}};
        // Not flushed: a snapshot need not survive a crash (a damaged one is refused by
        // Undo), and every edit would otherwise wait for the disk.
        if (!job.path.empty())
            result.written = WriteFileAtomic(job.path, serialise_(*job.doc), &result.error, false);
        job.doc.reset();
        lock.lock();
        // Taken before it is told, so whoever is told finds it.
        results_.push_back(result);
        busy_ = false;
        changed_.notify_all();
        if (onDone) {
            lock.unlock();
            onDone(result);
            lock.lock();
        }
    }
}

} // namespace vesk
