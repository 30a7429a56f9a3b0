/*
 * Drives the address and delay dialogs without a real window. onShowModal takes the place of the
 * modal loop, may type into the fields, and its return value is what the edit call returns. Each
 * address case checks the mode chosen from the catalogue type, the parsed and clamped values, and
 * the result text.
 */
#include "editors/address_dialog.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

struct AddressCase {
    const char* kindName; // "" none
    const char* text;
    bool numberMode;
    int value1, value2;
    const char* result;
};

// Three kinds use number mode, which hides the port and keeps only the first value in the result;
// the rest, and no kind, use device and port. A lone number fills both values, unparsable text
// gives 1,0, device 0 becomes 1, and values clamp, so 70000,300 gives 65535,255.
TEST(AddressDialog, ParsingAndClamping) {
    TTempCatalogue cat;
    const AddressCase cases[] = {
        {"灯光", "10,3", false, 10, 3, "10,3"},
        {"场景", "5", true, 5, 5, "5"},
        {"定时", "7,2", true, 7, 2, "7"},
        {"编组", " 9 ", true, 9, 9, "9"},
        {"灯光", "5", false, 5, 5, "5,5"},
        {"灯光", "", false, 1, 0, "1,0"},
        {"灯光", "abc", false, 1, 0, "1,0"},
        {"灯光", "0,3", false, 1, 3, "1,3"},
        {"场景", "0", true, 1, 0, "1"},
        {"灯光", "70000,300", false, 65535, 255, "65535,255"},
        {"灯光", "-4,x", false, 1, 0, "1,0"},
        {"", "12,2", false, 12, 2, "12,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kindName) + " " + c.text);
        TfmAddressID dlg;
        bool shown = false;
        dlg.onShowModal = [&] { return shown = true; };
        EXPECT_TRUE(dlg.EditAddress(cat.defs.FindTypeByName(c.kindName), c.text));
        EXPECT_TRUE(shown);
        EXPECT_EQ(dlg.NumberMode(), c.numberMode);
        EXPECT_EQ(dlg.PortVisible(), !c.numberMode);
        EXPECT_EQ(dlg.Label1(), c.numberMode ? "编号     " : "设备     ");
        EXPECT_EQ(dlg.Value1(), c.value1);
        EXPECT_EQ(dlg.Value2(), c.value2);
        EXPECT_EQ(dlg.AddressResult(), c.result);
    }
}

// Values typed during the modal step make up the result; after a cancel the call returns false and
// the result is 1,0, not the 3,4 passed in.
TEST(AddressDialog, TypedTextAndCancel) {
    TTempCatalogue cat;
    TfmAddressID dlg;
    dlg.onShowModal = [&] {
        dlg.SetText1("12");
        dlg.SetText2("2");
        return true;
    };
    ASSERT_TRUE(dlg.EditAddress(cat.defs.FindTypeByName("灯光"), "1,1"));
    EXPECT_EQ(dlg.AddressResult(), "12,2");
    dlg.onShowModal = [&] {
        dlg.SetText1("x");
        dlg.SetValue2(-5);
        return false;
    };
    EXPECT_FALSE(dlg.EditAddress(cat.defs.FindTypeByName("灯光"), "3,4"));
    EXPECT_EQ(dlg.AddressResult(), "1,0");
}

// A negative whole number is taken, while the later "1.5" is refused, so the value stays -12.
TEST(DelayDialog, WholeNumbersOnly) {
    TfmDelayTime dlg;
    dlg.onShowModal = [&] {
        dlg.SetText("-12");
        dlg.SetText("1.5");
        return true;
    };
    EXPECT_TRUE(dlg.EditDelay(3));
    EXPECT_EQ(dlg.Value(), -12);
}

} // namespace
