// vesk catalogue: the device models and value types as the editor loads them.
#include "catalogue/sys_defines.hpp"
#include "cli/registry.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"

#include <iostream>

namespace vesk::cli {

namespace {

std::string Join(const TStrings& list, const char* sep) {
    // The separator goes only between items; an empty list gives "".
    std::string out;
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? sep : "") + list[i];
    return out;
}

// Names come from files anyone may have written: shown, never obeyed by the terminal.
std::string E(const std::string& text) {
    return EscapeControls(text);
}

void PrintCatalogue(const TSysDefines& defs) {
    std::cout << "型号 (" << defs.devices().size() << "):\n";
    for (const auto& d : defs.devices()) {
        TStrings ports;
        // Ports are numbered from 1 by their position in [ports], and each shows only the first
        // comma field of its value.
        for (size_t i = 0; i < d->ports.values.size(); ++i)
            ports.push_back(std::to_string(i + 1) + ":" + FieldAt(0, d->ports.values[i], ","));
        std::cout << "  " << E(d->model) << "\tdisplay=" << E(d->display) << "\tkey=" << E(d->key)
                  << "\tsensor=" << E(d->sensor) << "\tports=" << E(Join(ports, " ")) << "\n";
    }
    std::cout << "类型 (" << defs.types().size() << "):\n";
    for (const auto& t : defs.types()) {
        TStrings ops, modes;
        for (const auto& v : t->command.values)
            ops.push_back(FieldAt(0, v, ","));
        // keys[i] is safe here because ReadTid builds keys and values of equal length.
        for (size_t i = 0; i < t->feedback.values.size(); ++i)
            modes.push_back(t->feedback.keys[i] + ":" + FieldAt(0, t->feedback.values[i], ","));
        std::cout << "  " << E(t->typeKey) << "\tid=" << t->id << "\tname=" << E(t->name)
                  << "\toperations=" << E(Join(ops, " ")) << "\tfeedback=" << E(Join(modes, " "))
                  << "\n";
    }
}

const TRegistrar reg("catalogue", [](CLI::App& app) {
    auto* sub = app.add_subcommand("catalogue", "List the device models and value types");
    AddCatalogueOption(sub);
    sub->callback([] {
        // A --catalogue given on the command line overrides the data path.
        std::string dir = Common().catalogue.empty() ? DataPath() : Common().catalogue;
        // The command fails only when both subdirectories are missing; one of them is enough.
        if (!DirectoryExists(JoinPath(dir, "devices")) &&
            !DirectoryExists(JoinPath(dir, "types"))) {
            std::cerr << "定义目录不存在: " << dir << "\n";
            SetExitCode(1);
            return;
        }
        TSysDefines defs;
        defs.Load(dir);
        PrintCatalogue(defs);
        SetExitCode(0);
    });
});

} // namespace

} // namespace vesk::cli
