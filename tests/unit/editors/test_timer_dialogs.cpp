/*
 * Checks TTimeDialog, which keeps six pick lists from year to minute, each with an every-value
 * entry at index 0 before the concrete values. ParseTime maps a time text to list indexes,
 * optionally locking hour and minute, and ComposeTime builds the text back from the indexes.
 */
#include "editors/timer_dialogs.hpp"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Year has 101 entries, the every entry plus 2014 to 2113. Minute has 61, the every entry plus 0
// to 59. A fresh dialog composes every field as every.
TEST(TimeDialog, ListsStartAtEveryValue) {
    TTimeDialog dlg;
    EXPECT_EQ(dlg.Items(TTimeDialog::cbYear).size(), 101u);
    EXPECT_EQ(dlg.Items(TTimeDialog::cbYear)[1], "2014");
    EXPECT_EQ(dlg.Items(TTimeDialog::cbYear).back(), "2113");
    EXPECT_EQ(dlg.Items(TTimeDialog::cbHour)[1], "0");
    EXPECT_EQ(dlg.Items(TTimeDialog::cbMin).size(), 61u);
    EXPECT_EQ(dlg.Items(TTimeDialog::cbWeek).back(), "周日");
    EXPECT_EQ(dlg.ComposeTime(), "每年 每月 每日 每周 每时 每分");
}

struct TimeCase {
    const char* text;
    bool hourless;
    const char* composed;
};

// Parsing drops leading zeros, and "无" or any value outside a list selects every. With hourless
// set, hour and minute compose as every. Each case must compose identically after a second parse.
TEST(TimeDialog, ParseThenCompose) {
    const TimeCase cases[] = {
        {"2015年 5月 1日 周日 0时 0分", false, "2015年 5月 1日 周日 0时 0分"},
        {"每年 每月 每日 周一 7时 30分", false, "每年 每月 每日 周一 7时 30分"},
        {"2113年 12月 31日 周六 23时 59分", false, "2113年 12月 31日 周六 23时 59分"},
        {"2014年 05月 01日 每周 每时 每分", false, "2014年 5月 1日 每周 每时 每分"},
        {"无", false, "每年 每月 每日 每周 每时 每分"},
        // Timer 0: every hour and minute, whatever the text says.
        {"2015年 5月 1日 周日 7时 30分", true, "2015年 5月 1日 周日 每时 每分"},
        // Values outside the lists select every value.
        {"2013年 13月 0日 周八 24时 60分", false, "每年 每月 每日 每周 每时 每分"},
        {"x年 y月", false, "每年 每月 每日 每周 每时 每分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TTimeDialog dlg;
        dlg.onShowModal = [] { return true; };
        ASSERT_TRUE(dlg.EditTime(c.text, c.hourless));
        EXPECT_EQ(dlg.ComposeTime(), c.composed);
        // Parsing a composed text and composing again gives the same text.
        dlg.ParseTime(dlg.ComposeTime(), c.hourless);
        EXPECT_EQ(dlg.ComposeTime(), c.composed);
    }
}

// Each ParseTime, even of blank text, resets the hour/minute lock, but blank text leaves the
// indexes alone. Hour index 8 composes as "7时" because index 1 is "0". An out-of-range SetIndex is
// ignored.
TEST(TimeDialog, HourLockFollowsEveryOpeningAlsoForEmptyText) {
    TTimeDialog dlg;
    dlg.ParseTime("2015年 5月 1日 周日 7时 30分", false);
    dlg.ParseTime("", true);
    EXPECT_FALSE(dlg.Enabled(TTimeDialog::cbHour));
    EXPECT_FALSE(dlg.Enabled(TTimeDialog::cbMin));
    EXPECT_EQ(dlg.ComposeTime(), "2015年 5月 1日 周日 每时 每分");
    dlg.ParseTime("", false);
    EXPECT_TRUE(dlg.Enabled(TTimeDialog::cbHour));
    EXPECT_TRUE(dlg.Enabled(TTimeDialog::cbMin));
    // An empty text keeps the lists as they were.
    dlg.SetIndex(TTimeDialog::cbHour, 8);
    dlg.ParseTime("  ", false);
    EXPECT_EQ(dlg.ComposeTime(), "2015年 5月 1日 周日 7时 每分");
    dlg.SetIndex(TTimeDialog::cbHour, 99); // ignored
    EXPECT_EQ(dlg.Index(TTimeDialog::cbHour), 8);
}

} // namespace
