#pragma once
// Qt faces of the project dialogs ("新建工程", "打开工程", the save dialog) and of the
// gateway dialog "网关编辑". The core dialog classes hold the state and the rules;
// these only mirror them in widgets.
class QWidget;

namespace vesk {
class TProjectActions;
class TfmDevName;
} // namespace vesk

namespace vesk::ui {

void BindProjectForms(QWidget* owner, TProjectActions& actions);
void BindDevNameForm(QWidget* owner, TfmDevName& dialog);

} // namespace vesk::ui
