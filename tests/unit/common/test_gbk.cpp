#include "common/gbk.hpp"

#include <gtest/gtest.h>

using namespace vesk;

namespace {
const std::string kFffd = "\xEF\xBF\xBD";
}

TEST(Gbk, RoundTripsTheTextsOfTheSystem) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain ASCII 0-9 ,;=[]", "plain ASCII 0-9 ,;=[]"},
        {"开关", "\xBF\xAA\xB9\xD8"},
        {"Vesk编辑器", "Vesk\xB1\xE0\xBC\xAD\xC6\xF7"},
        {"全角！与半角!", "\xC8\xAB\xBD\xC7\xA3\xA1\xD3\xEB\xB0\xEB\xBD\xC7!"},
        {"乚", "\x81\x5D"}, // GBK extension: its trail byte is "]"
    };
    for (const auto& [utf8, gbk] : cases) {
        EXPECT_EQ(Utf8ToGbk(utf8), gbk) << utf8;
        EXPECT_EQ(GbkToUtf8(gbk), utf8) << utf8;
    }
    // Every GB2312 hanzi survives the trip both ways.
    std::string all;
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xD7 && trail > 0xF9) continue; // unassigned end of row 55
            all += static_cast<char>(lead);
            all += static_cast<char>(trail);
        }
    std::string utf8 = GbkToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(utf8.find(kFffd), std::string::npos);
    EXPECT_EQ(Utf8ToGbk(utf8), all);
}

TEST(Gbk, UnconvertibleCharactersAreMarked) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b"); // not in GBK
    EXPECT_EQ(Utf8ToGbk("a\xFF"
                        "b"),
              "a?b"); // not UTF-8
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a" + kFffd + "b");
    EXPECT_EQ(GbkToUtf8("ab\xBF"), "ab" + kFffd);   // lead byte cut off at the end
    EXPECT_EQ(GbkToUtf8("\xBF\x0A"), kFffd + "\n"); // a line end is never a trail byte
}

TEST(Gbk, IsValidUtf8IsStrict) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"abc", true},
        {"开关", true},
        {"\xF0\x9F\x98\x80", true},      // U+1F600
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xE6\xBC", false},             // cut short
        {"\xC0\x80", false},             // overlong NUL
        {"\xC1\xA2", false},             // GBK "立", an overlong form in UTF-8
        {"\xE0\x80\xAF", false},         // overlong "/"
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false}, // five-byte form
        {"\xBF\xAA\xB9\xD8", false},     // GBK "开关"
    };
    for (const auto& [bytes, ok] : cases) {
        std::string hex;
        for (unsigned char c : bytes)
            hex += std::to_string(c) + " ";
        EXPECT_EQ(IsValidUtf8(bytes), ok) << hex;
    }
}

TEST(Gbk, DecodeLocalText) {
    const std::pair<std::string, std::string> cases[] = {
        {"名称=灯", "名称=灯"},                   // UTF-8
        {"\xC3\xFB\xB3\xC6=\xB5\xC6", "名称=灯"}, // GBK
        {"\xC1\xA2", "立"},                       // GBK, not overlong UTF-8
        {"\xEF\xBB\xBF"
         "名称",
         "名称"}, // BOM dropped
        {"\xEF\xBB\xBF"
         "a\xC1\xA2"
         "b",
         "a" + kFffd + kFffd + "b"}, // BOM: broken bytes marked
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(DecodeLocalText(bytes), text) << text;
        EXPECT_TRUE(IsValidUtf8(DecodeLocalText(bytes)));
    }
    EXPECT_EQ(RepairUtf8("ok开\xE6\xBC"), "ok开" + kFffd + kFffd);
}

TEST(Gbk, IsVisibleTextExactlyWhenVisibleTextKeepsIt) {
    for (const std::string& text :
         {std::string(""), std::string("plain 开关\t\nline"), std::string("a\rb"),
          std::string("a\r\nb"), std::string("bell\x07"), std::string("del\x7F"),
          std::string("cut\xE6\xBC"), std::string("\xED\xA0\x80 surrogate"),
          std::string("\xF0\x9F\x98\x80 astral"), std::string("\xC0\xAF overlong")})
        EXPECT_EQ(IsVisibleText(text), VisibleText(text) == text) << text;
}
