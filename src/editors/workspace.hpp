#pragma once
// Everything the main window creates at start-up and every Part may reach: the
// catalogue, the six trees and grids, the six editors and the dialogs. One per run
// (tests make their own).
#include "catalogue/sys_defines.hpp"
#include "common/grid_model.hpp"
#include "common/tree_model.hpp"
#include "editors/grid_columns.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

class TEditor;

enum TCategory { catDevices = 0, catScenes, catTimers, catPanels, catSensors, catVirtual };
constexpr int kCategoryCount = 6;
constexpr std::array<TCategory, kCategoryCount> kAllCategories = {
    catDevices, catScenes, catTimers, catPanels, catSensors, catVirtual};

struct TWorkspace {
    TSysDefines defs;

    std::array<TTreeModel, kCategoryCount> trees;
    // gridDevName, gridScence, gridTimer, gridPanel, gridSence, gridVirtual
    std::array<std::unique_ptr<TGridModel>, kCategoryCount> grids;
    // How each grid's columns show and edit; the grids are built from these.
    std::array<const TGridDescription*, kCategoryCount> columns;
    // Filled by the editors' owner; none until then.
    std::array<TEditor*, kCategoryCount> editors{};

    TWorkspace();
    TEditor* Editor(TCategory category) const { return editors[static_cast<size_t>(category)]; }

    // Caption of the title panel pnName, set by the editors' Activate.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text) {
        caption_ = text;
        if (onCaptionChanged) onCaptionChanged(text);
    }
    std::function<void(const std::string&)> onCaptionChanged;

  private:
    std::string caption_;
};

} // namespace vesk
