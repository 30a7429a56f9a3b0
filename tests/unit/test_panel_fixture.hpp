#pragma once
// The device editor with the panel, sensor and virtual key editors over the bundled
// catalogue (KP04 keys 1-4, KP05 keys 1-4,7, SR03 sensors 1-3, RM08 eight switches),
// with a captured log.
#include "common/log.hpp"
#include "common/prompt.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_virtual.hpp"
#include "editors/workspace.hpp"
#include "test_rig.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vesk::testing {

struct TKeyRig : TCapturedLog {
    TWorkspace ws;
    std::unique_ptr<TAppDeviceName> dev;
    std::unique_ptr<TAppPanel> panels;
    std::unique_ptr<TAppPanel> sensors;
    std::unique_ptr<TAppVirtual> virt;
    int snapshots = 0;

    TKeyRig() {
        ws.defs.Load(kBundledCatalogue);
        dev = std::make_unique<TAppDeviceName>(ws);
        panels = std::make_unique<TAppPanel>(ws, kPanelKind);
        sensors = std::make_unique<TAppPanel>(ws, kSensorKind);
        virt = std::make_unique<TAppVirtual>(ws);
        for (TKeyGridEditor* e : Editors()) {
            e->onRecordChange = [this] { ++snapshots; };
            e->sceneNameOf = [](const std::string& ip, int64_t n) {
                return "场景" + std::to_string(n) + "@" + ip;
            };
            e->timerNameOf = [](const std::string& ip, int64_t n) {
                return "定时" + std::to_string(n) + "@" + ip;
            };
        }
    }
    std::vector<TKeyGridEditor*> Editors() { return {panels.get(), sensors.get(), virt.get()}; }

    TTreeModel& Tree(int cat) { return ws.trees[static_cast<size_t>(cat)]; }
    TGridModel& Grid(int cat) { return *ws.grids[static_cast<size_t>(cat)]; }

    // A tree as captions, one line per node, children indented.
    std::string TreeText(int cat) { return testing::TreeText(Tree(cat)); }
    // Column c of every data row, joined by ",".
    std::string Column(int cat, int c) {
        std::string out;
        for (int r = 1; r < Grid(cat).RowCount(); ++r)
            out += (r > 1 ? "," : "") + Grid(cat).Cell(c, r);
        return out;
    }
    static std::string Keys(const TPanelNodeData& block) {
        std::string out;
        for (const auto& k : block.panels)
            out += (out.empty() ? "" : ",") + std::to_string(k.key);
        return out;
    }
    TPanelNodeData* Panel(TAppPanel& ed, const std::string& ip, int id) {
        TTreeNode* n = ed.FindPanelNode(ip, id);
        return n ? n->DataAs<TPanelNodeData>() : nullptr;
    }
};

} // namespace vesk::testing
