/*
 * Keeps one process-wide runner under a mutex; RunBlocking hands work to it, or runs the work
 * inline when none is set.
 */
#include "common/blocking.hpp"

#include <mutex>
#include <utility>

namespace vesk {

namespace {
std::mutex g_mutex;
TBlockingRunner g_runner;
} // namespace

TBlockingRunner SetBlockingRunner(TBlockingRunner runner) {
    std::lock_guard lock(g_mutex);
    std::swap(runner, g_runner);
    return runner;
}

void RunBlocking(const std::function<void()>& work) {
    TBlockingRunner runner;
    {
        std::lock_guard lock(g_mutex);
        // The runner is called after unlocking, so a runner or work that swaps runners does not
        // deadlock on g_mutex.
        runner = g_runner;
    }
    if (runner)
        runner(work);
    else
        work();
}

} // namespace vesk
