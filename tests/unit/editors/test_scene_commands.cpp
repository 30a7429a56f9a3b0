/*
 * Runs the scene and timer editors' gateway commands against a `TScriptedServer` on loopback. The
 * fixture swaps in a fake pinger, points both editors' links at the server, and creates a selected
 * scene or timer under gateway 127.0.0.1. The tests compare the bytes the server received, and the
 * log lines, with what each call, delete, on/off action and file load should give. They also check
 * that out-of-range numbers, a silent server, an unusable scratch folder and an empty action list
 * stop the send or report failure.
 */
#include "comm/file_manage.hpp"
#include "comm/tcp_cmd.hpp"
#include "test_scene_editors.hpp"

using namespace vesk;
using namespace vesk::testing;

namespace {

// Commands of the scene and timer editors against a scripted gateway on loopback.
struct SceneCommands : TSceneEditorsTest {
    TFakePinger pinger;
    // Members initialise in declaration order, so the fake pinger exists before it is installed;
    // the destructor restores the pinger that was there before.
    IPinger* previous = SetPinger(&pinger);
    ~SceneCommands() override { SetPinger(previous); }

    // Both editors send command and file traffic to the one server port. The 100 ms read timeout
    // makes a silent server fail quickly.
    void Point(const TScriptedServer& server) {
        for (TGatewayLink* l : {&scene->link, &timer->link}) {
            l->cmdPort = l->filePort = server.Port();
            l->readTimeoutMs = 100;
        }
    }
    TTreeNode* LocalScene(int32_t id, std::vector<TSceneData> actions) {
        dev->AddHost("127.0.0.1", "HX300R", "");
        return ShowScene(id, std::move(actions), "127.0.0.1");
    }
    TTreeNode* LocalTimer(int32_t id, std::vector<TTimerData> actions) {
        dev->AddHost("127.0.0.1", "HX300R", "");
        TTreeNode* n = timer->CreateTimer("127.0.0.1", id, "", "", "", "");
        n->DataAs<TTimerNodeData>()->actions = std::move(actions);
        // Touch follows the direct change of the actions. Selecting the node makes it the timer
        // the commands act on.
        timer->Touch();
        ws.trees[catTimers].Select(n);
        return n;
    }
};

// Every request gets the same fixed reply, whatever was sent.
std::string Ack(const std::string&) {
    return Bytes({0xFE, 0x10, 0x11, 0, 0, 0, 0, 0xCA});
}

TEST_F(SceneCommands, CallAndDeleteSendTheSceneFrame) {
    TScriptedServer server(Ack);
    Point(server);
    LocalScene(300, {});
    log.Clear();
    EXPECT_TRUE(scene->CallScene());
    EXPECT_TRUE(scene->DeleteSceneOnHost());
    ASSERT_TRUE(server.WaitClosed(2));
    // Scene 300 appears as bytes 01 2C. Call and delete differ only in the byte before the last:
    // 01 against 05.
    EXPECT_EQ(Hex(server.Received()), "FE 10 10 01 2C 00 01 01 CA FE 10 10 01 2C 00 01 05 CA");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"发送指令完成!", "发送指令完成!"}));
}

TEST_F(SceneCommands, NoReplyIsAFailure) {
    TScriptedServer server;
    Point(server);
    LocalScene(1, {});
    ctl->SwitchCategory(catDevices);
    log.Clear();
    TEditor::TJob job =
        ctl->ClickAction(TGridAction::Call); // not visible before the category switch
    EXPECT_FALSE(job);
    ctl->SwitchCategory(catScenes);
    job = ctl->ClickAction(TGridAction::Call);
    ASSERT_TRUE(job);
    // Run directly, the job waits out the read timeout and logs the failure, since the server
    // never answers.
    job();
    EXPECT_EQ(log.Lines().back(), "发送指令失败!");
}

TEST_F(SceneCommands, NumbersBeyondTwoBytesAreRefusedWithNothingSent) {
    TScriptedServer server(Ack);
    Point(server);
    // 70000 and 65536 do not fit in two bytes. Both are refused with a message before any ping or
    // connection.
    LocalScene(70000, {});
    LocalTimer(65536, {});
    log.Clear();
    EXPECT_FALSE(scene->CallScene());
    EXPECT_FALSE(timer->SendTimerCommand(1));
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"场景号超出范围:70000", "定时号超出范围:65536"}));
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(pinger.calls, 0);
}

TEST_F(SceneCommands, TimerStatesOnOffDelete) {
    TScriptedServer server(Ack);
    Point(server);
    LocalTimer(2, {});
    for (TGridAction action :
         {TGridAction::SwitchOn, TGridAction::SwitchOff, TGridAction::DeleteOnGateway}) {
        TEditor::TJob job = timer->ActionJob(action);
        ASSERT_TRUE(job);
        job();
    }
    EXPECT_FALSE(timer->ActionJob(TGridAction::Call)); // a scene's
    ASSERT_TRUE(server.WaitClosed(3));
    // On, off and delete put 01, 00 and 05 in the byte before the last.
    EXPECT_EQ(Hex(server.Received()), "FE 20 10 00 02 00 01 01 CA "
                                      "FE 20 10 00 02 00 01 00 CA "
                                      "FE 20 10 00 02 00 01 05 CA");
}

TEST_F(SceneCommands, LoadCompilesIntoTmpAndTransfersTheFile) {
    TScriptedServer server;
    Point(server);
    EnsureDir(dir + "/tmp");
    LocalScene(1, {Act("灯光", "10,3", "开(1,0,0,0)", "2"), Act("场景", "5", "无", "0")});
    log.Clear();
    EXPECT_TRUE(scene->SendSceneFile());
    ASSERT_TRUE(server.WaitClosed(1));
    // The compiled file goes to tmp/s1.json. The "无" action leaves no line, and delay 2 becomes
    // 20.
    std::string file = ReadFileBytes(dir + "/tmp/s1.json").value_or("");
    EXPECT_EQ(file, "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
                    "\t\"action\":[\r\n\t\t{\"obj\":\"FE000A03\",\"val\":\"01000000\",\"delay\":20}"
                    "\r\n\t]\r\n}\r\n");
    // The transfer sends the path, a '$' and then the file content in one stream.
    EXPECT_EQ(server.Received(), "down json/s1.json$" + file);
    EXPECT_EQ(log.Lines().front(), "编译s1.json 通过");
}

TEST_F(SceneCommands, LoadAfterAFailedLineStillTransfersAndReportsFailure) {
    TScriptedServer server;
    Point(server);
    TTimerData good, bad;
    good.tyObject = bad.tyObject = ws.defs.FindTypeByName("灯光");
    good.idAddr = "10,3";
    good.opt = "开(1,0,0,0)";
    good.timer = "每年 每月 每日 周一 7时 30分";
    bad = good;
    bad.timer = "每年 每月 每日 周一 x时 30分";
    LocalTimer(4, {good, bad, good});
    log.Clear();
    EXPECT_FALSE(timer->SendTimerFile());
    ASSERT_TRUE(server.WaitClosed(1));
    std::string file = ReadFileBytes(dir + "/tmp/t4.json").value_or("");
    EXPECT_NE(file.find("\"obj\":\"FE000A03\""), std::string::npos);
    EXPECT_EQ(server.Received(), "down json/t4.json$" + file);
    EXPECT_EQ(log.Lines().front(), "编译t4.json-第2行出错");
}

TEST_F(SceneCommands, AScratchFolderThatCannotBeMadeIsNamed) {
    TScriptedServer server;
    Point(server);
    DeleteDirTree(dir + "/tmp");
    // A plain file where the tmp folder belongs makes the folder impossible to create; the message
    // names the path and nothing connects.
    WriteText(dir + "/tmp", "a file where the folder belongs");
    LocalScene(1, {Act("灯光", "10,3", "开(1,0,0,0)", "2")});
    log.Clear();
    EXPECT_FALSE(scene->SendSceneFile());
    EXPECT_EQ(log.Lines(), TStrings{"无法创建目录 " + dir + "/tmp: 已有同名文件"});
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(SceneCommands, LoadWithoutActionsDeletesTheOldFileAndSendsNothing) {
    TScriptedServer server;
    Point(server);
    EnsureDir(dir + "/tmp");
    WriteText(dir + "/tmp/s9.json", "old");
    LocalScene(9, {});
    log.Clear();
    // With no actions, the stale s9.json is deleted, a message is logged and nothing is sent.
    EXPECT_FALSE(scene->SendSceneFile());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"无场景指令！"});
    EXPECT_FALSE(FileExists(dir + "/tmp/s9.json"));
    EXPECT_EQ(server.Connections(), 0);
    LocalTimer(9, {});
    log.Clear();
    EXPECT_FALSE(timer->SendTimerFile());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"无定时指令！"});
}

} // namespace
