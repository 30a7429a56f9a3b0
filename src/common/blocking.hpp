#pragma once
// A gateway exchange that a dialog needs before it can go on (the live operation dialog
// reads a port before it opens). The core calls it synchronously; the GUI installs a
// runner that does the work on a worker thread while the window keeps repainting.
#include <functional>

namespace vesk {

using TBlockingRunner = std::function<void(const std::function<void()>& work)>;

// Installs the runner (empty: run inline). Returns the previous one.
TBlockingRunner SetBlockingRunner(TBlockingRunner runner);
void RunBlocking(const std::function<void()>& work);

} // namespace vesk
