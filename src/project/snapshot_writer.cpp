/*
 * Runs one worker thread, started by the first Add, which takes jobs in ticket order, works out
 * each key and writes each file outside the lock, then records a TResult. mutex_ guards the queue,
 * busy_, stopping_, the ticket counter and the results. Every change is notified on changed_, and
 * each waiter rechecks its own predicate. The destructor sets stopping_ and joins; the thread
 * drains the queue first.
 */
#include "project/snapshot_writer.hpp"

#include <utility>

namespace vesk {

namespace {
// Add waits until at most one job is queued, so two can wait while a third is being written.
constexpr size_t kMaxWaiting = 1;
}

TSnapshotWriter::TSnapshotWriter(TWrite write, TKey key)
    : write_(std::move(write)), key_(std::move(key)) {}

TSnapshotWriter::~TSnapshotWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t TSnapshotWriter::Add(std::string path, std::shared_ptr<const TSnapshotContent> content) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.wait(lock, [this] { return queue_.size() <= kMaxWaiting; });
    // Tickets start at 1, never matching a default TResult's 0.
    const uint64_t ticket = ++nextTicket_;
    queue_.push_back({ticket, std::move(path), std::move(content)});
    changed_.notify_all();
    return ticket;
}

void TSnapshotWriter::Wait() {
    std::unique_lock lock(mutex_);
    // busy_ covers a job that has been popped but is still being written.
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
        // written starts true, so an empty path yields only the key as a success.
        TResult result{job.ticket, key_(*job.content), true, job.path, {}};
        if (!job.path.empty()) result.written = write_(job.path, *job.content, result.error);
        // Dropped before relocking, so the snapshot can be freed once the caller has let go of it
        // too.
        job.content.reset();
        lock.lock();
        // Taken before it is told, so whoever is told finds it.
        results_.push_back(result);
        busy_ = false;
        changed_.notify_all();
        if (onDone) {
            // Told without the lock, so onDone may call TakeResults without deadlocking on mutex_.
            lock.unlock();
            onDone(result);
            lock.lock();
        }
    }
}

} // namespace vesk
