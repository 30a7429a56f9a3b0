#include "ui/commands.hpp"

#include "shell/vesk_app.hpp"
#include "ui/main_window.hpp"
#include "ui/serial_form.hpp"
#include "ui/udpset_form.hpp"

namespace vesk::ui {

void RegisterToolCommands(TfmMain& win, TVeskApp& app) {
    TCommandTable& t = app.ctl.commands;
    TfmMain& w = win;
    t.Register({"N31"}, false, [&w, &app] { ShowDiscoveryForm(w, app); });
    t.Register({"IP1", "sSpeedButton4"}, false, [&w] { ShowNetworkSettings(w); });
}

} // namespace vesk::ui
