#include "shell/vesk_app.hpp"

#include "editors/scene_cell_dialogs.hpp"

namespace vesk {

TVeskApp::TVeskApp(const std::string& catalogueDir) : load_(ws, catalogueDir) {
    project.AttachEditors();
    actions.Bind(ctl.project);
    ctl.project.compileDialog = [this] { compileForm.Execute(); };
    BindCellDialogs(ctl.dialogs, ws, addressForm, optionForm, timeForm);
    devices.isVisible = [this] { return ctl.Category() == catDevices; };
    scenes.isVisible = [this] { return ctl.Category() == catScenes; };
    timers.isVisible = [this] { return ctl.Category() == catTimers; };
    auto dir = [this] { return project.projectDir; };
    scenes.projectDir = dir;
    for (TGatewayLink* link : {&scenes.link, &timers.link}) {
        link->tcpCmd = &tcpCmd;
        link->fileManage = &fileManage;
    }
    timers.projectDir = dir;
    project.ClearScratch();
}

TVeskApp::~TVeskApp() = default;

} // namespace vesk
