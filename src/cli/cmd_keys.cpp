// vesk keys set|clear: writes or clears the bindings of one panel (or of a gateway's
// virtual keys) of a project file on the gateway, as "设置"/"清除" do in the window.
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_virtual.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"

#include <iostream>
#include <string>

namespace vesk::cli {

namespace {

struct TKeysOptions : TPorts {
    std::string project;
    std::string host;
    int panel = -1;
    bool isVirtual = false;
    int timeoutMs = 500;
};

TKeysOptions g_keys;

int Run(bool set) {
    const TKeysOptions& o = g_keys;
    if (!IsIPv4(o.host) || (o.panel < 0) == !o.isVirtual) {
        LogLine("输入参数非法");
        return 1;
    }
    auto app = MakeApp();
    if (!LoadProjectFile(*app, o.project)) return 1;
    TAppPanel& panels = app->panels;
    TAppPanel& sensors = app->sensors;
    TAppVirtual& virt = app->virtualKeys;
    TKeyGridEditor* editor = nullptr;
    TTreeNode* node = nullptr;
    const TPanelNodeData* block = nullptr;
    if (o.isVirtual) {
        editor = &virt;
        node = virt.FindHostNode(o.host);
        if (node) block = &node->DataAs<TVirPanelHostNodeData>()->block;
    } else {
        for (TAppPanel* ed : {&panels, &sensors})
            if (TTreeNode* n = ed->FindPanelNode(o.host, o.panel)) {
                editor = ed;
                node = n;
                block = n->DataAs<TPanelNodeData>();
                break;
            }
    }
    if (!editor || !block) {
        LogLine("无面板信息！");
        return 1;
    }
    // Shown as a click in its tree shows it: the rows go out as the window sends them,
    // after the addresses are brought into their full form.
    {
        // The information lines a selection writes are for the window's memo.
        TCapturingLog quiet;
        TLogScope scope(&quiet);
        editor->Tree().Select(node);
    }
    if (editor->CurrentNode() != node) {
        LogLine("无面板信息！");
        return 1;
    }
    editor->link.cmdPort = static_cast<uint16_t>(o.cmdPort);
    editor->link.readTimeoutMs = o.timeoutMs;
    bool ok = set ? editor->SetOnHost(o.host, *block) : editor->ClearOnHost(o.host, *block);
    return ok ? 0 : 1;
}

void AddKeysOptions(CLI::App* sub) {
    sub->add_option("PROJECT", g_keys.project, "Project file")->required();
    sub->add_option("--host", g_keys.host, "Gateway IPv4 address")->required();
    auto* panel = sub->add_option("--panel", g_keys.panel, "Panel or sensor device ID")
                      ->check(CLI::Range(0, 65535));
    auto* virt = sub->add_flag("--virtual", g_keys.isVirtual, "The gateway's virtual keys");
    panel->excludes(virt);
    virt->excludes(panel);
    AddPortOptions(sub, g_keys);
    sub->add_option("--timeout", g_keys.timeoutMs, "Reply time-out per frame (ms)")
        ->check(CLI::Range(1, 60000));
    AddCatalogueOption(sub);
}

const TRegistrar reg("keys", [](CLI::App& app) {
    auto* keys = app.add_subcommand("keys", "Key bindings of one panel on a gateway");
    keys->require_subcommand(1);
    auto* set = keys->add_subcommand("set", "Write the panel's bindings (\"设置\")");
    AddKeysOptions(set);
    set->callback([] { SetExitCode(Run(true)); });
    auto* clear = keys->add_subcommand("clear", "Clear the panel's bindings (\"清除\")");
    AddKeysOptions(clear);
    clear->callback([] { SetExitCode(Run(false)); });
});

} // namespace

} // namespace vesk::cli
