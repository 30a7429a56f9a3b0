/*
 * Tests how TIniFile reads INI text built in memory with FromBytes. The cases cover ReadString
 * lookup and value rules, the key lists from ReadSection and their byte budget, a file that cannot
 * be opened, and the encoding chosen for the whole file. Most cases read with the default "<def>",
 * so a fallback shows up as that text. Every result must also be valid UTF-8, including values
 * read from GBK files.
 */
#include "catalogue/ini_file.hpp"
#include "common/gbk.hpp"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::string expected; // "<def>" when the default comes back
};

// Concatenates n copies of s to build the long values of the cut cases; n of zero or less gives an
// empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST(IniFile, ReadStringRules) {
    // Worked numbers for the cut cases: "ab" plus 700 "中" is 2 + 2100 UTF-8 bytes, and 2 + 681*3 =
    // 2045 is the longest whole-character prefix within 2047. In GBK, "a" plus 1023 two-byte
    // characters is exactly 2047. Without the "a", a 1024th character would reach 2048, so 1023
    // are kept. The quoted case is 2049 bytes and comes back whole because the cut counts after
    // the quotes are gone.
    const ReadCase cases[] = {
        {"plain", "[define]\ndisplay=KP08\n", "define", "display", "KP08"},
        {"section and key names ignore case", "[DeFiNe]\nDISPLAY=x\n", "define", "Display", "x"},
        {"value and key trimmed", "[s]\n  k \t=   a b  \n", "s", "k", "a b"},
        {"first occurrence wins", "[s]\nk=1\nk=2\nK=3\n", "s", "k", "1"},
        {"text after the first =", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"one pair of double quotes", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\""},
        {"single quotes", "[s]\nk='x y'\n", "s", "k", "x y"},
        {"quotes after trimming, blanks inside kept", "[s]\nk=  \" x \"  \n", "s", "k", " x "},
        {"unbalanced quote kept", "[s]\nk=\"x\n", "s", "k", "\"x"},
        {"mixed quotes kept", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
        {"empty quotes", "[s]\nk=\"\"\n", "s", "k", ""},
        {"lone quote", "[s]\nk=\"\n", "s", "k", "\""},
        {"empty value is not the default", "[s]\nk=\n", "s", "k", ""},
        {"comment line", "[s]\n;k=1\n  ;k=2\nk=3\n", "s", "k", "3"},
        {"semicolon inside a value stays", "[s]\nk=a ;b\n", "s", "k", "a ;b"},
        {"missing key", "[s]\nk=1\n", "s", "other", "<def>"},
        {"missing section", "[s]\nk=1\n", "t", "k", "<def>"},
        {"key of another section", "[s]\nk=1\n[t]\nj=2\n", "s", "j", "<def>"},
        {"line without = is no key", "[s]\nk\n", "s", "k", "<def>"},
        {"keys before any section", "k=1\n[s]\n", "s", "k", "<def>"},
        {"CR LF and CR line ends", "[s]\r\na=1\r\nk=2\rm=3", "s", "k", "2"},
        {"section name trimmed", "[ s ]\nk=1\n", "s", "k", "1"},
        {"repeated section: the first one is read", "[s]\nk=1\n[t]\n[S]\nk=2\nj=3\n", "s", "j",
         "<def>"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[s]\nk=开\n", "s", "k", "开"},
        {"Chinese key names", "[s]\n名称=灯\n", "s", "名称", "灯"},
        {"GBK bytes decoded", Utf8ToGbk("[define]\nname=开关\n"), "define", "name", "开关"},
        {"GBK trail byte 0x5D inside a section name", Utf8ToGbk("[乚组]\nk=v\n"), "乚组", "k", "v"},
        {"UTF-8 value cut to 2047 bytes on a character boundary",
         "[s]\nk=ab" + Repeat("中", 700) + "\n", "s", "k", "ab" + Repeat("中", 681)},
        {"GBK value cut to 2047 bytes of the file",
         Utf8ToGbk("[s]\nk=a" + Repeat("中", 1100) + "\n"), "s", "k", "a" + Repeat("中", 1023)},
        {"GBK value cut never splits a character", Utf8ToGbk("[s]\nk=" + Repeat("中", 1100) + "\n"),
         "s", "k", Repeat("中", 1023)},
        {"value cut after the quotes are removed", "[s]\nk=\"" + Repeat("x", 2047) + "\"\n", "s",
         "k", Repeat("x", 2047)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader for each case, so no state carries between rows.
        TIniFile ini = TIniFile::FromBytes(c.file);
        std::string got = ini.ReadString(c.section, c.key, "<def>");
        // Above 64 bytes only the long cut cases remain, and their size mismatch is the useful
        // message.
        if (c.expected.size() > 64) {
            // Long values: report lengths rather than kilobytes of text.
            EXPECT_EQ(got.size(), c.expected.size());
            // Compared as a bool so a mismatch does not print both strings.
            EXPECT_TRUE(got == c.expected);
        } else {
            EXPECT_EQ(got, c.expected);
        }
        // Holds for defaults and for GBK input alike, since values come back decoded.
        EXPECT_TRUE(IsValidUtf8(got));
    }
}

// The list keeps every key line of the first matching section in file order, with its original
// case and with duplicates. Comment lines and lines without "=" are skipped. Keys of the later
// repeated [PORTS] section are not listed. Sections names each section once, in the spelling it
// first appeared with.
TEST(IniFile, ReadSectionListsEveryKeyNameInFileOrder) {
    TIniFile ini = TIniFile::FromBytes("[ports]\n"
                                       "p2=a\n"
                                       ";p0=x\n"
                                       "P1 = b\n"
                                       "noequals\n"
                                       "p2=c\n"
                                       "[other]\n"
                                       "q=1\n"
                                       "[PORTS]\n"
                                       "late=1\n");
    EXPECT_EQ(ini.ReadSection("Ports"), (TStrings{"p2", "P1", "p2"}));
    // A repeated key name reads as its first occurrence every time.
    EXPECT_EQ(ini.ReadString("ports", "p2", ""), "a");
    EXPECT_TRUE(ini.ReadSection("missing").empty());
    EXPECT_TRUE(TIniFile::FromBytes("[empty]\n").ReadSection("empty").empty());
    EXPECT_EQ(ini.Sections(), (TStrings{"ports", "other"}));
}

// Each 7-byte name costs 8 bytes, and 16384 / 8 = 2048, so key0000..key2047 are listed out of
// 2100. The budget is measured in the file's bytes. A GBK "中" costs 2 + 1 = 3, giving 5461 names,
// and the UTF-8 form costs 3 + 1 = 4, giving 4096. The 6000 lines overflow both budgets.
TEST(IniFile, KeyNameListFitsIn16384Bytes) {
    // Key names of 7 bytes plus the zero byte: 2048 of them fill 16384 bytes exactly.
    std::string file = "[s]\n";
    for (int i = 0; i < 2100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "key%04d", i);
        file += std::string(name) + "=v\n";
    }
    TStrings keys = TIniFile::FromBytes(file).ReadSection("s");
    ASSERT_EQ(keys.size(), 2048u);
    EXPECT_EQ(keys.back(), "key2047");
    // The budget counts the file's own bytes: two-byte GBK names take 2 + 1 each.
    std::string gbk = "[s]\n";
    for (int i = 0; i < 6000; ++i)
        gbk += "中=v\n";
    EXPECT_EQ(TIniFile::FromBytes(Utf8ToGbk(gbk)).ReadSection("s").size(), 16384u / 3);
    EXPECT_EQ(TIniFile::FromBytes(gbk).ReadSection("s").size(), 16384u / 4);
}

// A path that cannot be opened leaves Opened false, and every read falls back to its default or to
// an empty list.
TEST(IniFile, MissingFileGivesDefaults) {
    TIniFile ini("/nonexistent/dir/x.ini");
    EXPECT_FALSE(ini.Opened());
    EXPECT_EQ(ini.ReadString("define", "display", "none"), "none");
    EXPECT_TRUE(ini.ReadSection("ports").empty());
}

TEST(IniFile, EncodingIsDecidedForTheWholeFile) {
    // One GBK byte anywhere makes the whole file GBK, also the ASCII-looking parts.
    std::string file = "[s]\nascii=plain\nname=" + Utf8ToGbk("调光") + "\n";
    TIniFile ini = TIniFile::FromBytes(file);
    EXPECT_TRUE(ini.IsGbk());
    EXPECT_EQ(ini.ReadString("s", "ascii", ""), "plain");
    EXPECT_EQ(ini.ReadString("s", "name", ""), "调光");
    // The same text left in UTF-8 contains no GBK bytes, so the file stays UTF-8.
    EXPECT_FALSE(TIniFile::FromBytes("[s]\nname=调光\n").IsGbk());
}
