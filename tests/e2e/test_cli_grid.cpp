// vesk csv export|import and vesk print on a copy of the sample project.
#include "gateway_process.hpp"

#include "common/csv.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "project/grid_csv.hpp"
#include "shell/vesk_app.hpp"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Temporary folder holding its own copy of the sample project, so each test edits a private file;
// the folder is removed with its contents on destruction.
struct TProjectCopy {
    std::string dir;
    TProjectCopy() {
        char tmpl[] = "/tmp/vesk-cli-grid-XXXXXX";
        dir = mkdtemp(tmpl);
        WriteFileBytes(Path("sample.xml"), *ReadFileBytes(std::string(VESK_DATA) + "/sample.xml"),
                       nullptr);
    }
    ~TProjectCopy() { DeleteDirTree(dir); }
    std::string Path(const std::string& name) const { return JoinPath(dir, name); }
    std::string Project() const { return Path("sample.xml"); }
};

// Runs command through the shell with popen and returns everything it writes to standard output,
// or an empty string if popen fails; used where a test needs shell features or an external tool.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

TEST(CliGrid, ExportWritesWhatTheWindowWrites) {
    TProjectCopy p;
    TRunResult r = RunVesk(
        {"csv", "export", p.Project(), "--host", "127.0.0.1", "--scene", "1", p.Path("s1")});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    // The same export through the program the window runs.
    TCapturingLog log;
    TLogScope scope(&log);
    TVeskApp app(std::string(VESK_BIN) + "/");
    ASSERT_TRUE(app.project.SetProject(p.dir, "sample.xml"));
    ASSERT_TRUE(app.project.LoadProject(p.Project()));
    app.ctl.SwitchCategory(catScenes);
    app.ws.trees[catScenes].Select(app.scenes.FindScene("127.0.0.1", 1));
    ASSERT_TRUE(app.gridCsv.ExportTo(catScenes, p.Path("window.csv")));
    // Compares bytes, so encoding, column order and line endings must all match.
    EXPECT_EQ(*ReadFileBytes(p.Path("s1.csv")), *ReadFileBytes(p.Path("window.csv")));
}

TEST(CliGrid, AppendImportSavesTheProject) {
    TProjectCopy p;
    WriteFileBytes(p.Path("add.csv"),
                   EncodeCsvFile({{"序号", "对象", "地址", "名称", "操作", "延时(秒)", "删除"},
                                  {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"},
                                  {"2", "开关", "1,4", "乙", "开(1,0,0,0)", "0", "删除"}}),
                   nullptr);
    TRunResult r = RunVesk({"csv", "import", p.Project(), "--host", "127.0.0.1", "--scene", "1",
                            "--append", p.Path("add.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("工程保存完毕！"), std::string::npos) << r.out;
    // The import must not leave tmp/1.xml behind in the project folder.
    EXPECT_FALSE(DirectoryExists(p.Path("tmp")) && FileExists(p.Path("tmp/1.xml")));

    r = RunVesk(
        {"csv", "export", p.Project(), "--host", "127.0.0.1", "--scene", "1", p.Path("after.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    TCsvTable rows = DecodeCsvFile(*ReadFileBytes(p.Path("after.csv")));
    // A header plus five rows: the two imported rows come first, then the scene's earlier rows
    // starting at 1,1, so sample scene 1 held three rows before the import.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1][2], "1,3");
    EXPECT_EQ(rows[2][2], "1,4");
    EXPECT_EQ(rows[3][2], "1,1");
}

// An import whose project cannot be written fails with the save's text. Tests run as root,
// which writes into read-only directories: a file size limit makes the save fail instead
// (past it a write fails rather than kills, as the signal is ignored).
TEST(CliGrid, ImportThatCannotBeSavedFails) {
    TProjectCopy p;
    WriteFileBytes(p.Path("add.csv"),
                   EncodeCsvFile({{"序号", "对象", "地址", "名称", "操作", "延时(秒)", "删除"},
                                  {"1", "开关", "1,3", "甲", "开(1,0,0,0)", "0", "删除"}}),
                   nullptr);
    const auto before = ReadFileBytes(p.Project());
    // The project must be larger than the size limit set below, so that rewriting it runs into the
    // limit.
    ASSERT_GT(before->size(), 2048u);
    const std::string out =
        Capture("trap '' XFSZ; ulimit -f 4; '" + BinPath("vesk") + "' csv import '" + p.Project() +
                "' --host 127.0.0.1 --scene 1 '" + p.Path("add.csv") + "' 2>&1; echo \"exit=$?\"");
    EXPECT_NE(out.find("工程保存失败！"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=1\n"), std::string::npos) << out;
    // A failed save must leave the original project byte for byte unchanged.
    EXPECT_EQ(ReadFileBytes(p.Project()), before);
}

TEST(CliGrid, RefusesWhatItCannotDo) {
    TProjectCopy p;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The first four cases name a scene, gateway, panel or device that has no data; the last two
    // combine options that cannot go together, either two categories or timers with --append.
    const std::vector<Case> cases = {
        {{"csv", "export", p.Project(), "--host", "127.0.0.1", "--scene", "99", p.Path("x")},
         "表格无数据"},
        {{"csv", "export", p.Project(), "--host", "127.0.0.9", "--virtual", p.Path("x")},
         "表格无数据"},
        {{"csv", "import", p.Project(), "--host", "127.0.0.1", "--panel", "77", p.Path("x")},
         "表格无数据"},
        {{"print", p.Project(), "--host", "127.0.0.1", "--device", "42", "--pdf", p.Path("x.pdf")},
         "表格无数据"},
        {{"csv", "export", p.Project(), "--host", "127.0.0.1", "--scene", "1", "--timer", "1",
          p.Path("x")},
         "输入参数非法"},
        {{"csv", "import", p.Project(), "--host", "127.0.0.1", "--timer", "1", "--append",
          p.Path("x")},
         "输入参数非法"},
    };
    for (const auto& c : cases) {
        TRunResult r = RunVesk(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // No refused command writes an output file, not even the exports, which would have added .csv.
    EXPECT_FALSE(FileExists(p.Path("x.csv")));
    EXPECT_FALSE(FileExists(p.Path("x.pdf")));
}

TEST(CliGrid, PrintsTheGridToPdf) {
    TProjectCopy p;
    TRunResult r = RunVesk({"print", p.Project(), "--host", "127.0.0.1", "--panel", "10", "--pdf",
                            p.Path("panel.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // With - pdftotext writes to standard output and ends each page with a form feed, so exactly
    // one form feed means a one-page PDF.
    std::string text = Capture("pdftotext -layout '" + p.Path("panel.pdf") + "' -");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
    // Some shared CJK glyphs extract as Kangxi radicals; these words have none.
    for (const char* want : {"按键", "编组", "名称", "删除", "客厅 主灯", "1/1"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}
