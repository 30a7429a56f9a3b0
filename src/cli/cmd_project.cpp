// vesk project show: a project file read through the same editors as the window.
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/app_virtual.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project/project_report.hpp"

#include <iostream>

namespace vesk::cli {

namespace {

// Implements "project show". Show builds an application and loads the file into its editors with
// LoadProjectFile, returning 1 when that fails. Otherwise it prints ProjectReport of the workspace
// to standard output. The registrar binds the FILE argument to g_file, and the callback stores
// Show's result as the exit code.
int Show(const std::string& file) {
    auto app = MakeApp();
    if (!LoadProjectFile(*app, file)) return 1;
    std::cout << ProjectReport(app->ws);
    return 0;
}

std::string g_file;

const TRegistrar reg("project", [](CLI::App& app) {
    auto* project = app.add_subcommand("project", "Project files");
    project->require_subcommand(1);
    auto* show = project->add_subcommand(
        "show", "Print the device tree with its ports, and a line per other category");
    show->add_option("FILE", g_file, "Project file")->required();
    AddCatalogueOption(show);
    show->callback([] { SetExitCode(Show(g_file)); });
});

} // namespace

} // namespace vesk::cli
