#pragma once
// Everything the main window creates at start-up, wired together: the catalogue, the
// editors, the shared dialogs, the project manager and the main window's rules. The
// editor, the CLI and the tests each make one.
#include "comm/file_manage.hpp"
#include "comm/tcp_cmd.hpp"
#include "editors/address_dialog.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/app_virtual.hpp"
#include "editors/option_form.hpp"
#include "editors/timer_dialogs.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project/compile_dialog.hpp"
#include "project/grid_csv.hpp"
#include "project/project_commands.hpp"
#include "shell/main_controller.hpp"

#include <string>

namespace vesk {

class TVeskApp {
  public:
    // catalogueDir holds devices/ and types/ (ends in "/"); empty: beside the program.
    explicit TVeskApp(const std::string& catalogueDir = {});
    ~TVeskApp();
    TVeskApp(const TVeskApp&) = delete;
    TVeskApp& operator=(const TVeskApp&) = delete;

    TWorkspace ws;
    // The program's one command client and file transfer object.
    tTcpCmd tcpCmd;
    tFileManage fileManage;

  private:
    void RegisterProjectCommands();

    // Loads the catalogue before any editor or dialog reads it.
    struct TCatalogueLoad {
        TCatalogueLoad(TWorkspace& ws, const std::string& dir) { ws.defs.Load(dir); }
    } load_;

  public:
    // The editors, in the order the main window creates them.
    TAppDeviceName devices{ws};
    TAppScene scenes{ws};
    TAppTimer timers{ws};
    TAppPanel panels{ws, 1};
    TAppPanel sensors{ws, 2};
    TAppVirtual virtualKeys{ws};

    // Dialogs shared by several editors.
    TOptionForm optionForm;
    TfmAddressID addressForm;
    TfmDelayTime delayForm;
    TTimeDialog timeForm;

    TApplicationVesk project{ws};
    TProjectActions actions{project};
    TCompileDialog compileForm{project};
    TGridCsv gridCsv{ws, project};
    TMainController ctl{ws};
};

} // namespace vesk
