#include "shell/vesk_app.hpp"

#include "editors/scene_cell_dialogs.hpp"

namespace vesk {

TVeskApp::TVeskApp(const std::string& catalogueDir) : load_(ws, catalogueDir) {
    project.AttachEditors();
    actions.Bind(ctl.project);
    ctl.project.compileDialog = [this] { compileForm.Execute(); };
    BindCellDialogs(ctl.dialogs, ws, addressForm, optionForm, timeForm);
    auto shown = [this](int category) {
        return [this, category] { return ctl.Category() == category; };
    };
    devices.isVisible = shown(catDevices);
    scenes.isVisible = shown(catScenes);
    timers.isVisible = shown(catTimers);
    panels.isVisible = shown(catPanels);
    sensors.isVisible = shown(catSensors);
    virtualKeys.isVisible = shown(catVirtual);
    auto dir = [this] { return project.projectDir; };
    scenes.projectDir = dir;
    for (TGatewayLink* link :
         {&scenes.link, &timers.link, &panels.link, &sensors.link, &virtualKeys.link}) {
        link->tcpCmd = &tcpCmd;
        link->fileManage = &fileManage;
    }
    timers.projectDir = dir;
    project.ClearScratch();
}

TVeskApp::~TVeskApp() = default;

} // namespace vesk
