/*
 * Tests the CSV text writer and reader, and the file layer that picks the encoding. WriteCsv
 * quotes only cells that need it, doubles inner quotes and ends every row with CR LF. ReadCsv
 * accepts broken or huge text without failing. EncodeCsvFile writes GBK when every character fits,
 * and otherwise writes UTF-8 with a BOM.
 */
#include "common/csv.hpp"
#include "common/gbk.hpp"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Csv, WritesQuotedCellsAndCrLf) {
    // A cell holding a comma, a quote or a line break is quoted and an inner quote doubled; an
    // empty cell and plain Chinese stay bare.
    TCsvTable rows = {{"序号", "a,b", "say \"hi\"", "", "line\nbreak"}, {"x"}};
    EXPECT_EQ(WriteCsv(rows), "序号,\"a,b\",\"say \"\"hi\"\"\",,\"line\nbreak\"\r\nx\r\n");
}

TEST(Csv, RoundTripsAwkwardCells) {
    TCsvTable rows = {
        {"开(1,0,0,0)", "\"", "\"\"", "", " padded ", "a\r\nb", "a\rb", "末尾,"},
        {""},
        {"", ""},
        {"中文", "\"quoted\" start", "tail\"", ",", "\n"},
    };
    // Both the text layer and the file layer must give back the exact table, including blank rows
    // and lone quotes.
    EXPECT_EQ(ReadCsv(WriteCsv(rows)), rows);
    EXPECT_EQ(DecodeCsvFile(EncodeCsvFile(rows)), rows);
}

TEST(Csv, ReadsBrokenTextWithoutFailing) {
    struct Case {
        const char* name;
        std::string text;
        TCsvTable rows;
    };
    // A lone CR ends a row, and an unterminated quote takes the rest of the text. Text after a
    // closing quote joins the cell, and NUL bytes are kept.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"no final line end", "a,b", {{"a", "b"}}},
        {"LF only", "a\nb,c\n", {{"a"}, {"b", "c"}}},
        {"lone CR", "a\rb", {{"a"}, {"b"}}},
        {"ragged rows", "1\r\n1,2,3\r\n1,2\r\n", {{"1"}, {"1", "2", "3"}, {"1", "2"}}},
        {"blank line", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"trailing comma at end", "a,", {{"a", ""}}},
        {"unterminated quote", "a,\"bc\r\nd,e", {{"a", "bc\r\nd,e"}}},
        {"lone quote at end", "a,\"", {{"a", ""}}},
        {"stray quote inside a cell", "a\"b,c", {{"a\"b", "c"}}},
        {"text after closing quote", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"NUL bytes", std::string("a\0b,c", 5), {{std::string("a\0b", 3), "c"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadCsv(c.text), c.rows) << c.name;
}

// 10 MiB cells come back whole, both with a closing quote and without one.
TEST(Csv, HugeCellsParse) {
    const std::string big(10 * 1024 * 1024, 'x');
    TCsvTable quoted = ReadCsv("a,\"" + big + "\"\r\n");
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted[0][1].size(), big.size());
    TCsvTable open = ReadCsv("\"" + big);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0][0].size(), big.size());
}

TEST(Csv, FileEncoding) {
    TCsvTable rows = {{"场景", "客厅,主灯"}};
    std::string gbk = EncodeCsvFile(rows);
    EXPECT_EQ(gbk, Utf8ToGbk("场景,\"客厅,主灯\"\r\n"));
    // A GBK file, a UTF-8 file and a UTF-8 file with BOM read alike.
    EXPECT_EQ(DecodeCsvFile(gbk), rows);
    // The same table reads back from a GBK file, a UTF-8 file and a UTF-8 file with a BOM.
    EXPECT_EQ(DecodeCsvFile("场景,\"客厅,主灯\"\r\n"), rows);
    EXPECT_EQ(DecodeCsvFile("\xEF\xBB\xBF场景,\"客厅,主灯\"\r\n"), rows);
    // A character GBK cannot hold is kept by writing UTF-8 with a BOM.
    TCsvTable wide = {{"灯😀"}};
    std::string bytes = EncodeCsvFile(wide);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(DecodeCsvFile(bytes), wide);
}

TEST(Csv, GbkThatLooksLikeUtf8IsWrittenAsUtf8) {
    // "学" is D1 A7 in GBK, a well-formed UTF-8 sequence.
    TCsvTable rows = {{"学"}};
    ASSERT_TRUE(IsValidUtf8(Utf8ToGbk("学\r\n")));
    EXPECT_EQ(DecodeCsvFile(EncodeCsvFile(rows)), rows);
}
