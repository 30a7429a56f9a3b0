// The online tools' dialogs driven through their widgets against vesk-gateway.
#include "../e2e/gateway_process.hpp"
#include "gui_util.hpp"

#include "common/paths.hpp"
#include "tools/clear_tie.hpp"
#include "tools/key_check.hpp"
#include "tools/read_file.hpp"
#include "tools/set_time.hpp"
#include "tools/upload.hpp"
#include "ui/tool_forms.hpp"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Waits (processing events) until done() holds or 5 s pass.
bool WaitFor(const std::function<bool()>& done) {
    // Polls every 20 ms through QTest::qWait, so signals, timers and socket reads keep running
    // while it waits. After the 5 s limit, done() is checked once more, so a condition that became
    // true during the last wait still counts as met.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(20);
    return done();
}

// Answers the next message box with button once it is shown above the dialog.
void AnswerMessageBox(QMessageBox::StandardButton button, std::string* text) {
    // Arm this before the click that opens the box, because the box's exec blocks that click. The
    // timer then fires every 10 ms inside the box's own event loop. It is parented to qApp, so it
    // outlives this call. Once it finds the box, it stops and schedules its own deletion, so it
    // answers only one box. It copies the text into *text only when text is non-null.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until the box appears, the active modal widget is the tool dialog or nothing, so the
        // cast gives null and the timer keeps polling.
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        if (text) *text = box->text().toStdString();
        box->button(button)->click();
    });
    timer->start();
}

// mkdtemp rewrites the X's in the local buffer, so the path is copied into the member before the
// buffer goes out of scope. On failure the path stays empty.
struct TTempDir {
    std::string path;
    TTempDir() {
        char p[] = "/tmp/vesk-gui-tools-XXXXXX";
        path = ::mkdtemp(p) ? p : "";
    }
    // The whole tree is removed, including files the tests wrote into it.
    ~TTempDir() { DeleteDirTree(path); }
};

} // namespace

TEST(ToolsFlow, KeyCheckShowsAPressedKeyAndStopsPollingWhenClosed) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    TfmKeyCheck* model = ui::KeyCheckModel(e.win);
    ASSERT_NE(model, nullptr);
    // Port and address are set on the model before the action opens the dialog, so the connection
    // the dialog makes targets this gateway process.
    model->cmdPort = gw.cmdPort;
    model->hostAddress = "127.0.0.1";
    bool seen = false;
    // The callback runs when the dialog opens. The trigger below blocks until the dialog closes,
    // so the checks after it see the state after closing.
    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->objectName(), "TfmKeyCheck");
        auto* button = d->findChild<QPushButton*>("bnConnect");
        // The connect button's label changes once the connection is up.
        EXPECT_TRUE(WaitFor([&] { return button->text() == QStringLiteral("断开"); }));
        auto* panel = d->findChild<QLineEdit*>("Edit2");
        auto* key = d->findChild<QLineEdit*>("Edit3");
        EXPECT_EQ(panel->text(), "1");
        // The press is resent about every 50 ms because one press can reach the gateway before
        // polling has started. The loop ends when the fields show panel 3 and key 5.
        seen = WaitFor([&] {
            gw.command("press 3 5");
            QTest::qWait(50);
            return panel->text() == "3" && key->text() == "5";
        });
        // Escape, not "返回": any way of hiding the dialog ends the polling.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    e.win.FindAction("N36")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(model->Polling());
    // The count taken before each press limits the log search to lines written after it. WaitFor
    // repeats the press until the gateway reports zero connections.
    EXPECT_TRUE(WaitFor([&] {
        const size_t at = gw.lineCount();
        gw.command("press 1 1");
        return !gw.waitForLog("to 0 connection", 300, at).empty();
    }));
    // A dialog closed by the user must not be reported in the memo as a dropped connection.
    EXPECT_FALSE(MemoHas(e.win, "连接被断开!"));
}

TEST(ToolsFlow, ClockDialogReadsOnShowAndCalibratesFromTheToolbar) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    TfmSetTime* model = ui::SetTimeModel(e.win);
    ASSERT_NE(model, nullptr);
    model->cmdPort = gw.cmdPort;
    model->hostAddress = "127.0.0.1";
    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("时间校准"));
        auto* hostTime = d->findChild<QLabel*>("Label3");
        // While the label still begins with "1899", the clock read made on show has not answered.
        EXPECT_TRUE(WaitFor([&] { return !hostTime->text().startsWith("1899"); }));
        WaitFor([&] { return !e.win.Busy(); });
        // Counting log lines before the click makes the search below match only lines the
        // calibration produced.
        const size_t at = gw.lineCount();
        QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "校正完成!"); }));
        EXPECT_FALSE(gw.waitForLog("FE 0E 10 FE FF 0E 07", 2000, at).empty());
        // The window must be idle again before the next click starts another exchange.
        WaitFor([&] { return !e.win.Busy(); });
        // A click on the host time reads the clock.
        const size_t before = gw.lineCount();
        QTest::mouseClick(hostTime, Qt::LeftButton);
        EXPECT_FALSE(gw.waitForLog("clock read", 2000, before).empty());
        WaitFor([&] { return !e.win.Busy(); });
        QTest::mouseClick(d->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    e.win.FindAction("sSpeedButton3")->trigger();
}

TEST(ToolsFlow, UploadAFileThenReadItBackAskingBeforeReplacing) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    TTempDir dir;
    const std::string source = dir.path + "/a.txt";
    // The source file holds 5000 'v' bytes, and the same bytes are expected back after both the
    // upload and the read.
    WriteFileBytes(source, std::string(5000, 'v'), nullptr);
    TfmUpload* upload = ui::UploadModel(e.win);
    TfmReadFile* read = ui::ReadFileModel(e.win);
    ASSERT_TRUE(upload && read);
    upload->filePort = gw.filePort;
    // The read dialog gets both the command port (used to list the remote files) and the file
    // port. The upload dialog gets only the file port.
    read->cmdPort = gw.cmdPort;
    read->filePort = gw.filePort;

    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("上传文件"));
        d->findChild<QComboBox*>("ComboBox1")->setEditText("127.0.0.1");
        d->findChild<QLineEdit*>("sFilenameEdit1")->setText(QString::fromStdString(source));
        QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "上传完毕") && !e.win.Busy(); }));
        QTest::mouseClick(d->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    e.win.FindAction("N23")->trigger();
    // The upload lands in the gateway's backup folder under the same name, byte for byte.
    EXPECT_EQ(ReadFileBytes(gw.filesDir() + "/backup/a.txt").value_or(""), std::string(5000, 'v'));

    const std::string save = dir.path + "/save";
    EnsureDir(save);
    // A local file that already exists makes the read ask before replacing it.
    WriteFileBytes(save + "/a.txt", "mine", nullptr);
    std::string question;
    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("读取至电脑"));
        d->findChild<QComboBox*>("ComboBox1")->setEditText("127.0.0.1");
        d->findChild<QLineEdit*>("sDirectoryEdit1")->setText(QString::fromStdString(save));
        auto* remote = d->findChild<QComboBox*>("ComboBox2");
        // Button3 fills the remote list. The wait ends once a.txt is the current entry and the
        // window is idle.
        QTest::mouseClick(d->findChild<QPushButton*>("Button3"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return remote->currentText() == "a.txt" && !e.win.Busy(); }));
        // Declined: the file stays as it was.
        AnswerMessageBox(QMessageBox::No, &question);
        QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        EXPECT_EQ(question, "文件已存在，是否覆盖？");
        EXPECT_FALSE(e.win.Busy());
        EXPECT_EQ(ReadFileBytes(save + "/a.txt").value_or(""), "mine");
        // The second attempt answers Yes, so the read replaces "mine".
        AnswerMessageBox(QMessageBox::Yes, nullptr);
        QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "读取完毕") && !e.win.Busy(); }));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    e.win.FindAction("N22")->trigger();
    EXPECT_EQ(ReadFileBytes(save + "/a.txt").value_or(""), std::string(5000, 'v'));
}

TEST(ToolsFlow, BindingResetAndFirmwareCheckThroughTheirDialogs) {
    TGatewayProcess gw;
    ASSERT_TRUE(gw.started());
    TEditorUnderTest e;
    TfmClearTie* clear = ui::ClearTieModel(e.win);
    ASSERT_NE(clear, nullptr);
    // Only the command port is set; the host comes from the combo box text typed below.
    clear->cmdPort = gw.cmdPort;
    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("清除绑定"));
        WaitFor([&] { return !e.win.Busy(); }); // the host search on show
        d->findChild<QComboBox*>("ComboBox1")->setEditText("127.0.0.1");
        auto* physical = d->findChild<QPushButton*>("Button1");
        AnswerNextBox(QMessageBox::Yes); // the question before clearing
        QTest::mouseClick(physical, Qt::LeftButton);
        // The exchange runs off the GUI thread; the button waits for it.
        EXPECT_FALSE(physical->isEnabled());
        EXPECT_TRUE(WaitFor([&] { return MemoHas(e.win, "清除完成!") && physical->isEnabled(); }));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    e.win.FindAction("N20")->trigger();
    // No start line is given, so the whole gateway log is searched for the clear frame.
    EXPECT_FALSE(gw.waitForLog("FE 0E 10 FE 0A FE 04 00 FF FF FF CA", 2000).empty());

    TTempDir dir;
    const std::string firmware = dir.path + "/System.prj";
    WriteFileBytes(firmware, "fw", nullptr);
    // Lines already logged are excluded, so the final check sees only what this dialog sends.
    const size_t before = gw.lineCount();
    AnswerNextDialog([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("更新固件"));
        d->findChild<QComboBox*>("ComboBox1")->setEditText("127.0.0.1");
        d->findChild<QLineEdit*>("sFilenameEdit1")->setText(QString::fromStdString(firmware));
        QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        // The name check runs on the click itself, before any transfer, so no WaitFor is needed. A
        // file named System.prj is rejected.
        EXPECT_TRUE(MemoHas(e.win, "固件文件名必须为system.prj！"));
        EXPECT_FALSE(e.win.Busy());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    e.win.FindAction("N17")->trigger();
    // An empty result means no "file " line appeared within 300 ms, so nothing was sent.
    EXPECT_EQ(gw.waitForLog("file ", 300, before), "");
}
