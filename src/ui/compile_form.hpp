#pragma once
// The Qt face of the compile dialog "编译主机".
namespace vesk {
class TForm2;
}

namespace vesk::ui {

class TfmMain;

void BindCompileForm(TfmMain& win, TForm2& dialog);

} // namespace vesk::ui
