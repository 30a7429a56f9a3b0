/*
 * Fills each slot of a TCellDialogs with a lambda that drives one dialog model by reference. Each
 * lambda turns the model's outcome into the optional cell text the controller expects. A declined
 * edit becomes nullopt, and an accepted one becomes the model's composed result.
 */
#include "shell/cell_dialog_binding.hpp"

#include "editors/address_dialog.hpp"
#include "editors/app_device_name.hpp"
#include "editors/option_form.hpp"
#include "editors/timer_dialogs.hpp"
#include "shell/main_controller.hpp"

namespace vesk {

void BindCellDialogs(TCellDialogs& d, const TWorkspace& ws, TfmAddressID& address,
                     TOptionForm& operation, TTimeDialog& time) {
    d.address = [&address](const TType* type,
                           const std::string& text) -> std::optional<std::string> {
        if (!address.EditAddress(type, text)) return std::nullopt;
        return address.AddressResult();
    };
    d.operation = [&operation](const TType* type,
                               const std::string& text) -> std::optional<std::string> {
        if (operation.EditOperation(type, text, "") != TOptionForm::kOk) return std::nullopt;
        return operation.OperationText();
    };
    d.time = [&time](const std::string& text, bool timerZero) -> std::optional<std::string> {
        if (!time.EditTime(text, timerZero)) return std::nullopt;
        return time.ComposeTime();
    };
    // Sets the device and port fields before EditOperation and passes the gateway ip with an empty
    // text. The result is dropped because nothing is written back to a cell.
    d.liveOperation = [&operation](const std::string& ip, int device, int port, const TType* type) {
        operation.deviceId = device;
        operation.portNo = port;
        operation.EditOperation(type, "", ip);
    };
    // Looks up the device editor on every call, so an empty string comes back while that editor is
    // missing or is not a TAppDeviceName.
    d.portTypeName = [&ws](const std::string& ip, int device, int position) {
        auto* dev = dynamic_cast<const TAppDeviceName*>(ws.Editor(catDevices));
        return dev ? dev->PortTypeName(ip, device, position) : std::string();
    };
}

} // namespace vesk
