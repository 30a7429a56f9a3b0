#include "ui/commands.hpp"

#include "shell/vesk_app.hpp"
#include "ui/main_window.hpp"

namespace vesk::ui {

void RegisterToolCommands(TfmMain& win, TVeskApp& app) {
    [[maybe_unused]] TCommandTable& t = app.ctl.commands;
    [[maybe_unused]] TfmMain& w = win;
    // One line per tool, e.g.:
    // t.Register({"N31"}, false, [&w, &app] { ShowDiscoveryForm(w, app); });
}

} // namespace vesk::ui
