#include "project/project_report.hpp"

#include "editors/dev_node_data.hpp"
#include "editors/editor.hpp"
#include "editors/virtual_data.hpp"
#include "project/application.hpp"

namespace vesk {

namespace {
// The report goes to terminals: names from the file are shown, never obeyed.
std::string E(const std::string& text) {
    return EscapeControls(text);
}
} // namespace

std::string ProjectReport(const TWorkspace& ws) {
    std::string out;
    const TTreeModel& devices = ws.trees[catDevices];
    for (size_t i = 0; i < devices.Count(); ++i) {
        const TTreeNode* host = devices.Root(i);
        out += E(host->Caption()) + "\n";
        for (size_t k = 0; k < host->Count(); ++k) {
            const TTreeNode* dev = host->Child(k);
            out += "  " + E(dev->Caption()) + "\n";
            auto* d = dev->DataAs<TDevNodeData>();
            if (!d) continue;
            for (const auto& p : d->ports)
                out += "    " + std::to_string(p.port) + "\t" + E(p.type ? p.type->name : "") +
                       "\t" + E(p.name1) + "\t" + E(p.name2) + "\t" + E(p.name3) + "\t" +
                       E(p.name4) + "\n";
        }
    }
    // The other trees hold one node per gateway with its scenes, timers or panels below
    // it; a virtual key gateway holds its keys itself.
    for (TCategory cat : kAllCategories) {
        if (cat == catDevices || !ws.Editor(cat)) continue;
        const TTreeModel& tree = ws.trees[static_cast<size_t>(cat)];
        std::string line = std::string(kSectionNames[cat]) + ":";
        for (size_t i = 0; i < tree.Count(); ++i) {
            const TTreeNode* host = tree.Root(i);
            std::string ip = host->Caption().substr(0, host->Caption().find(" - "));
            if (auto* h = host->DataAs<THostData>()) ip = h->ip;
            size_t count = host->Count();
            if (auto* keys = host->DataAs<TVirPanelHostNodeData>())
                count = keys->block.panels.size();
            line += " " + E(ip) + "=" + std::to_string(count);
        }
        out += line + "\n";
    }
    return out;
}

} // namespace vesk
