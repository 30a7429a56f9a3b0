/*
 * Registers the online tools' commands, the grid's export and import, printing, project check,
 * simulation, gateway diff and the about box in the app's command table, each under one or more
 * names. Tool windows that keep state are created here, once, when their command function is made,
 * and every later invocation reuses them. Export, import and the three print commands act on the
 * category currently shown and do nothing when none is shown.
 */
#include "ui/commands.hpp"

#include "shell/vesk_app.hpp"
#include "tools/upload.hpp"
#include "ui/about_form.hpp"
#include "ui/check_form.hpp"
#include "ui/diff_form.hpp"
#include "ui/grid_printer.hpp"
#include "ui/main_window.hpp"
#include "ui/serial_form.hpp"
#include "ui/tool_forms.hpp"
#include "ui/udpset_form.hpp"

namespace vesk::ui {

namespace {
// Prints the visible grid one way; with no category shown nothing is printed.
void PrintVisibleGrid(TfmMain& w, TVeskApp& app,
                      void (*how)(QWidget*, const TPrintRows&, int fixedCols)) {
    // The rows come from gridCsv for that category and the fixed column count from the workspace's
    // column set; both go to the chosen printing function unchanged.
    const std::optional<TCategory> c = app.ctl.Category();
    if (!c) return;
    how(&w, app.gridCsv.GridRows(*c), app.ws.columns[*c]->fixedCols);
}
} // namespace

void RegisterToolCommands(TfmMain& win, TVeskApp& app) {
    TCommandTable& t = app.ctl.commands;
    TfmMain& w = win;
    t.Register({"N31"}, false, [&w, &app] { ShowDiscoveryForm(w, app); });
    t.Register({"IP1", "sSpeedButton4"}, false, [&w] { ShowNetworkSettings(w); });
    t.Register({"N35", "sSpeedButton3"}, false, SetTimeCommand(w, app));
    t.Register({"N36"}, false, KeyCheckCommand(w, app));
    t.Register({"N20"}, false, ClearTieCommand(w, app));
    // The three upload commands share one maker and differ only by kind, which picks the remote
    // name and whether the firmware name check applies.
    t.Register({"N17"}, false, UploadCommand(w, app, TfmUpload::kFirmware));
    t.Register({"N18"}, false, UploadCommand(w, app, TfmUpload::kApplication));
    t.Register({"N23"}, false, UploadCommand(w, app, TfmUpload::kFile));
    t.Register({"N22"}, false, ReadFileCommand(w, app));
    t.Register({"N8"}, false, [&app] {
        if (auto c = app.ctl.Category()) app.gridCsv.Export(*c);
    });
    t.Register({"N9"}, false, [&app] {
        if (auto c = app.ctl.Category()) app.gridCsv.Import(*c);
    });
    t.Register({"N11"}, false, [&w, &app] { PrintVisibleGrid(w, app, PrintWithDialog); });
    t.Register({"N11Preview"}, false, [&w, &app] { PrintVisibleGrid(w, app, PrintPreview); });
    t.Register({"N11Pdf"}, false, [&w, &app] { PrintVisibleGrid(w, app, PrintToPdfFile); });
    t.Register({"NCheck"}, true, CheckCommand(w, app));
    t.Register({"NSim"}, false, SimulationCommand(w, app));
    t.Register({"NDiff"}, true, GatewayDiffCommand(w, app));
    t.Register({"N40"}, false, [&w] { ShowAbout(&w); });
}

} // namespace vesk::ui
