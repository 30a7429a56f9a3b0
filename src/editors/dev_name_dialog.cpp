/*
 * Dialog state for a new or edited gateway or device. OpenForNew and OpenForEdit fill the model
 * list, set labels, visibility and values for gateway or device mode, run ShowModal and then
 * Validate. Validate needs a chosen model. For devices it rejects an ID already used on the same
 * gateway; for gateways it requires IPv4, stores the canonical form and, when editing, rejects an
 * address another node holds. Lookups go through the findHost and findDevice callbacks and are
 * skipped when those are unset.
 */
#include "editors/dev_name_dialog.hpp"

#include "common/log.hpp"
#include "common/tree_model.hpp"
#include "editors/dev_node_data.hpp"

namespace vesk {

TfmDevName::TfmDevName(const TSysDefines& defs) : defs_(defs) {
    FillModels();
}

// 256 entries, "0" to "255", so an entry's index equals the device ID.
TStrings TfmDevName::DevIdItems() {
    TStrings items;
    for (int i = 0; i <= 255; ++i)
        items.push_back(std::to_string(i));
    return items;
}

// Gives an empty string when no valid model is chosen.
std::string TfmDevName::EtDispSerialText() const {
    if (etDispSerialIndex < 0 || etDispSerialIndex >= static_cast<int>(etDispSerialItems.size()))
        return {};
    return etDispSerialItems[static_cast<size_t>(etDispSerialIndex)];
}

// Leaves the index at -1 when no entry matches the text.
void TfmDevName::SelectModelText(const std::string& text) {
    etDispSerialIndex = -1;
    for (size_t i = 0; i < etDispSerialItems.size(); ++i)
        if (etDispSerialItems[i] == text) {
            etDispSerialIndex = static_cast<int>(i);
            return;
        }
}

void TfmDevName::FillModels() {
    // The catalogue may load after the dialog is made; keep the chosen text.
    std::string chosen = EtDispSerialText();
    etDispSerialItems.clear();
    for (const auto& d : defs_.devices())
        etDispSerialItems.push_back(d->display);
    if (!chosen.empty()) SelectModelText(chosen);
}

void TfmDevName::SelectHostModel() {
    SelectModelText(kHostModel);
    // Catalogues may show the gateway model under another display name.
    if (etDispSerialIndex < 0)
        if (const TDevice* d = defs_.FindDevice(kHostModel)) SelectModelText(d->display);
}

// A given node means device mode under that node's gateway, or the node itself when it is a root.
// Null means gateway mode, which fixes the host model and fills a default address only when none
// is set. editNode null marks a new entry.
bool TfmDevName::OpenForNew(TTreeNode* node) {
    FillModels();
    if (node) {
        etDispSerialEnabled = true;
        const TTreeNode* host = node->Parent() ? node->Parent() : node;
        auto* h = host->DataAs<THostData>();
        hostAddress = h ? h->ip : std::string();
        label4 = "网关:  " + hostAddress + "   ";
        label4Visible = true;
        label1 = "设备  ";
        cbDevIdVisible = true;
        gatewayAddressVisible = false;
    } else {
        etDispSerialEnabled = false;
        SelectHostModel();
        label4Visible = false;
        label1 = "网关  ";
        cbDevIdVisible = false;
        gatewayAddressVisible = true;
        if (gatewayAddress.empty()) gatewayAddress = "192.168.1.100";
    }
    editNode = nullptr;
    // The GUI validates on "确认"; checking again keeps a caller that skipped it honest.
    return ShowModal() && Validate();
}

bool TfmDevName::OpenForEdit(TTreeNode* node) {
    if (!node) return false;
    FillModels();
    // Root nodes are gateways and child nodes are devices. The stored model is selected over the
    // host model when it is known.
    if (!node->Parent()) {
        auto* h = node->DataAs<TDevHostNodeData>();
        if (!h) return false;
        etDispSerialEnabled = false;
        SelectHostModel();
        if (h->dev) SelectModelText(h->dev->display);
        label4Visible = false;
        label1 = "网关  ";
        cbDevIdVisible = false;
        gatewayAddressVisible = true;
        gatewayAddress = h->ip;
        mMemo = h->infor;
    } else {
        auto* d = node->DataAs<TDevNodeData>();
        auto* h = node->Parent()->DataAs<THostData>();
        if (!d || !h) return false;
        etDispSerialEnabled = true;
        hostAddress = h->ip;
        // The ID list index equals the device ID, so the ID is used as the index.
        cbDevIdIndex = d->info.id;
        mMemo = d->info.notes;
        if (d->info.dev) SelectModelText(d->info.dev->display);
        label4 = "网关:  " + hostAddress + "   ";
        label4Visible = true;
        label1 = "设备  ";
        cbDevIdVisible = true;
        gatewayAddressVisible = false;
    }
    editNode = node;
    return ShowModal() && Validate();
}

bool TfmDevName::Validate() {
    error.clear();
    // Logs both lines, keeps the reason in error and returns false.
    auto refuse = [this](const char* line, const std::string& why) {
        LogLine(line);
        LogLine(why);
        error = why;
        return false;
    };
    if (etDispSerialIndex < 0 || etDispSerialIndex >= static_cast<int>(etDispSerialItems.size()))
        return refuse("参数输入有误请重新输入！", "请选择型号");
    gatewayAddress = Trim(gatewayAddress);
    if (DeviceMode()) {
        // Editing a device without changing its ID passes without a lookup.
        if (editNode) {
            auto* d = editNode->DataAs<TDevNodeData>();
            if (d && d->info.id == cbDevIdIndex) return true;
        }
        // A new device with a taken ID would be dropped without a word.
        const TTreeNode* host = editNode   ? editNode->Parent()
                                : findHost ? findHost(hostAddress)
                                           : nullptr;
        TTreeNode* other = findDevice && host ? findDevice(host, cbDevIdIndex) : nullptr;
        if (other && other != editNode)
            return refuse("参数输入ID存在请重新输入！", "网关" + hostAddress + "上已有设备ID " +
                                                            std::to_string(cbDevIdIndex) + "（" +
                                                            other->Caption() + "），请选择其他ID");
        return true;
    }
    if (!IsIPv4(gatewayAddress))
        return refuse("参数输入有误请重新输入！", "网关地址 \"" + gatewayAddress +
                                                      "\" 不是有效的IPv4地址（例如 192.168.1.20）");
    // " 10.0.0.1" or "1..2.3.4" must not become a gateway's identity.
    gatewayAddress = CanonicalIPv4(gatewayAddress);
    if (!editNode) return true;
    // Editing a gateway to an address held by another root is refused; keeping its own address
    // passes.
    TTreeNode* existing = findHost ? findHost(gatewayAddress) : nullptr;
    if (existing && existing != editNode)
        return refuse("参数输入IP存在请重新输入！",
                      "已有网关 " + gatewayAddress + "，请输入其他地址");
    return true;
}

} // namespace vesk
