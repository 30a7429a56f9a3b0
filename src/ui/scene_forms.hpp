#pragma once
// Qt faces of the scene and timer dialogs, the address dialog and the device operation
// dialog. The core dialog classes hold the state and rules; these mirror them.
class QWidget;

namespace vesk {
class TfmAddressID;
class TOptionForm;
class TfmSceneName;
class TSceneHostDialog;
class TfmNewTimerContext;
class TfmNewTimerHost;
class TTimeDialog;
class TNumberItemDialog;
class THostAddressDialog;
} // namespace vesk

namespace vesk::ui {

void BindAddressForm(QWidget* owner, TfmAddressID& dialog);
void BindOptionForm(QWidget* owner, TOptionForm& dialog);
void BindNumberItemForm(QWidget* owner, TNumberItemDialog& dialog, const char* objectName);
void BindHostAddressForm(QWidget* owner, THostAddressDialog& dialog, const char* objectName,
                         const char* caption);
void BindTimeForm(QWidget* owner, TTimeDialog& dialog);

} // namespace vesk::ui
