#pragma once
// Connects the main window's cell dialogs (address, operation, time, the live port
// dialog and the device editor's PortTypeName) to the core dialog models, so the GUI
// only has to show those models.
namespace vesk {

struct TCellDialogs;
struct TWorkspace;
class TfmAddressID;
class TOptionForm;
class TTimeDialog;

// The dialogs must outlive d. The live operation runs its exchanges synchronously.
void BindCellDialogs(TCellDialogs& d, const TWorkspace& ws, TfmAddressID& address,
                     TOptionForm& operation, TTimeDialog& time);

} // namespace vesk
