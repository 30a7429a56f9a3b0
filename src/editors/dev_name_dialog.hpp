#pragma once
// The gateway dialog "网关编辑": adds or changes a gateway (address, notes) or a device
// (ID, model, notes). The GUI mirrors these fields in its controls.
#include "catalogue/sys_defines.hpp"
#include "common/dialog.hpp"
#include "common/strings.hpp"

#include <functional>
#include <string>

namespace vesk {

class TTreeNode;

// The model every gateway the device editor creates gets.

class TfmDevName : public TDialog {
  public:
    static constexpr const char* kCaption = "网关编辑";

    explicit TfmDevName(const TSysDefines& defs);

    // What the device tree holds, asked while checking the input: the gateway node of
    // an address, the device node of an ID under a gateway node.
    std::function<TTreeNode*(const std::string& ip)> findHost;
    std::function<TTreeNode*(const TTreeNode* host, int id)> findDevice;

    // Label4: "网关:  " + gateway address + "   " for a device; hidden for a gateway.
    std::string label4;
    bool label4Visible = false;
    // Label1: "网关  " or "设备  ".
    std::string label1 = "网关  ";
    // Gateway address (gateway mode only).
    std::string gatewayAddress;
    bool gatewayAddressVisible = true;
    // Device ID; the item index is the ID (device mode only).
    int cbDevIdIndex = 0;
    bool cbDevIdVisible = false;
    // Model list: the display names of the catalogue's models in catalogue order.
    TStrings etDispSerialItems;
    int etDispSerialIndex = -1;
    bool etDispSerialEnabled = true;
    std::string mMemo;

    // The gateway a device belongs to (device mode).
    std::string hostAddress;
    // The node being changed; none while adding.
    TTreeNode* editNode = nullptr;
    // Why the last "确认" was refused, for the dialog to show beside the fields; empty
    // when it was accepted.
    std::string error;

    static TStrings DevIdItems(); // "0" .. "255"
    std::string EtDispSerialText() const;
    // Selects the item with that text; index -1 when there is none.
    void SelectModelText(const std::string& text);
    bool DeviceMode() const { return cbDevIdVisible; }

    // Prepares the dialog for a new device under node's gateway (node given) or a new
    // gateway (none) and shows it; true for OK with accepted input.
    bool OpenForNew(TTreeNode* node);
    // Prepares the dialog for changing node's gateway or device and shows it.
    bool OpenForEdit(TTreeNode* node);
    // "确认": checks the input, logs why it is refused (with a line naming what is in the
    // way) and keeps it in error. The gateway address becomes its plain dotted form.
    bool Validate();

  private:
    void FillModels();
    void SelectHostModel();

    const TSysDefines& defs_;
};

} // namespace vesk
