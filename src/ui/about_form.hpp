#pragma once
// "关于": the program's version and the libraries it is built on, with their licences.
class QWidget;

namespace vesk::ui {

void ShowAbout(QWidget* owner);

} // namespace vesk::ui
