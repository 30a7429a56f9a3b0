/*
 * Tests the upload dialog and the read-back dialog for the project's file transfers. The fixture
 * creates a temporary directory per test and removes it afterwards; file() writes a local file
 * there and returns its path. Upload tests check input checks that run before any ping or
 * connection, the remote name and message for each kind, and the exact bytes stored. Read-back
 * tests check which remote names are accepted, how a listing is filtered, and the overwrite
 * question asked before replacing a local file.
 */
#include "test_scene_fixture.hpp"

#include "common/log.hpp"
#include "tools/read_file.hpp"
#include "tools/upload.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

struct Transfer : ::testing::Test {
    TFakePinger pinger;
    IPinger* old = SetPinger(&pinger);
    TCapturingLog log;
    TLogScope scope{&log};
    std::string dir = MakeTempDir("tools");
    ~Transfer() override {
        SetPinger(old);
        // Runs in the destructor, so the temporary directory is removed even when an assertion
        // fails.
        DeleteDirTree(dir);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        WriteText(path, bytes);
        return path;
    }
};

std::string Listing(const std::string& entries) {
    // Wraps NUL-separated entry names in a listing reply frame.
    return tVeskProtocol::makeFrame(0xFE, 0x0E, 0x31, 0xFE, 0x24, 0x05, entries);
}

} // namespace

TEST(UploadKinds, CaptionsRemoteNamesAndSuccessTexts) {
    EXPECT_STREQ(TfmUpload::CaptionOf(TfmUpload::kFirmware), "更新固件");
    EXPECT_STREQ(TfmUpload::CaptionOf(TfmUpload::kApplication), "上传应用");
    EXPECT_STREQ(TfmUpload::CaptionOf(TfmUpload::kFile), "上传文件");
    // Firmware keeps the base name and an application is always stored as vesk.prj. A plain file
    // goes under backup/ with its base name.
    EXPECT_EQ(TfmUpload::RemoteNameOf(TfmUpload::kFirmware, "/x/system.prj"), "system.prj");
    EXPECT_EQ(TfmUpload::RemoteNameOf(TfmUpload::kApplication, "/x/objs/1.2.3.4.zip"), "vesk.prj");
    EXPECT_EQ(TfmUpload::RemoteNameOf(TfmUpload::kFile, "/data/a.txt"), "backup/a.txt");
    EXPECT_STREQ(TfmUpload::SuccessOf(TfmUpload::kFirmware), "更新成功等待设备重启！");
    EXPECT_STREQ(TfmUpload::SuccessOf(TfmUpload::kApplication), "更新应用等待设备重启！");
    // The file kind has no success text, so only the common completion line is logged.
    EXPECT_STREQ(TfmUpload::SuccessOf(TfmUpload::kFile), "");
}

TEST_F(Transfer, BadInputIsRefusedBeforeAnyConnection) {
    TScriptedServer gw;
    struct TCase {
        int kind;
        std::string file;
        const char* line;
    };
    const TCase cases[] = {
        {TfmUpload::kFile, "  ", "输入不能空！"},
        {TfmUpload::kFile, dir + "/missing.txt", "上传文件不存在！"},
        {TfmUpload::kFile, dir, "上传文件不存在！"},
        {TfmUpload::kFirmware, file("System.prj", "fw"), "固件文件名必须为system.prj！"},
        {TfmUpload::kFirmware, file("system.prj.bak", "fw"), "固件文件名必须为system.prj！"},
    };
    for (const auto& c : cases) {
        TCapturingLog lines;
        TLogScope s(&lines);
        TfmUpload dialog;
        dialog.kind = c.kind;
        dialog.hostAddress = "127.0.0.1";
        dialog.filePort = gw.Port();
        dialog.fileName = c.file;
        EXPECT_FALSE(dialog.UploadClick()) << c.file;
        EXPECT_EQ(lines.Lines(), std::vector<std::string>{c.line}) << c.file;
    }
    // Zero pings and zero connections show that every check runs before any network step.
    EXPECT_EQ(pinger.calls, 0);
    EXPECT_EQ(gw.Connections(), 0);
}

TEST_F(Transfer, EachKindStoresUnderItsNameAndSaysSo) {
    TScriptedServer gw;
    struct TCase {
        int kind;
        std::string file;
        std::string sent;
        std::vector<std::string> lines;
    };
    // The server sees "down", the remote name, a '$' and then the file's bytes.
    const TCase cases[] = {
        {TfmUpload::kFile, file("a.txt", "hello"), "down backup/a.txt$hello", {"上传完毕"}},
        {TfmUpload::kFirmware,
         file("system.prj", "FW"),
         "down system.prj$FW",
         {"上传完毕", "更新成功等待设备重启！"}},
        {TfmUpload::kApplication,
         file("site.zip", "PK"),
         "down vesk.prj$PK",
         {"上传完毕", "更新应用等待设备重启！"}},
    };
    std::string expected;
    for (const auto& c : cases) {
        TCapturingLog lines;
        TLogScope s(&lines);
        TfmUpload dialog;
        dialog.kind = c.kind;
        dialog.hostAddress = "127.0.0.1";
        dialog.filePort = gw.Port();
        dialog.fileName = c.file;
        RunInline(dialog.UploadClick());
        EXPECT_TRUE(dialog.lastOk);
        EXPECT_EQ(lines.Lines(), c.lines);
        expected += c.sent;
        // All cases share one server, so case n waits for n closed connections, counted from the
        // case's index plus one. Received() then holds all requests so far, joined together.
        ASSERT_TRUE(gw.WaitClosed(static_cast<int>(&c - cases) + 1));
        EXPECT_EQ(gw.Received(), expected);
    }
}

TEST_F(Transfer, ShowingOffersTheProjectsHostsAndKeepsATypedOne) {
    TfmUpload dialog;
    dialog.listHosts = [](TStrings& l) { l = {"192.168.1.10", "192.168.1.11"}; };
    int shown = 0;
    dialog.onShowModal = [&] {
        ++shown;
        // Returning false keeps the modal from running anything, so only the dialog's setup is
        // tested.
        return false;
    };
    dialog.OpenUpload(TfmUpload::kApplication);
    EXPECT_EQ(dialog.caption, "上传应用");
    EXPECT_EQ(dialog.hostAddress, "192.168.1.10");
    dialog.hostAddress = "10.0.0.5";
    dialog.OpenUpload(TfmUpload::kFirmware);
    EXPECT_EQ(dialog.caption, "更新固件");
    // A host typed between openings is kept rather than replaced by the first listed host. The
    // host list is rebuilt, not appended, so it still holds two items.
    EXPECT_EQ(dialog.hostAddress, "10.0.0.5");
    EXPECT_EQ(dialog.hostItems.size(), 2u);
    EXPECT_EQ(shown, 2);
}

TEST(ReadBackNames, OnlyPlainFileNamesAreSafe) {
    for (const char* ok : {"a.txt", "报告 1.doc", "x", "a.b.c"})
        EXPECT_TRUE(TfmReadFile::IsSafeRemoteName(ok)) << ok;
    // Refused names: empty, "." and "..", any '/' or '\\', any "..", control characters, the '$'
    // that the upload request places between name and contents, and the byte 0xFF. Spaces and
    // non-ASCII text are allowed.
    for (const std::string& bad :
         {std::string(), std::string("."), std::string(".."), std::string("../x"),
          std::string("a/b"), std::string("/etc"), std::string("a\\b"), std::string("x..y"),
          std::string("a\nb"), std::string("a\x01"), std::string("a$b"), std::string("\xFF")})
        EXPECT_FALSE(TfmReadFile::IsSafeRemoteName(bad)) << bad;
    EXPECT_EQ(TfmReadFile::TargetPath("/save", "a.txt"), "/save/a.txt");
}

TEST_F(Transfer, TheListingLeavesOutNamesThatCouldLeaveTheDirectory) {
    // The entries are NUL-separated. Dropping the literal's own final NUL leaves each entry, the
    // last included, ending in its own separator.
    static const char entries[] = "a.txt\0../x\0a\\b\0bad\x01name\0b.bin\0";
    TScriptedServer gw([](const std::string& request) {
        // The first request asks from entry 0, the next from entry 5.
        return request[7] == 0 ? Listing(std::string(entries, sizeof entries - 1)) : Listing("");
    });
    TfmReadFile dialog;
    dialog.hostAddress = "127.0.0.1";
    dialog.cmdPort = gw.Port();
    RunInline(dialog.RefreshClick());
    EXPECT_TRUE(dialog.lastOk);
    // Only the safe names remain, and the first of them is selected.
    EXPECT_EQ(dialog.remoteItems, (TStrings{"a.txt", "b.bin"}));
    EXPECT_EQ(dialog.remoteName, "a.txt");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("../x"), std::string::npos);
    EXPECT_NE(lines[1].find("a\\b"), std::string::npos);
    // Each dropped name is logged in listing order, with its control byte shown as '?'.
    EXPECT_NE(lines[2].find("bad?name"), std::string::npos);
    // The request names "/backup" with its 0x00.
    EXPECT_EQ(
        gw.Received().substr(0, 17),
        tVeskProtocol::makeFrame(0xFE, 0x0E, 0x10, 0xFE, 0x24, 0x05, std::string("\0/backup\0", 9))
            .substr(0, 17));
}

TEST_F(Transfer, ReadingBackAsksBeforeReplacingAFile) {
    TScriptedServer gw;
    TfmReadFile dialog;
    dialog.hostAddress = "127.0.0.1";
    dialog.filePort = gw.Port();
    dialog.targetDir = dir + "/";
    std::vector<std::string> asked;
    bool answer = false;
    dialog.confirmOverwrite = [&](const std::string& path) {
        asked.push_back(path);
        return answer;
    };

    dialog.remoteName = "";
    EXPECT_FALSE(dialog.ReadClick());
    dialog.remoteName = "../x";
    EXPECT_FALSE(dialog.ReadClick());
    // Both the empty name and the unsafe name are refused with one log line each; only the first
    // line's text is checked.
    EXPECT_EQ(log.Lines().front(), "输入不能空！");
    EXPECT_EQ(log.Lines().size(), 2u);

    dialog.remoteName = "a.txt";
    file("a.txt", "mine");
    EXPECT_FALSE(dialog.ReadClick());
    // The question names the full target path with a single slash, even though targetDir already
    // ends in '/'.
    EXPECT_EQ(asked, std::vector<std::string>{dir + "/a.txt"});
    EXPECT_EQ(*ReadFileBytes(dir + "/a.txt"), "mine");
    // Declining keeps the local file unchanged and opens no connection.
    EXPECT_EQ(gw.Connections(), 0);

    answer = true;
    // Agreeing returns a job, and the question is asked again for this click.
    EXPECT_TRUE(dialog.ReadClick());
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Transfer, ReadingBackWithoutATargetOrNameIsRefused) {
    TfmReadFile dialog;
    dialog.remoteName = "a.txt";
    // A target directory of spaces alone counts as empty, just like an empty name.
    dialog.targetDir = " ";
    EXPECT_FALSE(dialog.ReadClick());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"输入不能空！"});
}
