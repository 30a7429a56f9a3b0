/*
 * Opens the timer tree's edit dialogs from a tree node, and turns a timer's time text into the six
 * list selections of the time dialog and back. ParseTime splits the text at spaces into year,
 * month, day, weekday, hour and minute fields and sets each list's index from them. ComposeTime
 * joins the selected items with single spaces, so a composed text parses back to the same indexes.
 * In every number list, index 0 is the "every" item.
 */
#include "editors/timer_dialogs.hpp"

#include "common/strings.hpp"
#include "common/tree_model.hpp"
#include "editors/timer_data.hpp"

namespace vesk {

// A timer node opens with its id, its four names and its parent's address, or an empty address
// when the parent is not a host. A host node opens with no id, for a new timer.
bool TfmNewTimerContext::EditTimer(const TTreeNode* node) {
    if (!node || !node->Data()) return false;
    if (auto* t = node->DataAs<TTimerNodeData>()) {
        auto* host = node->Parent() ? node->Parent()->DataAs<THostData>() : nullptr;
        std::array<std::string, 4> names{t->name1, t->name2, t->name3, t->name4};
        return Open(host ? host->ip : std::string(), t->id, &names);
    }
    if (auto* h = node->DataAs<THostData>()) return Open(h->ip, std::nullopt, nullptr);
    return false;
}

bool TfmNewTimerHost::EditHost(const TTreeNode* node) {
    auto* h = node ? node->DataAs<THostData>() : nullptr;
    return Open(h ? h->ip : std::string(), nullptr);
}

namespace {
const char* const kWeekItems[] = {"每周", "周一", "周二", "周三", "周四", "周五", "周六", "周日"};

// Index of the item for a number whose first item is "every value"; the number's item
// sits at value + offset. Anything else, or a value outside the list, selects "every".
int NumberIndex(const std::string& part, int offset, size_t count) {
    // Hours use offset 1, so "7" gives 8, which is the item "7" because item 1 is "0". "24" gives
    // 25, which is past the 25 items, so it selects 0.
    if (part == "每" || !IsDigits(part)) return 0;
    long long i = DigitsValue(part) + offset;
    return i >= 1 && i < static_cast<long long>(count) ? static_cast<int>(i) : 0;
}
} // namespace

TTimeDialog::TTimeDialog() {
    auto fill = [&](TList l, const char* every, int from, int to) {
        auto& v = items_[l];
        v.push_back(every);
        for (int i = from; i <= to; ++i)
            v.push_back(std::to_string(i));
    };
    fill(cbYear, "每年", 2014, 2113);
    fill(cbMon, "每月", 1, 12);
    fill(cbDate, "每日", 1, 31);
    for (const char* w : kWeekItems)
        items_[cbWeek].push_back(w);
    fill(cbHour, "每时", 0, 23);
    fill(cbMin, "每分", 0, 59);
}

std::string TTimeDialog::Label(int list) {
    static const char* const labels[] = {"         年", "     月", "     日",
                                         "     周",     "    时",  "    分"};
    return list >= 0 && list < kLists ? labels[list] : "";
}

void TTimeDialog::SetIndex(int list, int index) {
    if (list < 0 || list >= kLists) return;
    if (index < 0 || index >= static_cast<int>(items_[static_cast<size_t>(list)].size())) return;
    index_[static_cast<size_t>(list)] = index;
}

bool TTimeDialog::EditTime(const std::string& text, bool hourless) {
    ParseTime(text, hourless);
    return ShowModal();
}

void TTimeDialog::ParseTime(const std::string& text, bool hourless) {
    // The hour lock follows every opening, so timer 0's lock never sticks to another.
    enabled_[cbHour] = enabled_[cbMin] = !hourless;
    // Without hours, both lists show their "every" item, and the parse below leaves them alone.
    if (hourless) index_[cbHour] = index_[cbMin] = 0;
    std::string t = Trim(text);
    // Empty text keeps the other lists' indexes from the last opening.
    if (t.empty()) return;
    std::string f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = FieldAt(i, t, " ");
    // For the year 2015, 2015 - 2013 = 2, which is the item "2015" because item 1 is 2014.
    // ComposeTime adds the 2013 back.
    index_[cbYear] = NumberIndex(FieldAt(0, f[0], "年"), -2013, items_[cbYear].size());
    index_[cbMon] = NumberIndex(FieldAt(0, f[1], "月"), 0, items_[cbMon].size());
    index_[cbDate] = NumberIndex(FieldAt(0, f[2], "日"), 0, items_[cbDate].size());
    // The weekday is matched against the whole field. Unknown text leaves the "every week" item
    // selected.
    index_[cbWeek] = 0;
    for (size_t i = 0; i < items_[cbWeek].size(); ++i)
        if (items_[cbWeek][i] == f[3]) index_[cbWeek] = static_cast<int>(i);
    if (!hourless) {
        index_[cbHour] = NumberIndex(FieldAt(0, f[4], "时"), 1, items_[cbHour].size());
        index_[cbMin] = NumberIndex(FieldAt(0, f[5], "分"), 1, items_[cbMin].size());
    }
}

std::string TTimeDialog::ComposeTime() const {
    auto part = [&](TList l, const char* every, int offset, const char* unit) {
        int i = index_[l];
        return i == 0 ? std::string(every) : std::to_string(i + offset) + unit;
    };
    return part(cbYear, "每年", 2013, "年") + " " + part(cbMon, "每月", 0, "月") + " " +
           part(cbDate, "每日", 0, "日") + " " +
           items_[cbWeek][static_cast<size_t>(index_[cbWeek])] + " " +
           part(cbHour, "每时", -1, "时") + " " + part(cbMin, "每分", -1, "分");
}

} // namespace vesk
