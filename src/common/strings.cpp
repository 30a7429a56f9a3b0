/*
 * Trims, splits and tests text, parses decimal numbers, IPv4 addresses and device addresses, and
 * escapes control characters for terminals. Parsing goes through SplitByChar, IsDigits and
 * DigitsValue. Because DigitsValue saturates, each caller can reject values that are too large
 * with a simple range test.
 */
#include "common/strings.hpp"

#include <climits>
#include <cstdio>

namespace vesk {

namespace {
bool IsBlank(char c) {
    // Every byte up to space counts as blank, which includes all ASCII control characters. Bytes
    // of multi-byte UTF-8 sequences are 0x80 or more and are never trimmed.
    return static_cast<unsigned char>(c) <= 32;
}
} // namespace

std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Each pass drops one field and its separator. When the separator is missing the text stays, so
// later indices give the last field again. For index 1 of "a, b, c" with ",", "a" is skipped, "b,
// c" remains, and the cut at the comma gives "b". At most 255 fields are skipped, so an index
// above 254 or below zero returns what remains after that.
std::string FieldAt(int index, const std::string& text, const std::string& sep) {
    std::string t = text;
    for (int i = 0; i <= 254; ++i) {
        t = Trim(t);
        if (i == index) {
            if (!sep.empty()) {
                auto p = t.find(sep);
                if (p != std::string::npos) t = t.substr(0, p);
            }
            break;
        }
        if (!sep.empty()) {
            auto p = t.find(sep);
            if (p != std::string::npos) t = t.substr(p + sep.size());
        }
        t = Trim(t);
    }
    return t;
}

std::string TStringLib::GetField(int index, const std::string& text, const std::string& sep) {
    std::string t = text;
    // With no separator only field 0 exists.
    if (sep.empty()) return index == 0 ? Trim(t) : std::string();
    for (int i = 0; i <= 254; ++i) {
        // Appending sep makes find always succeed. Once the fields run out, t shrinks to the added
        // separator and the result is empty: index 3 of "a,b" gives "".
        t = Trim(t) + sep;
        auto p = t.find(sep);
        if (i == index) return t.substr(0, p);
        t = t.substr(p + sep.size());
    }
    return {};
}

void SplitByChar(const std::string& text, TStrings& list, char ch) {
    // The added ch ends the last piece. Empty pieces are dropped, so "a,,b" gives two pieces, and
    // at most 65535 pieces are taken.
    std::string t = text + ch;
    size_t start = 0;
    for (int pieces = 0; pieces < 65535; ++pieces) {
        auto p = t.find(ch, start);
        if (p == std::string::npos) break;
        std::string piece = Trim(t.substr(start, p - start));
        if (!piece.empty()) list.push_back(piece);
        start = p + 1;
    }
}

void TStringLib::Split(const std::string& text, TStrings& list, char ch) {
    SplitByChar(text, list, ch);
}

bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool TStringLib::IsDigits(const std::string& text) {
    return vesk::IsDigits(text);
}

bool IsHex(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!ok) return false;
    }
    return true;
}

long long DigitsValue(const std::string& digits) {
    long long v = 0;
    for (char c : digits) {
        // The check comes before each step, so the value stays below 10^13 + 10 and never
        // overflows. Callers only compare it with smaller limits.
        if (v > 1'000'000'000'000LL) return v; // far past any field; stays large
        v = v * 10 + (c - '0');
    }
    return v;
}

bool TStringLib::IpToInt(const std::string& text, uint32_t& value) {
    TStrings pieces;
    SplitByChar(text, pieces, '.');
    value = 0;
    if (pieces.size() != 4) return false;
    for (const auto& p : pieces) {
        if (!vesk::IsDigits(p)) return false;
        long long n = DigitsValue(p);
        if (n > 255) return false;
        value = value * 256 + static_cast<uint32_t>(n);
    }
    return true;
}

bool IsIPv4(const std::string& text) {
    uint32_t v;
    return TStringLib::IpToInt(text, v);
}

std::string CanonicalIPv4(const std::string& text) {
    uint32_t v;
    if (!TStringLib::IpToInt(text, v)) return {};
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." +
           std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

int StrToIntDefault(const std::string& text, int def) {
    std::string t = Trim(text);
    // A sign makes IsDigits fail, so text with a minus sign gives def.
    if (!IsDigits(t)) return def;
    long long v = DigitsValue(t);
    if (v > 0x7FFFFFFF) return def;
    return static_cast<int>(v);
}

bool TStringLib::ParseAddress(const std::string& text, int& device, int& port) {
    device = -1;
    port = -1;
    TStrings pieces;
    SplitByChar(text, pieces, ',');
    auto value = [](const std::string& p) {
        long long v = DigitsValue(p);
        // Values beyond the int range are clamped to 0x7FFFFFFF, not rejected.
        return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
    };
    if (pieces.size() == 1 && vesk::IsDigits(pieces[0])) {
        device = value(pieces[0]);
        return true;
    }
    if (pieces.size() == 2 && vesk::IsDigits(pieces[0]) && vesk::IsDigits(pieces[1])) {
        device = value(pieces[0]);
        port = value(pieces[1]);
        return true;
    }
    return false;
}

std::string IntToHex(unsigned long long value, int minDigits) {
    char buf[32];
    // The digits are upper-case hex, zero-padded to minDigits; snprintf cuts output longer than 31
    // characters.
    std::snprintf(buf, sizeof buf, "%0*llX", minDigits, value);
    return buf;
}

bool ParseIdNumber(const std::string& text, int32_t& value) {
    std::string t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t = t.substr(1);
    }
    if (!IsDigits(t)) return false;
    // Because DigitsValue saturates, any over-long digit string falls outside the range test.
    // "-2147483648" is accepted. value is left unchanged on failure.
    long long v = DigitsValue(t);
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

std::string NotIntegerText(const std::string& text) {
    return "'" + text + "' 不是有效的整数值";
}

std::string EscapeControls(const std::string& text, bool keepLayout) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (keepLayout && (b == '\n' || b == '\t')) {
            out.push_back(text[i]);
        } else if (b < 0x20 || b == 0x7F) {
            // A byte 0x1B becomes the four characters \x1B.
            out += "\\x";
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        } else if (b == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto c = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace vesk
