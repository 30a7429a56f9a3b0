/*
 * Implements the scene item and gateway dialogs. Open fills the fields from a tree node's data and
 * shows the dialog. Validate runs on confirm and uses the editor's itemExists or hostExists lookup
 * to refuse a number or address already in use.
 */
#include "editors/scene_dialogs.hpp"

#include "catalogue/sys_defines.hpp"
#include "common/log.hpp"
#include "common/tree_model.hpp"
#include "editors/scene_data.hpp"

namespace vesk {

bool TNumberItemDialog::Open(const std::string& ip, std::optional<int32_t> id,
                             const std::array<std::string, 4>* names) {
    // Forgotten on every opening, so a gateway opening never accepts an old number.
    openedFor_ = id;
    etIP = ip;
    if (id) {
        etScene = std::to_string(*id);
        if (names) etName = *names;
    }
    return ShowModal();
}

bool TNumberItemDialog::Validate() {
    etScene = Trim(etScene);
    // A number beyond 32 bits cannot be held as an item number either.
    if (!IsDigits(etScene) || DigitsValue(etScene) > INT32_MAX) {
        LogLine(texts_.notDigits);
        return false;
    }
    number_ = static_cast<int32_t>(DigitsValue(etScene));
    // The item's own number is not a clash, so confirming without changing it passes.
    if (openedFor_ && *openedFor_ == number_) return true;
    if (itemExists && itemExists(etIP, number_)) {
        LogLine(texts_.taken);
        return false;
    }
    return true;
}

bool TfmSceneName::EditScene(const TTreeNode* node) {
    if (!node || !node->Data()) return false;
    if (auto* s = node->DataAs<TSceneNodeData>()) {
        // A scene node takes its gateway ip from its parent's host data; without a parent, the ip
        // is empty.
        auto* host = node->Parent() ? node->Parent()->DataAs<THostData>() : nullptr;
        std::array<std::string, 4> names{s->name1, s->name2, s->name3, s->name4};
        return Open(host ? host->ip : std::string(), s->id, &names);
    }
    if (auto* h = node->DataAs<THostData>()) return Open(h->ip, std::nullopt, nullptr);
    return false;
}

void THostAddressDialog::FillModels(const TSysDefines& defs) {
    models.clear();
    for (const auto& d : defs.devices())
        models.push_back(d->model);
}

bool THostAddressDialog::Open(const std::string& ip, const char* emptyDefault) {
    hostIp_ = ip;
    FlatEdit1 = ip;
    if (FlatEdit1.empty() && emptyDefault) FlatEdit1 = emptyDefault;
    return ShowModal();
}

bool THostAddressDialog::Validate() {
    FlatEdit1 = Trim(FlatEdit1);
    if (!IsIPv4(FlatEdit1)) {
        if (*badAddress_) LogLine(badAddress_);
        return false;
    }
    FlatEdit1 = CanonicalIPv4(FlatEdit1);
    // The address is compared in canonical form, so re-entering the gateway's own address is not a
    // clash.
    if (FlatEdit1 != hostIp_ && hostExists && hostExists(FlatEdit1)) {
        LogLine("已存在主机IP操作失败");
        return false;
    }
    return true;
}

bool TSceneHostDialog::EditHost(const TTreeNode* node) {
    auto* h = node ? node->DataAs<THostData>() : nullptr;
    // With no host node the address is empty, and Open replaces it with this default.
    return Open(h ? h->ip : std::string(), "192.168.1.100");
}

} // namespace vesk
