// "设置" and "清除" of the key editors against a scripted gateway on loopback.
#include "comm/ping.hpp"
#include "common/prompt.hpp"
#include "shell/main_controller.hpp"
#include "test_panel_fixture.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace vesk;
using namespace vesk::testing;

namespace {

// Drives the panel and virtual-key editors' set ("设置") and clear ("清除") actions through TKeyRig. A
// fake pinger is swapped in for each fixture's lifetime, and every editor's link is pointed at a
// TScriptedServer on loopback. Tests either go through TMainController or call
// SetOnHost/ClearOnHost directly. The controller path switches category, selects a tree node and
// clicks an action to get a deferred job. Each test then checks the bytes the server received, how
// many connections it saw and the log lines written.
const std::string kIp = "127.0.0.1";

struct KeyCommands : ::testing::Test {
    TKeyRig rig;
    TFakePinger pinger;
    // SetPinger returns the pinger it replaced; the destructor puts that one back so later tests
    // never see this fixture's fake.
    IPinger* previous = SetPinger(&pinger);
    TMainController ctl{rig.ws};
    ~KeyCommands() override { SetPinger(previous); }

    // Each editor in the rig gets the server's port and a 100 ms read timeout, so a silent server
    // fails a row quickly instead of holding the test.
    void Point(const TScriptedServer& server) {
        for (TKeyGridEditor* e : rig.Editors()) {
            e->link.cmdPort = server.Port();
            e->link.readTimeoutMs = 100;
        }
    }
    // Panel 5 (KP04) with keys 1 and 3 bound, 2 and 4 not.
    TPanelNodeData& Panel() {
        rig.dev->AddDevice(kIp, 5, "", "KP04");
        TPanelNodeData& p = *rig.Panel(*rig.panels, kIp, 5);
        // Indices 0 and 2 are keys 1 and 3; rows 1 and 3 keep what AddDevice gave them, which the
        // tests treat as unbound.
        for (int i : {0, 2}) {
            p.panels[static_cast<size_t>(i)].idAddr = "12,2";
            p.panels[static_cast<size_t>(i)].exeMode = "取反";
        }
        return p;
    }
};

// Answers the first n chunks, then stays silent.
TScriptedServer::TReply AnswerFirst(int n, std::atomic<int>& seen) {
    // seen is shared with the caller and counts chunks across every connection: with n = 1 the
    // first chunk gets the canned reply and each later chunk an empty string.
    return [n, &seen](const std::string&) {
        return ++seen <= n ? Bytes({0xFE, 0x0E, 0x11, 0xFE, 0x0A, 0x01, 0x00, 0xCA})
                           : std::string();
    };
}

} // namespace

TEST_F(KeyCommands, SetSendsOneFramePerBoundKeyFromTheButton) {
    std::atomic<int> seen{0};
    TScriptedServer server(AnswerFirst(100, seen));
    Point(server);
    TPanelNodeData& p = Panel();
    ctl.SwitchCategory(catPanels);
    rig.Tree(catPanels).Select(rig.panels->FindPanelNode(kIp, 5));
    rig.log.Clear();
    // ClickAction hands back the work as a job to run later; ASSERT_TRUE below checks it is not
    // empty.
    TEditor::TJob job = ctl.ClickAction(TGridAction::SetBindings);
    ASSERT_TRUE(job);
    // The frames are taken when the button is pressed.
    p.panels.clear();
    job();
    ASSERT_TRUE(server.WaitClosed(2));
    // One frame per bound key; the two differ only in the key byte, 01 versus 03, the low half of
    // the key codes 0x00050001 and 0x00050003.
    EXPECT_EQ(Hex(server.Received()),
              "FE 0E 10 FE 0A 01 0E 00 05 00 01 FE 00 0C 02 01 00 00 00 00 00 CA "
              "FE 0E 10 FE 0A 01 0E 00 05 00 03 FE 00 0C 02 01 00 00 00 00 00 CA");
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"设置完成!", "设置完成!"}));
}

TEST_F(KeyCommands, SetStopsAtTheFirstRowWithoutReply) {
    std::atomic<int> seen{0};
    TScriptedServer server(AnswerFirst(1, seen));
    Point(server);
    TPanelNodeData& p = Panel();
    // Binding key 4 makes three rows to send, but only the first chunk is answered. The second row
    // fails and SetOnHost stops there, so the server sees 2 connections, not 3.
    p.panels[3].exeMode = "开";
    p.panels[3].idAddr = "1,1";
    rig.log.Clear();
    EXPECT_FALSE(rig.panels->SetOnHost(kIp, p));
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"设置完成!", "设置失败!"}));
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(KeyCommands, SetStopsWhenTheGatewayCannotBeReached) {
    TPanelNodeData& p = Panel();
    pinger.answer = false;
    rig.log.Clear();
    EXPECT_FALSE(rig.panels->SetOnHost(kIp, p));
    // The pinger is asked once and no row is tried after it fails; the probe's line ends in a
    // full-width mark, the editor's own in an ASCII one.
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"连接失败！", "连接失败!"}));
    EXPECT_EQ(pinger.calls, 1);
}

TEST_F(KeyCommands, VirtualKeySetIsJudgedByTheReply) {
    rig.dev->AddHost(kIp, "HX300R", "");
    ctl.SwitchCategory(catVirtual);
    rig.Tree(catVirtual).Select(rig.virt->FindHostNode(kIp));
    ctl.ClickAction(TGridAction::AddRow);
    TPanelNodeData& block = rig.virt->FindHostNode(kIp)->DataAs<TVirPanelHostNodeData>()->block;
    block.panels.at(0).idAddr = "12,2";
    block.panels.at(0).exeMode = "取反";
    pinger.answer = false;
    rig.log.Clear();
    // Unlike the panel editor, the virtual editor still reports the row's own verdict after a
    // failed probe.
    EXPECT_FALSE(rig.virt->SetOnHost(kIp, block));
    // The probe's own line, then the row's verdict; no second connection message.
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"连接失败！", "设置失败!"}));
}

TEST_F(KeyCommands, ClearTriesEachKeyTwice) {
    {
        std::atomic<int> seen{0};
        TScriptedServer silent(AnswerFirst(0, seen));
        Point(silent);
        TPanelNodeData& p = Panel();
        rig.log.Clear();
        // Against a silent server the first key (key 1) is sent twice with the same frame, then
        // ClearOnHost gives up with a single failure line.
        EXPECT_FALSE(rig.panels->ClearOnHost(kIp, p));
        EXPECT_EQ(rig.log.Lines(), std::vector<std::string>{"清除失败!"});
        ASSERT_TRUE(silent.WaitClosed(2));
        EXPECT_EQ(silent.Connections(), 2);
        EXPECT_EQ(Hex(silent.Received()), "FE 0E 10 FE 0A FE 04 00 05 00 01 CA "
                                          "FE 0E 10 FE 0A FE 04 00 05 00 01 CA");
    }
    // The second attempt's reply counts; every key is cleared, bound or not.
    std::atomic<int> chunks{0};
    TScriptedServer late(
        [&chunks](const std::string& c) { return ++chunks == 1 ? std::string() : c; });
    Point(late);
    rig.log.Clear();
    // Panel 5 is looked up rather than added again, since Panel() already added it in the first
    // block.
    EXPECT_TRUE(rig.panels->ClearOnHost(kIp, *rig.Panel(*rig.panels, kIp, 5)));
    EXPECT_EQ(rig.log.Lines(), std::vector<std::string>(4, "清除完成!"));
    EXPECT_EQ(late.Connections(), 5);
}

TEST_F(KeyCommands, VirtualKeysAreClearedUnderTheirOwnCode) {
    std::atomic<int> seen{0};
    TScriptedServer server(AnswerFirst(100, seen));
    Point(server);
    rig.dev->AddHost(kIp, "HX300R", "");
    ctl.SwitchCategory(catVirtual);
    rig.Tree(catVirtual).Select(rig.virt->FindHostNode(kIp));
    ctl.ClickAction(TGridAction::AddRow);
    // Two AddRow clicks give the virtual host keys 1 and 2, cleared below with 0E FE in place of a
    // panel id.
    ctl.ClickAction(TGridAction::AddRow);
    rig.log.Clear();
    // Clearing a gateway's bindings is asked first.
    struct TYes : IPrompt {
        std::vector<std::string> asked;
        TAnswer Ask(const std::string& text, bool) override {
            asked.push_back(text);
            return TAnswer::Yes;
        }
        void Message(const std::string&, const std::string&) override {}
    } yes;
    // The scope installs yes, so the confirmation is answered without a dialog and its text is
    // recorded.
    TPromptScope scope(&yes);
    TEditor::TJob job = ctl.ClickAction(TGridAction::ClearBindings);
    EXPECT_EQ(yes.asked, std::vector<std::string>{"确定要清除网关" + std::string(kIp) +
                                                  "上虚键的按键绑定吗？"});
    ASSERT_TRUE(job);
    job();
    EXPECT_EQ(Hex(server.Received()), "FE 0E 10 FE 0A FE 04 0E FE 00 01 CA "
                                      "FE 0E 10 FE 0A FE 04 0E FE 00 02 CA");
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"清除完成!", "清除完成!"}));
}
