// The compile dialog: the gateway drop-down, "编译" and "下载" with its transfer job.
#include "project/compile_dialog.hpp"
#include "test_compile_fixture.hpp"

#include <future>

namespace vesk::testing {
namespace {

// Adds a dialog over the shared application and installs a fake pinger for the test's lifetime;
// the destructor restores whichever pinger was set before.
struct TCompileDialogTest : TCompileTest {
    TCompileDialog form{*app};
    TFakePinger pinger;
    IPinger* previousPinger = SetPinger(&pinger);
    ~TCompileDialogTest() override { SetPinger(previousPinger); }
};

TEST_F(TCompileDialogTest, ListsTheGatewaysAndKeepsTheLastText) {
    form.FormShow();
    EXPECT_EQ(form.hostItems, (TStrings{kA, kB}));
    // The first show fills hostItems from the gateways and puts kA in the address field.
    EXPECT_EQ(form.hostAddress, kA);

    form.hostAddress = " 127.0.0.2 ";
    dev->AddHost("127.0.0.0", "HX300R", "");
    form.FormShow();
    EXPECT_EQ(form.hostItems, (TStrings{"127.0.0.0", kA, kB}));
    // A later show lists the newly added gateway first but keeps the typed text, spaces included.
    EXPECT_EQ(form.hostAddress, " 127.0.0.2 ");
}

TEST_F(TCompileDialogTest, CompileUsesTheTrimmedText) {
    form.hostAddress = "\t127.0.0.2  ";
    // CompileClick saves first and then compiles the trimmed address, writing kB's archive.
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
    // An empty file at the archive path is refused with its own line.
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
    // onProgress is called from the job's thread, so the mutex guards each push.
    form.transfer.onProgress = [&](int p) {
        std::lock_guard lock(m);
        progress.push_back(p);
    };
    form.hostAddress = kA;
    ASSERT_TRUE(form.CompileClick());
    // DownloadClick returns the job instead of running it; the test runs it on another thread.
    auto job = form.DownloadClick();
    ASSERT_TRUE(job);
    EXPECT_TRUE(std::async(std::launch::async, job).get());
    ASSERT_TRUE(gateway.WaitClosed(1));
    // The gateway receives a fixed header text followed directly by the archive bytes, unchanged.
    EXPECT_EQ(gateway.Received(), "down vesk.prj$" + ReadFileBytes(Archive(kA)).value());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(log.Contains("上传完毕"));
}

TEST_F(TCompileDialogTest, CancelledDownloadStopsBeforeTheFile) {
    TScriptedServer gateway;
    // cancel is set before the job runs, so the job returns false and no zip data, which begins
    // with PK, reaches the gateway.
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

// Every gateway not sent says why, beside what its compile left; none is a blank failure.
TEST_F(TCompileDialogTest, CancelledDownloadAllSaysSoForEveryGateway) {
    const auto compiled = SaveAndCompileAll(*app);
    ASSERT_EQ(compiled.size(), 2u);
    std::atomic<bool> cancel{true};
    TDownloadAllOptions o;
    // With cancel set, neither compiled gateway is sent; both report cancellation, and the gateway
    // that was never compiled reports its missing archive instead.
    o.port = 1; // nothing may be sent
    o.jobs = 2;
    o.cancel = &cancel;
    const auto reports = DownloadAll(dir, {kA, kB, "127.0.0.3"}, o);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].reason, "已取消");
    EXPECT_EQ(reports[1].reason, "已取消");
    EXPECT_EQ(reports[2].reason, "工程编译文件不存在");
    // The compile's own line, then the download's.
    auto compileLine = [&](size_t i) {
        std::string line = FormatReport({compiled[i]}, {});
        line.pop_back();
        return line;
    };
    EXPECT_EQ(FormatDownloadReport(dir, reports),
              compileLine(0) + " 下载失败：已取消\n" + compileLine(1) +
                  " 下载失败：已取消\n127.0.0.3: 未编译 下载失败：工程编译文件不存在\n");
}

TEST_F(TCompileDialogTest, ArchiveWithErrorsIsSentOnlyWhenConfirmed) {
    // The address 12,x makes scene 2 fail, so kA's archive carries the error mark.
    AddScene(kA, 2, {Act("灯光", "12,x", "开(1,0,0,0)", "0")});
    form.hostAddress = kA;
    ASSERT_TRUE(form.CompileClick());
    prompt.messages.clear();

    // Answering No to the single confirm message stops the download; answering Yes lets
    // DownloadClick return a job.
    prompt.answer = TAnswer::No;
    EXPECT_FALSE(form.DownloadClick());
    EXPECT_EQ(prompt.messages, TStrings{"编译有错误，确定要下载吗？"});

    prompt.answer = TAnswer::Yes;
    EXPECT_TRUE(form.DownloadClick());
}

} // namespace
} // namespace vesk::testing
