#pragma once
// The Qt face of "检查工程".
#include <functional>

namespace vesk {
class TVeskApp;
}

namespace vesk::ui {

class TfmMain;

std::function<void()> CheckCommand(TfmMain& win, TVeskApp& app);

} // namespace vesk::ui
