#pragma once
// The address dialog TfmAddressID ("地址") and the delay dialog TfmDelayTime ("延时").
// The dialog holds the two number fields; the GUI shows them and writes typed text back
// through SetText1/SetText2 before it closes with OK.
#include "common/dialog.hpp"

#include <string>

namespace vesk {

struct TType;

class TfmAddressID : public TDialog {
  public:
    static constexpr int kMin1 = 1, kMax1 = 65535;
    static constexpr int kMin2 = 0, kMax2 = 255;
    static constexpr const char* kCaption = "地址";

    // Opens the dialog for an action of this kind (none: a device port) and address.
    bool EditAddress(const TType* kind, const std::string& text);
    // "n" in number mode, "d,p" otherwise.
    std::string AddressResult() const;

    // What the controls show.
    bool NumberMode() const { return numberMode_; }
    bool PortVisible() const { return !numberMode_; }
    // "编号     " in number mode, "设备     " otherwise.
    std::string Label1() const;
    static std::string Label2() { return "端口     "; }
    int Value1() const { return value1_; }
    int Value2() const { return value2_; }
    const TType* Kind() const { return kind_; }

    // A value put into a field from outside is clamped to the field's range.
    void SetValue1(long long v);
    void SetValue2(long long v);
    // Typed text: digits are clamped; anything else reads as the field's lower bound.
    void SetText1(const std::string& text);
    void SetText2(const std::string& text);

  private:
    const TType* kind_ = nullptr;
    bool numberMode_ = false;
    int value1_ = 1;
    int value2_ = 1;
};

// A whole-number entry without limits. No command of the editors opens it.
class TfmDelayTime : public TDialog {
  public:
    static constexpr const char* kCaption = "延时";
    static std::string Label() { return "延时     "; }
    bool EditDelay(long long value) {
        value_ = value;
        return ShowModal();
    }
    long long Value() const { return value_; }
    // Typed text that is not a whole number keeps the previous value.
    void SetText(const std::string& text);

  private:
    long long value_ = 0;
};

} // namespace vesk
