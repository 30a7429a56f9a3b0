/*
 * Tests the string helpers through tables of inputs and expected outputs, tracing each case by its
 * text. FieldAt and GetField split the same input but differ past the last field. The split,
 * digit, IPv4 and number parsers are each checked against empty pieces, signs, spaces and
 * out-of-range values.
 */
#include "common/strings.hpp"

#include <gtest/gtest.h>

using namespace vesk;

// One row per input: the field index, the text, and the expected results of FieldAt and GetField.
struct FieldCase {
    int index;
    const char* text;
    const char* fieldAt;
    const char* getField;
};

TEST(Fields, FieldAtRepeatsLastGetFieldEmptiesPastEnd) {
    // Only leading spaces are trimmed ("  x y ,z" gives "x y "); past the last field FieldAt
    // repeats the last one while GetField is empty, yet an empty middle field ("a,,c" at 1) is
    // empty for both, and a text without separator is one field.
    const FieldCase cases[] = {
        {0, "a,b", "a", "a"},  {1, "a , b", "b", "b"},
        {3, "a,b", "b", ""},   {1, "7", "7", ""},
        {1, "on", "on", ""},   {0, "", "", ""},
        {2, "a,,c", "c", "c"}, {1, "a,,c", "", ""},
        {2, "a,b", "b", ""},   {0, "  x y ,z", "x y ", "x y "},
        {1, "n-m", "n-m", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.index));
        EXPECT_EQ(FieldAt(c.index, c.text, ","), c.fieldAt);
        EXPECT_EQ(TStringLib::GetField(c.index, c.text, ","), c.getField);
    }
}

// The separator is matched as a whole multi-byte character, and GetField(1) returns everything
// after it, so the closing parenthesis stays.
TEST(Fields, MultiByteSeparatorsSplitOnCharacters) {
    EXPECT_EQ(FieldAt(0, "2024年05", "年"), "2024");
    EXPECT_EQ(FieldAt(1, "2024年05", "年"), "05");
    EXPECT_EQ(TStringLib::GetField(1, "开(5)", "("), "5)");
}

// Pieces are trimmed, and blank or empty ones, including the one after a trailing comma, are
// dropped; the rest are appended after the existing entry.
TEST(Split, KeepsTrimmedNonEmptyPieces) {
    TStrings list{"keep"};
    SplitByChar("a, ,b,", list, ',');
    EXPECT_EQ(list, (TStrings{"keep", "a", "b"}));
    TStrings none;
    TStringLib::Split("", none, ',');
    EXPECT_TRUE(none.empty());
}

// Both need at least one character; IsDigits rejects signs and spaces, and IsHex accepts either
// case but no 0x prefix.
TEST(Digits, DigitsAndHex) {
    EXPECT_TRUE(IsDigits("0123"));
    for (const char* bad : {"", "-1", " 1", "1a", "+2"})
        EXPECT_FALSE(IsDigits(bad)) << bad;
    EXPECT_TRUE(IsHex("09afAF"));
    EXPECT_FALSE(IsHex(""));
    EXPECT_FALSE(IsHex("0x1"));
}

// Spaces around parts and empty pieces between dots are ignored, but exactly four numbers from 0
// to 255 are required, so a trailing dot that leaves three fails, as do five.
TEST(IPv4, AcceptsDottedFormsTheRulesAllow) {
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.10", true},
        {" 192 . 168 . 1 . 10 ", true},
        {"1..2.3.4", true},
        {"10.0.0.1 ", true},
        {"010.000.000.001", true},
        {"192.168.1", false},
        {"192.168.1.256", false},
        {"10.0.0.", false},
        {"a.b.c.d", false},
        {"1.2.3.4.5", false},
        {"", false},
    };
    for (auto [text, ok] : cases)
        EXPECT_EQ(IsIPv4(text), ok) << text;
    uint32_t v = 0;
    ASSERT_TRUE(TStringLib::IpToInt("192.168.1.10", v));
    // 192·16777216 + 168·65536 + 1·256 + 10 = 3232235786, with the first part in the top byte.
    EXPECT_EQ(v, 192u * (1u << 24) + 168u * (1u << 16) + 1u * 256u + 10u);
    // The canonical form drops leading zeros and empty pieces, and is empty for invalid input.
    EXPECT_EQ(CanonicalIPv4(" 010.0.0.1"), "10.0.0.1");
    EXPECT_EQ(CanonicalIPv4("1..2.3.4"), "1.2.3.4");
    EXPECT_EQ(CanonicalIPv4("1.2.3"), "");
}

TEST(Numbers, StrToIntDefaultAndParseAddress) {
    // The text is trimmed; a negative number falls back to the default like any non-number.
    EXPECT_EQ(StrToIntDefault(" 42 ", 7), 42);
    EXPECT_EQ(StrToIntDefault("-3", 7), 7);
    EXPECT_EQ(StrToIntDefault("x", 7), 7);
    EXPECT_EQ(StrToIntDefault("", -1), -1);

    struct Case {
        const char* text;
        bool ok;
        int device, port;
    };
    // The text is "device[,port]": a missing port gives -1, any failure sets both to -1 over the
    // 99 preset, and the leading empty piece of " ,5" is skipped, so 5 becomes the device.
    const Case cases[] = {{"12", true, 12, -1},     {"12, 3", true, 12, 3}, {"12,x", false, -1, -1},
                          {"1,2,3", false, -1, -1}, {"", false, -1, -1},    {" ,5", true, 5, -1}};
    for (const auto& c : cases) {
        int d = 99, p = 99;
        EXPECT_EQ(TStringLib::ParseAddress(c.text, d, p), c.ok) << c.text;
        EXPECT_EQ(d, c.device) << c.text;
        EXPECT_EQ(p, c.port) << c.text;
    }
}
