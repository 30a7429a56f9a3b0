#pragma once
// The timer category: gateways with their numbered timers, the action grid with time
// specifications, the "timer" section, the compile into t<n>.json and the direct
// commands "载入", "开启", "关闭", "删除".
#include "editors/item_editor.hpp"

#include <cstdint>
#include <string>

namespace vesk {

extern template class TItemEditor<TTimerKind>;

class TAppTimer : public TItemEditor<TTimerKind> {
  public:
    explicit TAppTimer(TWorkspace& ws) : TItemEditor(ws) {}

    TTimerNodeData* CurrentTimer() const { return CurrentItem(); }
    // Timer 0 takes only the object "定时" and fires every hour and minute.
    bool CurrentIsTimerZero() const {
        TTimerNodeData* t = CurrentTimer();
        return t && t->id == 0;
    }
    TfmNewTimerContext& TimerDialog() { return ItemDialog(); }

    TTreeNode* FindTimer(const std::string& ip, int64_t number) const {
        return FindItem(ip, number);
    }
    std::string TimerNameOf(const std::string& ip, int64_t number) const {
        return ItemNameOf(ip, number);
    }
    TTreeNode* CreateTimer(const std::string& ip, int32_t number, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4) {
        return CreateItem(ip, number, name1, name2, name3, name4);
    }
    TTreeNode* ChangeTimer(const std::string& ip, int32_t oldNumber, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4, int32_t newNumber) {
        return ChangeItem(ip, oldNumber, name1, name2, name3, name4, newNumber);
    }

    // Buttons: 2 "载入", 3 "开启" (1), 4 "关闭" (0), 5 "删除" (5).
    TCheckedJob PrepareTimerFile() { return PrepareItemFile(); }
    TCheckedJob PrepareTimerCommand(uint8_t state) { return PrepareItemCommand(state); }
    bool SendTimerFile() {
        auto job = PrepareTimerFile();
        return job && job();
    }
    bool SendTimerCommand(uint8_t state) {
        auto job = PrepareTimerCommand(state);
        return job && job();
    }

    // The three label forms: after CreateTimer, after ChangeTimer, after LoadSection.
    static std::string TimerLabel(const TTimerNodeData& timer, TLabelForm form) {
        return ItemLabel(timer, form);
    }
};

} // namespace vesk
