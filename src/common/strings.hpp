#pragma once
// Text helpers shared by every module. Texts are UTF-8; trimming removes characters
// with a code up to U+0020, which in UTF-8 are single bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

using TStrings = std::vector<std::string>;

std::string Trim(const std::string& text);

// Field `index` of text split at sep; past the last field the last field repeats.
std::string FieldAt(int index, const std::string& text, const std::string& sep);

// Appends the trimmed, non-empty pieces of text split at ch.
void SplitByChar(const std::string& text, TStrings& list, char ch);

bool IsDigits(const std::string& text);
bool IsHex(const std::string& text);
bool IsIPv4(const std::string& text);

// The trimmed text's value when it is all digits, else def.
int StrToIntDefault(const std::string& text, int def);

class TStringLib {
  public:
    TStringLib() = delete;
    // Field `index` of text split at sep; past the last field: empty.
    static std::string GetField(int index, const std::string& text, const std::string& sep);
    static void Split(const std::string& text, TStrings& list, char ch);
    static bool IsDigits(const std::string& text);
    // IsIPv4 and the address as one number, first octet most significant.
    static bool IpToInt(const std::string& text, uint32_t& value);
    // One number n (port -1) or two numbers n,m; device and port are -1 when false.
    static bool ParseAddress(const std::string& text, int& device, int& port);
};

// Decimal value of an all-digits text, saturating instead of overflowing.
long long DigitsValue(const std::string& digits);

// The plain dotted form of an address that passes IsIPv4 ("1..2.3.4" -> "1.2.3.4",
// " 010.0.0.1" -> "10.0.0.1"); empty when it does not pass.
std::string CanonicalIPv4(const std::string& text);

std::string IntToHex(unsigned long long value, int minDigits);

// A 32-bit decimal number as the project file's numbers are read: blanks around and a
// sign allowed.
bool ParseIdNumber(const std::string& text, int32_t& value);
// What the user is told when such a number does not parse.
std::string NotIntegerText(const std::string& text);

// Text fit for a terminal: control characters (C0, DEL, and C1 in UTF-8) written as
// \xNN or \uNNNN, so a name cannot move the cursor, recolour or fake a line.
// keepLayout leaves line breaks and tabs as they are.
std::string EscapeControls(const std::string& text, bool keepLayout = false);

} // namespace vesk
