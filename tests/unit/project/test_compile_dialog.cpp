// The compile dialog: the gateway drop-down, "编译" and "下载" with its transfer job.
#include "project/compile_dialog.hpp"
#include "test_compile_fixture.hpp"

#include <future>

namespace vesk::testing {
namespace {

struct TCompileDialogTest : TCompileTest {
    TCompileDialog form{*app};
    TFakePinger pinger;
    IPinger* previousPinger = SetPinger(&pinger);
    ~TCompileDialogTest() override { SetPinger(previousPinger); }
};

TEST_F(TCompileDialogTest, ListsTheGatewaysAndKeepsTheLastText) {
    form.FormShow();
    EXPECT_EQ(form.hostItems, (TStrings{kA, kB}));
    EXPECT_EQ(form.hostAddress, kA);

    form.hostAddress = " 127.0.0.2 ";
    dev->AddHost("127.0.0.0", "HX300R", "");
    form.FormShow();
    EXPECT_EQ(form.hostItems, (TStrings{"127.0.0.0", kA, kB}));
    EXPECT_EQ(form.hostAddress, " 127.0.0.2 ");
}

TEST_F(TCompileDialogTest, CompileUsesTheTrimmedText) {
    form.hostAddress = "\t127.0.0.2  ";
    EXPECT_TRUE(form.CompileClick());
    EXPECT_TRUE(FileExists(Archive(kB)));
    EXPECT_TRUE(log.Contains("工程保存完毕！"));
}

TEST_F(TCompileDialogTest, DownloadNeedsAnArchiveAndAValidGateway) {
    struct TCase {
        std::string text, logged;
    } cases[] = {{" 127.0.0.1 ", "工程编译文件不存在!"}, {"127.0.0.x", "无效网关:127.0.0.x"}};
    for (const auto& c : cases) {
        log.Clear();
        form.hostAddress = c.text;
        EXPECT_FALSE(form.DownloadClick()) << c.text;
        EXPECT_EQ(form.hostAddress, Trim(c.text));
        EXPECT_EQ(log.Lines(), TStrings{c.logged});
    }
    WriteText(Archive(kA), "");
    form.hostAddress = kA;
    EXPECT_FALSE(form.DownloadClick());
    EXPECT_TRUE(log.Contains("工程编译文件为空，未下载"));
}

TEST_F(TCompileDialogTest, DownloadSendsTheArchiveOffTheGuiThread) {
    TScriptedServer gateway;
    form.filePort = gateway.Port();
    // The scripted gateway takes one connection; the read-back check is tested on its own.
    form.verify = false;
    std::vector<int> progress;
    std::mutex m;
    form.transfer.onProgress = [&](int p) {
        std::lock_guard lock(m);
        progress.push_back(p);
    };
    form.hostAddress = kA;
    ASSERT_TRUE(form.CompileClick());
    auto job = form.DownloadClick();
    ASSERT_TRUE(job);
    EXPECT_TRUE(std::async(std::launch::async, job).get());
    ASSERT_TRUE(gateway.WaitClosed(1));
    EXPECT_EQ(gateway.Received(), "down vesk.prj$" + ReadFileBytes(Archive(kA)).value());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(log.Contains("上传完毕"));
}

TEST_F(TCompileDialogTest, CancelledDownloadStopsBeforeTheFile) {
    TScriptedServer gateway;
    std::atomic<bool> cancel{true};
    form.filePort = gateway.Port();
    form.transfer.cancel = &cancel;
    form.hostAddress = kA;
    ASSERT_TRUE(form.CompileClick());
    auto job = form.DownloadClick();
    ASSERT_TRUE(job);
    EXPECT_FALSE(job());
    gateway.WaitClosed(1);
    EXPECT_EQ(gateway.Received().find("PK"), std::string::npos);
}

TEST_F(TCompileDialogTest, ArchiveWithErrorsIsSentOnlyWhenConfirmed) {
    AddScene(kA, 2, {Act("灯光", "12,x", "开(1,0,0,0)", "0")});
    form.hostAddress = kA;
    ASSERT_TRUE(form.CompileClick());
    prompt.messages.clear();

    prompt.answer = TAnswer::No;
    EXPECT_FALSE(form.DownloadClick());
    EXPECT_EQ(prompt.messages, TStrings{"编译有错误，确定要下载吗？"});

    prompt.answer = TAnswer::Yes;
    EXPECT_TRUE(form.DownloadClick());
}

} // namespace
} // namespace vesk::testing
