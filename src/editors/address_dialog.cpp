/*
 * Backs the address and delay dialogs. EditAddress picks number mode or device-and-port mode from
 * the action kind, loads the comma-separated address text into the two fields (both clamp on every
 * write), and shows the dialog. AddressResult builds the text again from the fields after the
 * dialog closes.
 */
#include "editors/address_dialog.hpp"

#include "catalogue/sys_defines.hpp"
#include "common/strings.hpp"

#include <algorithm>

namespace vesk {

namespace {
// Clamps in 64 bits before narrowing, so a huge typed number becomes the bound instead of
// wrapping: 70000 within 1..65535 gives 65535.
int Clamp(long long v, int lo, int hi) {
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}
} // namespace

bool TfmAddressID::EditAddress(const TType* kind, const std::string& text) {
    kind_ = kind;
    // These three kinds take a single number, so the port field is hidden and AddressResult leaves
    // out the second value.
    numberMode_ = kind && (kind->name == "场景" || kind->name == "定时" || kind->name == "编组");
    SetText1(Trim(FieldAt(0, text, ",")));
    SetText2(Trim(FieldAt(1, text, ",")));
    return ShowModal();
}

std::string TfmAddressID::AddressResult() const {
    if (numberMode_) return std::to_string(value1_);
    return std::to_string(value1_) + "," + std::to_string(value2_);
}

std::string TfmAddressID::Label1() const {
    return numberMode_ ? "编号     " : "设备     ";
}

void TfmAddressID::SetValue1(long long v) {
    value1_ = Clamp(v, kMin1, kMax1);
}
void TfmAddressID::SetValue2(long long v) {
    value2_ = Clamp(v, kMin2, kMax2);
}

void TfmAddressID::SetText1(const std::string& text) {
    std::string t = Trim(text);
    SetValue1(IsDigits(t) ? DigitsValue(t) : kMin1);
}

void TfmAddressID::SetText2(const std::string& text) {
    std::string t = Trim(text);
    SetValue2(IsDigits(t) ? DigitsValue(t) : kMin2);
}

void TfmDelayTime::SetText(const std::string& text) {
    std::string t = Trim(text);
    bool negative = !t.empty() && t[0] == '-';
    std::string digits = negative ? t.substr(1) : t;
    // A limit of 18 digits keeps DigitsValue within long long, since 19 digits can exceed it;
    // longer or non-digit text returns before value_ changes.
    if (!IsDigits(digits) || digits.size() > 18) return;
    long long v = DigitsValue(digits);
    value_ = negative ? -v : v;
}

} // namespace vesk
