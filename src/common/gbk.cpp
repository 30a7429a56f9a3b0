/*
 * Converts between UTF-8 and GBK through iconv and checks or repairs UTF-8. SequenceLength is the
 * single well-formedness test: IsValidUtf8, RepairUtf8, IsVisibleText and the skip step of Convert
 * all walk text with it. Convert feeds iconv through a fixed buffer. On a bad input character it
 * writes a replacement mark and steps past it instead of stopping.
 */
#include "common/gbk.hpp"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace vesk {

namespace {
// Length of the well-formed UTF-8 sequence at s[i], or 0. Overlong forms, surrogates and
// code points above U+10FFFF are not well-formed; GBK text can look like them.
size_t SequenceLength(const std::string& s, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    if (c < 0x80) return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // C0 and C1 would only start overlong two-byte forms, and 80..BF are continuation bytes, so
    // none of them begins a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // E0 needs A0 or more to rule out overlong forms; ED stops at 9F so surrogates are
        // refused.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        // F0 needs 90 or more against overlong forms; F4 stops at 8F, capping code points at
        // U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    // The bytes D6 D0 fail here: D6 opens a two-byte sequence but D0 is no continuation byte, so
    // the pair is not UTF-8.
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return len;
}

std::string Convert(const std::string& in, const char* to, const char* from,
                    const std::string& replacement) {
    iconv_t cd = iconv_open(to, from);
    // Without a converter the input comes back unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer filled; its output is already appended, so the loop
            // simply goes on.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one input character and mark it.
            out += replacement;
            // A character GBK lacks is skipped whole; a broken byte alone, so the text
            // after it survives.
            size_t skip = 1;
            if (std::string(from) == "UTF-8")
                skip =
                    std::max<size_t>(1, SequenceLength(in, static_cast<size_t>(src - in.data())));
            src += skip;
            left -= skip;
            // Resets the converter's shift state before continuing after the skipped input.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
} // namespace

std::string Utf8ToGbk(const std::string& utf8) {
    return Convert(utf8, "GBK", "UTF-8", "?");
}

std::string GbkToUtf8(const std::string& gbk) {
    return Convert(gbk, "UTF-8", "GBK", "\xEF\xBF\xBD");
}

bool IsValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        size_t len = SequenceLength(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string RepairUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len = SequenceLength(s, i);
        // Each bad byte is replaced alone: a truncated E4 B8 at the end becomes two U+FFFD.
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

bool IsVisibleText(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            ++i;
            continue;
        }
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return false;
        const size_t len = SequenceLength(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string VisibleText(const std::string& text) {
    // After repair, every byte at 0x80 or above belongs to a well-formed sequence and is copied as
    // is.
    const std::string s = RepairUtf8(text);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\r') {
            out.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string DecodeLocalText(const std::string& bytes) {
    // A BOM declares UTF-8; what is broken in it stays visible as U+FFFD.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return RepairUtf8(bytes.substr(3));
    // Pure ASCII is valid UTF-8 and comes back unchanged.
    if (IsValidUtf8(bytes)) return bytes;
    return GbkToUtf8(bytes);
}

} // namespace vesk
