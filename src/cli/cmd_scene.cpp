// vesk scene|timer: the direct commands of the scene and timer categories on one item of
// a project file ("载入", "调用", "删除", "开启", "关闭"); vesk port: the live mode of the
// device operation dialog (read or write one device port).
#include "cli/net_options.hpp"
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/option_form.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"

#include <iostream>
#include <string>

namespace vesk::cli {

namespace {

// Drives the scene, timer and port subcommands. Scene and timer commands share g_item: RunItem
// loads the project, points both editors' gateway links at the given ports and the project's
// folder, selects the item in its tree and calls the editor method behind the chosen button. Port
// read and write share g_port and run through a TOptionForm without loading any project.
// AddItemCommand builds one subcommand per button, capturing the category and the command in its
// callback.
struct TItemOptions : TPorts {
    std::string project;
    std::string host;
    // Kept wide so that RunItem can refuse a number outside the int32 range with its own message,
    // for example 3000000000.
    long long number = -1;
    // Limited to 1 to 60000 ms by the option check, and copied into both editors' links as their
    // read time-out.
    int timeoutMs = 500;
};

struct TPortOptions : TPorts {
    std::string host;
    int device = -1;
    // Device and port are not range-checked here; the form receives them as given.
    int port = -1;
    // One comma-separated string, split into the form's four value boxes by RunPort.
    std::string values;
};

TItemOptions g_item;
TPortOptions g_port;

// Call is registered only under scene, and On and Off only under timer. Load and Delete exist for
// both.
enum class TItemCommand { Load, Call, Delete, On, Off };

// Loads the project into the editors, shows the item as a click in its tree would and
// runs the command the editor's button runs.
int RunItem(bool timers, TItemCommand command) {
    const TItemOptions& o = g_item;
    if (!IsIPv4(o.host) || o.number < INT32_MIN || o.number > INT32_MAX) {
        LogLine("输入参数非法");
        return 1;
    }
    auto app = MakeApp();
    if (!LoadProjectFile(*app, o.project)) return 1;
    TWorkspace& ws = app->ws;
    TAppScene& scenes = app->scenes;
    TAppTimer& timerEditor = app->timers;
    // Taken from the project path as given, and used by the editors as the project's folder when
    // they compile and transfer.
    std::string dir = DirOf(o.project);
    // Both links are set, although only the chosen category's editor sends.
    for (TGatewayLink* link : {&scenes.link, &timerEditor.link}) {
        link->cmdPort = static_cast<uint16_t>(o.cmdPort);
        link->filePort = static_cast<uint16_t>(o.filePort);
        link->readTimeoutMs = o.timeoutMs;
    }
    // Each editor gets a callable that holds its own copy of dir, so the string outlives this
    // function's local.
    scenes.projectDir = timerEditor.projectDir = [dir] { return dir; };

    // The cast gives both branches of the conditional the common type TEditor&.
    TEditor& editor = timers ? static_cast<TEditor&>(timerEditor) : scenes;
    TTreeNode* node =
        timers ? timerEditor.FindTimer(o.host, o.number) : scenes.FindScene(o.host, o.number);
    if (!node) {
        LogLine(timers ? "无定时信息！" : "无场景信息！");
        return 1;
    }
    ws.trees[timers ? catTimers : catScenes].Select(node);
    // A selection that did not take (the editor's current node is another) ends with exit code 1,
    // without a message of its own.
    if (editor.CurrentNode() != node) return 1;
    bool ok = false;
    switch (command) {
    case TItemCommand::Load:
        ok = timers ? timerEditor.SendTimerFile() : scenes.SendSceneFile();
        break;
    case TItemCommand::Call:
        ok = scenes.CallScene();
        break;
    case TItemCommand::Delete:
        // Timer delete, on and off all go through SendTimerCommand, with the codes 5, 1 and 0
        // chosen by this switch.
        ok = timers ? timerEditor.SendTimerCommand(5) : scenes.DeleteSceneOnHost();
        break;
    case TItemCommand::On:
        ok = timerEditor.SendTimerCommand(1);
        break;
    case TItemCommand::Off:
        ok = timerEditor.SendTimerCommand(0);
        break;
    }
    return ok ? 0 : 1;
}

void AddItemOptions(CLI::App* sub, bool timers) {
    sub->add_option("PROJECT", g_item.project, "Project file")->required();
    sub->add_option("--host", g_item.host, "Gateway IPv4 address")->required();
    sub->add_option(timers ? "--timer" : "--scene", g_item.number,
                    timers ? "Timer number" : "Scene number")
        ->required();
    AddPortOptions(sub, g_item);
    sub->add_option("--timeout", g_item.timeoutMs, "Reply time-out (ms)")
        ->check(CLI::Range(1, 60000));
    AddCatalogueOption(sub);
}

void AddItemCommand(CLI::App* parent, const char* name, const char* help, bool timers,
                    TItemCommand command) {
    auto* sub = parent->add_subcommand(name, help);
    AddItemOptions(sub, timers);
    sub->callback([timers, command] { SetExitCode(RunItem(timers, command)); });
}

int RunPort(bool write) {
    const TPortOptions& o = g_port;
    // A write needs something other than blanks in --values; a read ignores it.
    if (!IsIPv4(o.host) || (write && Trim(o.values).empty())) {
        LogLine("输入参数非法");
        return 1;
    }
    TOptionForm form;
    form.deviceId = o.device;
    form.portNo = o.port;
    form.cmdPort = static_cast<uint16_t>(o.cmdPort);
    if (!write) {
        // The dialog shows an empty value; here an empty answer gets its line, unless the
        // read already said why (a failed connection).
        TLineCount lines;
        std::string value;
        {
            TLogScope scope(&lines);
            // The read runs inside the counting scope. If the connection fails, its logged line
            // makes count 1, so no second "no reply" line follows.
            value = Trim(form.readData(o.host));
        }
        if (value.empty()) {
            if (lines.count == 0) LogLine(kMsgNoReply);
            return 1;
        }
        LogLine(value);
        return 0;
    }
    // As the four value boxes: a missing value repeats the last one given.
    for (int k = 0; k < 4; ++k)
        form.SetBoxText(k, FieldAt(k, o.values, ","));
    // Refused before anything is sent, in the window's words.
    if (std::string error = form.CheckSendValues(); !error.empty()) {
        LogLine(error);
        return 1;
    }
    // SendValues runs only after CheckSendValues has accepted all four boxes.
    return form.SendValues(o.host) ? 0 : 1;
}

// Overloads the TPorts& version by its second parameter. The call below with g_port therefore adds
// the shared command, file and UDP port options.
void AddPortOptions(CLI::App* sub, bool write) {
    sub->add_option("--host", g_port.host, "Gateway IPv4 address")->required();
    sub->add_option("--device", g_port.device, "Device ID")->required();
    sub->add_option("--port", g_port.port, "Port number")->required();
    if (write)
        sub->add_option("--values", g_port.values, "Option values 1 to 4: V1,V2,V3,V4")->required();
    AddPortOptions(sub, g_port);
    AddCatalogueOption(sub);
}

// Each AddItemCommand call adds one subcommand whose callback runs RunItem on scenes.
const TRegistrar sceneReg("scene", [](CLI::App& app) {
    auto* scene = app.add_subcommand("scene", "Direct commands on one scene of a project");
    scene->require_subcommand(1);
    AddItemCommand(scene, "load", "Compile the scene and transfer it (\"载入\")", false,
                   TItemCommand::Load);
    AddItemCommand(scene, "call", "Call the scene on the gateway (\"调用\")", false,
                   TItemCommand::Call);
    AddItemCommand(scene, "delete", "Delete the scene on the gateway (\"删除\")", false,
                   TItemCommand::Delete);
});

// The same for timers, where delete means SendTimerCommand(5).
const TRegistrar timerReg("timer", [](CLI::App& app) {
    auto* timer = app.add_subcommand("timer", "Direct commands on one timer of a project");
    timer->require_subcommand(1);
    AddItemCommand(timer, "load", "Compile the timer and transfer it (\"载入\")", true,
                   TItemCommand::Load);
    AddItemCommand(timer, "on", "Switch the timer on (\"开启\")", true, TItemCommand::On);
    AddItemCommand(timer, "off", "Switch the timer off (\"关闭\")", true, TItemCommand::Off);
    AddItemCommand(timer, "delete", "Delete the timer on the gateway (\"删除\")", true,
                   TItemCommand::Delete);
});

const TRegistrar portReg("port", [](CLI::App& app) {
    auto* port = app.add_subcommand("port", "Read or write one device port (\"操作\")");
    port->require_subcommand(1);
    auto* read = port->add_subcommand("read", "Read the port's present value");
    AddPortOptions(read, false);
    read->callback([] { SetExitCode(RunPort(false)); });
    // Write needs --values; read has no such option.
    auto* write = port->add_subcommand("write", "Write four option values to the port");
    AddPortOptions(write, true);
    write->callback([] { SetExitCode(RunPort(true)); });
});

} // namespace

} // namespace vesk::cli
