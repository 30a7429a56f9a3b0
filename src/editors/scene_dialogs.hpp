#pragma once
// The item and gateway dialogs of the scene and timer trees: TfmSceneName ("场景编辑"),
// TSceneHostDialog ("网关"); the timer ones derive from the same bases (timer_dialogs.hpp).
// The dialog holds its fields; the GUI copies typed text into them and calls the
// validation of "确认", closing with OK only when it passes.
#include "catalogue/sys_defines.hpp"
#include "common/dialog.hpp"
#include "common/strings.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vesk {

class TTreeNode;
class TSysDefines;

// A numbered item (scene or timer) of one gateway: number and four name parts.
class TNumberItemDialog : public TDialog {
  public:
    struct TTexts {
        const char* caption;
        const char* numberLabel;
        const char* notDigits; // number not decimal digits
        const char* taken;     // number held by another item
    };
    explicit TNumberItemDialog(TTexts texts) : texts_(texts) {}

    std::string etIP; // always disabled
    std::string etScene;
    std::array<std::string, 4> etName;
    // Whether an item with this number exists on that gateway (the editor's lookup).
    std::function<bool(const std::string& ip, int32_t number)> itemExists;

    const TTexts& Texts() const { return texts_; }
    static std::string IpLabel() { return "网关   "; }
    static std::string NameLabel(int k) { return "名称" + std::to_string(k + 1) + "   "; }
    // The number of the item the dialog was opened for; none when opened for a gateway.
    std::optional<int32_t> OpenedFor() const { return openedFor_; }
    // The number as entered, after a successful Validate.
    int32_t Number() const { return number_; }

    // "确认": true closes with OK; otherwise the reason is logged and it stays open.
    bool Validate();

  protected:
    // Item: fills every field. Gateway (id none): only etIP; the rest keeps its text.
    bool Open(const std::string& ip, std::optional<int32_t> id,
              const std::array<std::string, 4>* names);

  private:
    TTexts texts_;
    std::optional<int32_t> openedFor_;
    int32_t number_ = 0;
};

class TfmSceneName : public TNumberItemDialog {
  public:
    TfmSceneName()
        : TNumberItemDialog(
              {"场景编辑", "场景   ", "场景号必须为10进制数字!", "已存在场景ID操作失败!"}) {}
    // A node that is none or carries no data: not shown, false.
    bool EditScene(const TTreeNode* node);
};

// The gateway address dialog of the scene and timer trees.
class THostAddressDialog : public TDialog {
  public:
    // The model list (every catalogue model key), preset to "HX300R" and disabled.
    void FillModels(const TSysDefines& defs);
    std::string FlatEdit1;
    TStrings models;
    std::string model = kHostModel;
    static std::string AddressLabel() { return "网关   "; }
    static std::string ModelLabel() { return "型号    "; }
    std::function<bool(const std::string& ip)> hostExists;

    // "确认": the trimmed address must be IPv4 and not held by another gateway. It is
    // kept in its plain dotted form.
    bool Validate();

  protected:
    THostAddressDialog(const char* caption, const char* badAddress)
        : caption_(caption), badAddress_(badAddress) {}
    bool Open(const std::string& ip, const char* emptyDefault);
    const char* caption_;

  private:
    const char* badAddress_; // empty: no message
    std::string hostIp_;
};

class TSceneHostDialog : public THostAddressDialog {
  public:
    static constexpr const char* kCaption = "网关";
    TSceneHostDialog() : THostAddressDialog(kCaption, "") {}
    bool EditHost(const TTreeNode* node);
};

} // namespace vesk
