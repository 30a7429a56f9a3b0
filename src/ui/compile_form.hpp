#pragma once
// The Qt face of the compile dialog "编译主机".
#include <functional>

namespace vesk {
class TCompileDialog;
}

namespace vesk::ui {

class TfmMain;

void BindCompileForm(TfmMain& win, TCompileDialog& dialog);
// Points a transfer's progress and gauge callbacks at the main window's GGProcess.
void BindGauge(TfmMain& win, std::function<void(int)>& onProgress,
               std::function<void(bool)>& onGauge);

} // namespace vesk::ui
