#pragma once
// What the online tools share: a gateway exchange split into the part that waits on the
// network (work, run off the GUI thread) and the part that shows its result (done, run
// on the GUI thread afterwards), and the hooks that fill their host lists.
#include "common/strings.hpp"

#include <functional>

namespace vesk {

struct TToolJob {
    std::function<void()> work;
    std::function<void()> done;
    explicit operator bool() const { return static_cast<bool>(work) || static_cast<bool>(done); }
};

// Runs both parts on the calling thread (CLI and tests).
inline void RunInline(const TToolJob& job) {
    if (job.work) job.work();
    if (job.done) job.done();
}

// Fills a list with host addresses: the gateways answering on the network, or the
// gateways of the project's device tree.
using THostListFn = std::function<void(TStrings& list)>;

} // namespace vesk
