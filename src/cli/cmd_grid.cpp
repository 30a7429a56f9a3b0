// vesk csv export|import and vesk print: "导出", "导入" and "打印" of the file menu on
// one item of a project file, through the same editor path as the window.
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/app_virtual.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project/grid_csv.hpp"
#ifdef VESK_PRINT
#include "ui/grid_print.hpp"
#endif

#include <climits>
#include <iostream>
#include <optional>
#include <string>

namespace vesk::cli {

namespace {

// Runs the export, import and print commands of a grid on one selected item of a project file. The
// options of all three subcommands land in the shared g_grid. Run checks that exactly one category
// selector is given and loads the project. It then selects the item in its category tree and hands
// the category to the CSV object, which works on the item that selection left in the grid. Only
// import opens the file as the current project, so only its result can be saved; export and print
// just load it.
struct TGridOptions {
    std::string project;
    std::string host;
    // -1 means not given, and the parser's NonNegativeNumber check keeps any given value at 0 or
    // above. So SelectedCategory can test each selector with >= 0. Device, panel and sensor values
    // above the int range find no node in FindItem.
    long long scene = -1, timer = -1, device = -1, panel = -1, sensor = -1;
    bool isVirtual = false;
    // Accepted only together with --scene; Run refuses it with any other selector.
    bool append = false;
    // CSV path for the csv commands, PDF path for print.
    std::string file;
};

// All three subcommands bind to this one object, and only the subcommand named on the command line
// fills it.
TGridOptions g_grid;

// The category the selector names; none unless exactly one is given.
std::optional<TCategory> SelectedCategory(const TGridOptions& o) {
    // Every selector is counted, not just the first one found. "--scene 3 --timer 2" gives given
    // == 2 and so no category, while "--virtual" alone gives catVirtual.
    std::optional<TCategory> category;
    int given = 0;
    const std::pair<bool, TCategory> choices[] = {
        {o.device >= 0, catDevices}, {o.scene >= 0, catScenes},   {o.timer >= 0, catTimers},
        {o.panel >= 0, catPanels},   {o.sensor >= 0, catSensors}, {o.isVirtual, catVirtual}};
    for (const auto& [on, c] : choices)
        if (on) {
            category = c;
            ++given;
        }
    return given == 1 ? category : std::nullopt;
}

// The selected item's tree node, or none.
TTreeNode* FindItem(TVeskApp& app, TCategory category, const TGridOptions& o) {
    // Device, panel and sensor IDs are range-checked before the narrowing cast, so that 4294967297
    // is not wrapped to 1 and matched against device 1. Scene and timer numbers go to their
    // finders unnarrowed.
    switch (category) {
    case catDevices:
        return o.device <= INT_MAX ? app.devices.FindDeviceNode(app.devices.FindHostNode(o.host),
                                                                static_cast<int>(o.device))
                                   : nullptr;
    case catScenes:
        return app.scenes.FindScene(o.host, o.scene);
    case catTimers:
        return app.timers.FindTimer(o.host, o.timer);
    case catPanels:
        return o.panel <= INT32_MAX
                   ? app.panels.FindPanelNode(o.host, static_cast<int32_t>(o.panel))
                   : nullptr;
    case catSensors:
        return o.sensor <= INT32_MAX
                   ? app.sensors.FindPanelNode(o.host, static_cast<int32_t>(o.sensor))
                   : nullptr;
    case catVirtual:
        // For virtual keys the gateway's host node is itself the item, so only --host matters.
        return app.virtualKeys.FindHostNode(o.host);
    default:
        return nullptr;
    }
}

enum class TGridCommand { Export, Import, Print };

// Opens the project as "打开工程" does, shows the item as a click in its tree would and
// runs the menu command on its grid.
int Run(TGridCommand command) {
    const TGridOptions& o = g_grid;
    const std::optional<TCategory> selected = SelectedCategory(o);
    // Example: "--append --timer 1" fails here before anything is loaded, as does a host that is
    // not a dotted IPv4 address.
    if (!IsIPv4(o.host) || !selected || (o.append && selected != catScenes)) {
        LogLine("输入参数非法");
        return 1;
    }
    const TCategory category = *selected;
    const std::string path = AbsolutePath(Trim(o.project));
    auto app = MakeApp();
    TApplicationVesk& project = app->project;
    // Unlike discover's import, a missing project is not started from the template; every grid
    // command needs an existing file.
    if (!FileExists(path)) {
        LogLine("工程文件不存在:" + path);
        return 1;
    }
    // Only an import makes the file the open project, so that it can be saved.
    if (command == TGridCommand::Import) {
        if (!project.OpenProject(path, true)) return 1;
    } else if (!LoadProjectFile(*app, path)) {
        return 1;
    }
    // The window's undo snapshots in the project's tmp/ stay as they are.
    for (TEditor* e : app->ws.editors)
        if (e) e->recording = false;
    app->ctl.SwitchCategory(category);
    // When no node matches, nothing is selected, and HasItem below decides whether the grid still
    // has an item to work on.
    if (TTreeNode* node = FindItem(*app, category, o))
        app->ws.trees[static_cast<size_t>(category)].Select(node);
    TGridCsv& csv = app->gridCsv;
    if (!csv.HasItem(category)) {
        LogLine("表格无数据");
        return 1;
    }
    // The extension is added only for export and import. Print uses the path exactly as given.
    const std::string file = TGridCsv::WithCsvExtension(AbsolutePath(o.file));
    switch (command) {
    case TGridCommand::Export:
        return csv.ExportTo(category, file) ? 0 : 1;
    case TGridCommand::Import:
        // --append adds the file's rows to a scene's grid; without it the grid's rows are
        // replaced.
        if (!csv.ImportFrom(category, file, o.append ? TImportMode::Append : TImportMode::Replace))
            return 1;
        // The import only succeeds if the menu's save path also writes the project back.
        return app->actions.Save() ? 0 : 1;
    case TGridCommand::Print: {
#ifdef VESK_PRINT
        std::string error;
        const std::string pdf = AbsolutePath(o.file);
        // The category's fixed column count is passed along with its rows; on failure the printer
        // fills error, which is shown after the PDF path.
        if (ui::PrintRowsToPdf(csv.GridRows(category),
                               app->ws.columns[static_cast<size_t>(category)]->fixedCols, pdf,
                               error))
            return 0;
        std::cerr << pdf << ": " << error << "\n";
#else
        // Without VESK_PRINT the print subcommand still parses its options but always ends with
        // exit code 1.
        std::cerr << "printing is not built into this program\n";
#endif
        return 1;
    }
    }
    // Reached only by a command value outside the three enumerators.
    return 1;
}

// The selectors are all optional here. The rule of exactly one is enforced by SelectedCategory
// rather than the parser, so a wrong combination is reported in the window's words.
void AddSelectorOptions(CLI::App* sub) {
    sub->add_option("PROJECT", g_grid.project, "Project file")->required();
    sub->add_option("--host", g_grid.host, "Gateway IPv4 address")->required();
    sub->add_option("--scene", g_grid.scene, "Scene number")->check(CLI::NonNegativeNumber);
    sub->add_option("--timer", g_grid.timer, "Timer number")->check(CLI::NonNegativeNumber);
    sub->add_option("--device", g_grid.device, "Device ID")->check(CLI::NonNegativeNumber);
    sub->add_option("--panel", g_grid.panel, "Panel device ID")->check(CLI::NonNegativeNumber);
    sub->add_option("--sensor", g_grid.sensor, "Sensor device ID")->check(CLI::NonNegativeNumber);
    sub->add_flag("--virtual", g_grid.isVirtual, "The gateway's virtual keys");
    AddCatalogueOption(sub);
}

const TRegistrar csvReg("csv", [](CLI::App& app) {
    auto* csv = app.add_subcommand("csv", "A grid of one item as a CSV file");
    // "vesk csv" alone is a parse error; export or import must follow.
    csv->require_subcommand(1);
    auto* exp = csv->add_subcommand("export", "Write the item's grid to FILE (\"导出\")");
    AddSelectorOptions(exp);
    exp->add_option("FILE", g_grid.file, "CSV file (\".csv\" added without extension)")->required();
    exp->callback([] { SetExitCode(Run(TGridCommand::Export)); });
    auto* imp = csv->add_subcommand(
        "import", "Replace the item's grid by FILE, or append for scenes, and save (\"导入\")");
    AddSelectorOptions(imp);
    imp->add_flag("--append", g_grid.append, "Scenes: the file's rows before the present ones");
    imp->add_option("FILE", g_grid.file, "CSV file (\".csv\" added without extension)")->required();
    imp->callback([] { SetExitCode(Run(TGridCommand::Import)); });
});

const TRegistrar printReg("print", [](CLI::App& app) {
    auto* print = app.add_subcommand("print", "Print the item's grid into a PDF file (\"打印\")");
    AddSelectorOptions(print);
    // --pdf fills the same g_grid.file that the csv commands' FILE argument uses.
    print->add_option("--pdf", g_grid.file, "PDF file to write")->required();
    print->callback([] { SetExitCode(Run(TGridCommand::Print)); });
});

} // namespace

} // namespace vesk::cli
