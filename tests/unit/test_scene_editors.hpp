#pragma once
// The assembled program over the test catalogue (its device, scene and timer editors,
// the main window's controller with the core dialogs bound), a captured log and a count
// of change reports per editor. Gateway 10.0.0.1 holds device 12 (DIM2: port 1 灯光 named
// "客厅 主灯", port 2 窗帘).
#include "common/log.hpp"
#include "editors/address_dialog.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/option_form.hpp"
#include "shell/cell_dialog_binding.hpp"
#include "shell/main_controller.hpp"
#include "shell/vesk_app.hpp"
#include "test_scene_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::testing {

struct TSceneEditorsTest : ::testing::Test, TAppRig<TRecordingPrompt> {
    TVeskApp& app = Assemble(WriteSceneCatalogue(dir));
    TWorkspace& ws = app.ws;
    TAppDeviceName* dev = &app.devices;
    TAppScene* scene = &app.scenes;
    TAppTimer* timer = &app.timers;
    TMainController* ctl = &app.ctl;
    TfmAddressID& addressForm = app.addressForm;
    TOptionForm& optionForm = app.optionForm;
    TTimeDialog& timeForm = app.timeForm;
    int sceneReports = 0, timerReports = 0;

    TSceneEditorsTest() : TAppRig("ed") {
        scene->onRecordChange = [this] { ++sceneReports; };
        timer->onRecordChange = [this] { ++timerReports; };
        scene->projectDir = timer->projectDir = [this] { return dir; };
        dev->AddDevice("10.0.0.1", 12, "", "DIM2");
        auto* d = dev->FindDeviceNode(dev->FindHostNode("10.0.0.1"), 12)->DataAs<TDevNodeData>();
        d->ports[0].name1 = "客厅";
        d->ports[0].name2 = "主灯";
        sceneReports = timerReports = 0;
    }

    TGridModel& SceneGrid() { return *ws.grids[catScenes]; }
    TGridModel& TimerGrid() { return *ws.grids[catTimers]; }
    // The data rows of a grid, cells joined by "|".
    static std::vector<std::string> Rows(const TGridModel& g) { return GridRows(g); }
    // A scene with actions, shown in the grid.
    TTreeNode* ShowScene(int32_t id, std::vector<TSceneData> actions,
                         const std::string& ip = "10.0.0.1") {
        TTreeNode* n = scene->CreateScene(ip, id, "名", "", "", "");
        n->DataAs<TSceneNodeData>()->actions = std::move(actions);
        scene->Touch();
        // As in the window: the scene category is shown before a scene is picked.
        ctl->SwitchCategory(catScenes);
        ws.trees[catScenes].Select(n);
        return n;
    }
    TSceneData Act(const char* type, const char* addr, const char* opt, const char* delay) {
        TSceneData a;
        a.tyObject = ws.defs.FindTypeByName(type);
        a.idAddr = addr;
        a.opt = opt;
        a.delay = delay;
        return a;
    }
};

} // namespace vesk::testing
