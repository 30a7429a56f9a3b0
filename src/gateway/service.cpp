/*
 * Services register descriptors and callbacks through watch; wait sleeps in poll() until one wakes
 * or the wake time passes; dispatch then runs the callbacks.
 */
#include "gateway/service.hpp"

#include <algorithm>
#include <cstdio>

namespace vesk::gw {

void Log(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

size_t TPollRound::watch(int fd, short events, std::function<void(short)> ready) {
    fds_.push_back({fd, events, 0});
    watches_.push_back({std::move(ready)});
    return fds_.size() - 1;
}

bool TPollRound::wait() {
    const auto waitMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(wake_ - TClock::now()).count();
    // The remaining time is truncated to milliseconds and one is added, so 2.7 ms left waits 3 ms
    // and a past wake_ waits 1 ms.
    return ::poll(fds_.data(), fds_.size(), static_cast<int>(std::max<long long>(0, waitMs) + 1)) >=
           0;
}

void TPollRound::dispatch() {
    for (size_t i = 0; i < fds_.size(); ++i)
        if (fds_[i].revents != 0 && watches_[i].ready) watches_[i].ready(fds_[i].revents);
}

} // namespace vesk::gw
