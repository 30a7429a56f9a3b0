#include "ui/commands.hpp"

#include "shell/vesk_app.hpp"
#include "tools/upload.hpp"
#include "ui/main_window.hpp"
#include "ui/serial_form.hpp"
#include "ui/tool_forms.hpp"
#include "ui/udpset_form.hpp"

namespace vesk::ui {

void RegisterToolCommands(TfmMain& win, TVeskApp& app) {
    TCommandTable& t = app.ctl.commands;
    TfmMain& w = win;
    t.Register({"N31"}, false, [&w, &app] { ShowDiscoveryForm(w, app); });
    t.Register({"IP1", "sSpeedButton4"}, false, [&w] { ShowNetworkSettings(w); });
    t.Register({"N35", "sSpeedButton3"}, false, SetTimeCommand(w, app));
    t.Register({"N36"}, false, KeyCheckCommand(w, app));
    t.Register({"N20"}, false, ClearTieCommand(w, app));
    t.Register({"N17"}, false, UploadCommand(w, app, TfmUpload::kFirmware));
    t.Register({"N18"}, false, UploadCommand(w, app, TfmUpload::kApplication));
    t.Register({"N23"}, false, UploadCommand(w, app, TfmUpload::kFile));
    t.Register({"N22"}, false, ReadFileCommand(w, app));
}

} // namespace vesk::ui
