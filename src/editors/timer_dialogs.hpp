#pragma once
// The timer tree's dialogs: TfmNewTimerContext ("定时编辑"), TfmNewTimerHost ("网关") and
// the time dialog TTimeDialog ("时间设置") with ParseTime and ComposeTime.
#include "editors/scene_dialogs.hpp"

#include <array>
#include <string>
#include <vector>

namespace vesk {

class TfmNewTimerContext : public TNumberItemDialog {
  public:
    TfmNewTimerContext()
        : TNumberItemDialog(
              {"定时编辑", "定时   ", "定时号必须为10进制数字!", "已存在定时ID操作失败!"}) {}
    bool EditTimer(const TTreeNode* node);
};

class TfmNewTimerHost : public THostAddressDialog {
  public:
    static constexpr const char* kCaption = "网关";
    TfmNewTimerHost() : THostAddressDialog(kCaption, "IP格式错误操作失败!") {}
    // Puts the gateway's address into FlatEdit1, without any default.
    bool EditHost(const TTreeNode* node);
};

class TTimeDialog : public TDialog {
  public:
    static constexpr const char* kCaption = "时间设置";
    enum TList { cbYear = 0, cbMon, cbDate, cbWeek, cbHour, cbMin };
    static constexpr int kLists = 6;

    TTimeDialog();

    // Label above each list.
    static std::string Label(int list);
    const std::vector<std::string>& Items(int list) const {
        return items_[static_cast<size_t>(list)];
    }
    int Index(int list) const { return index_[static_cast<size_t>(list)]; }
    // A choice of the user; out-of-range indexes are ignored.
    void SetIndex(int list, int index);
    bool Enabled(int list) const { return enabled_[static_cast<size_t>(list)]; }

    // Fills the lists from text and shows the dialog; on OK the caller takes ComposeTime.
    bool EditTime(const std::string& text, bool hourless);
    void ParseTime(const std::string& text, bool hourless);
    std::string ComposeTime() const;

  private:
    std::array<std::vector<std::string>, kLists> items_;
    std::array<int, kLists> index_{};
    std::array<bool, kLists> enabled_{true, true, true, true, true, true};
};

} // namespace vesk
