/*
 * Builds and wires the start-up object graph. Member order matters: load_ fills the catalogue
 * before any editor is constructed, and the constructor body then attaches the editors to the
 * project. It binds the project commands and cell dialogs, makes each editor's visibility follow
 * the controller's current category, and gives the gateway-facing editors the one shared command
 * client and file transfer object.
 */
#include "shell/vesk_app.hpp"

#include "shell/cell_dialog_binding.hpp"
#include "shell/project_binding.hpp"

namespace vesk {

TVeskApp::TVeskApp(const std::string& catalogueDir) : load_(ws, catalogueDir) {
    project.AttachEditors();
    BindProjectCommands(ctl.project, actions);
    RegisterProjectCommands();
    BindCellDialogs(ctl.dialogs, ws, addressForm, optionForm, timeForm);
    // Returns one predicate per category; each predicate calls ctl.Category() whenever it is
    // asked, so visibility follows later category switches.
    auto shown = [this](TCategory category) {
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
    // Devices are left out: only these five editors talk to a gateway through the shared client.
    for (TGatewayLink* link :
         {&scenes.link, &timers.link, &panels.link, &sensors.link, &virtualKeys.link}) {
        link->tcpCmd = &tcpCmd;
        link->fileManage = &fileManage;
    }
    timers.projectDir = dir;
    project.ClearScratch();
}

TVeskApp::~TVeskApp() = default;

void TVeskApp::RegisterProjectCommands() {
    // The compile dialog is registered here and not through BindProjectCommands, which does not
    // fill it.
    ctl.commands.Register({"N25", "TbCompliePrj"}, true, [this] { compileForm.Execute(); });
}

} // namespace vesk
