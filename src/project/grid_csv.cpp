/*
 * Moves a category's grid to and from a CSV file. Export writes the column description's headers
 * and the grid's data rows in one atomic write, then has the editor save its grid. Import drops
 * the file's first line, fits each row to the column count and refills the grid inside one change
 * batch, then the editor rebuilds from it and saves. Both paths first require that the category
 * shows an item; the GUI supplies its file dialogs through onExportPath/onImportPath and the scene
 * import choice through loadForm.
 */
#include "project/grid_csv.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "project/application.hpp"

#include <algorithm>

namespace vesk {

TfmLoad::TChoice TfmLoad::Ask() {
    // choice is reset before showing, so a dialog closed by no button, or a false ShowModal,
    // yields Cancel.
    choice = TChoice::Cancel;
    return ShowModal() ? choice : TChoice::Cancel;
}

TGridCsv::TGridCsv(TWorkspace& ws, TApplicationVesk& project) : ws_(ws), project_(project) {}

std::string TGridCsv::WithCsvExtension(const std::string& path) {
    // Only the file-name part is examined, so a dot in a folder does not count, and a leading dot
    // is no extension: "dir.v1/rows" and ".rows" get ".csv", "rows.txt" is kept.
    std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? path + ".csv" : path;
}

bool TGridCsv::HasItem(TCategory category) const {
    TEditor* ed = ws_.Editor(category);
    if (!ed) return false;
    // The device editor's tree node may be a gateway; only a device has rows.
    if (auto* dev = dynamic_cast<TAppDeviceName*>(ed)) return dev->currentNode != nullptr;
    return ed->CurrentNode() != nullptr;
}

bool TGridCsv::CheckItem(TCategory category) const {
    if (HasItem(category)) return true;
    // The virtual keys say nothing without a gateway shown.
    if (ws_.Editor(category) && category != catVirtual) LogLine("表格无数据");
    return false;
}

TCsvTable TGridCsv::GridRows(TCategory category) const {
    TCsvTable rows;
    if (!ws_.Editor(category)) return rows;
    // Grid row 0 is never exported; the column description's headers stand in its place, so r
    // starts at 1.
    const TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    rows.push_back(ws_.columns[static_cast<size_t>(category)]->Headers());
    for (int r = 1; r < g.RowCount(); ++r)
        rows.push_back(g.RowCells(r));
    return rows;
}

void TGridCsv::Export(TCategory category) {
    if (!ws_.Editor(category) || !onExportPath) return;
    std::optional<std::string> path = onExportPath();
    if (!path || path->empty()) return;
    ExportTo(category, WithCsvExtension(*path));
}

bool TGridCsv::ExportTo(TCategory category, const std::string& path) {
    if (!CheckItem(category)) return false;
    std::string error;
    if (!WriteFileAtomic(path, EncodeCsvFile(GridRows(category)), &error)) {
        Prompt().Message(path + ": " + error, "错误");
        return false;
    }
    TApplicationVesk::TChangeBatch change(project_);
    ws_.Editor(category)->SaveGrid();
    return true;
}

void TGridCsv::Import(TCategory category) {
    if (!ws_.Editor(category) || !onImportPath) return;
    std::optional<std::string> path = onImportPath();
    if (!path || path->empty()) return;
    if (!CheckItem(category)) return;
    // Only scenes ask for a mode; every other category always replaces, and Cancel returns before
    // the file is read.
    TImportMode mode = TImportMode::Replace;
    if (category == catScenes) {
        switch (loadForm.Ask()) {
        case TfmLoad::TChoice::Overwrite:
            break;
        case TfmLoad::TChoice::Append:
            mode = TImportMode::Append;
            break;
        case TfmLoad::TChoice::Cancel:
            return;
        }
    }
    ImportFrom(category, WithCsvExtension(*path), mode);
}

bool TGridCsv::ImportFrom(TCategory category, const std::string& path, TImportMode mode) {
    if (!CheckItem(category)) return false;
    std::string error;
    std::optional<std::string> bytes = ReadFileBytes(path, &error);
    if (!bytes) {
        Prompt().Message(path + ": " + error, "错误");
        return false;
    }
    Take(category, DecodeCsvFile(*bytes), mode);
    return true;
}

namespace {
// Cells holding only whitespace count as empty.
bool RowIsEmpty(const TGridModel& g, int row) {
    for (int c = 0; c < g.ColCount(); ++c)
        if (!Trim(g.Cell(c, row)).empty()) return false;
    return true;
}
} // namespace

void TGridCsv::Take(TCategory category, const TCsvTable& file, TImportMode mode) {
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    const TGridDescription& columns = *ws_.columns[static_cast<size_t>(category)];
    TEditor* ed = ws_.Editor(category);
    // Append takes effect only for scenes, even when ImportFrom is called with it for another
    // category.
    const bool append = mode == TImportMode::Append && category == catScenes;
    // The file's first line stands where the grid's header is; the grid keeps its own
    // headers and columns, each row padded or cut to them.
    TCsvTable rows;
    if (file.size() > 1) rows.assign(file.begin() + 1, file.end());
    // The grid's current data rows, preceded by a header row, are placed after the file's rows.
    if (append) {
        rows.push_back(columns.Headers());
        for (int r = 1; r < g.RowCount(); ++r)
            rows.push_back(g.RowCells(r));
    }
    // Each row is padded with empty cells or cut to the column count.
    for (TCsvRow& row : rows)
        row.resize(columns.columns.size());

    TApplicationVesk::TChangeBatch change(project_);
    g.BeginUpdate();
    g.Clear();
    // One header row plus at least one data row: a file with only a header line gives 2 rows, the
    // second empty; three data lines give 4.
    g.SetRowCount(static_cast<int>(std::max<size_t>(rows.size(), 1)) + 1);
    for (size_t i = 0; i < rows.size(); ++i)
        g.SetRowCells(static_cast<int>(i) + 1, rows[i]);
    g.EndUpdate();

    if (auto* scene = dynamic_cast<TAppScene*>(ed)) {
        if (append) {
            scene->AfterAppendImport();
            // The old grid's empty row would become an action without an object.
            for (int r = g.RowCount() - 1; r >= 1; --r)
                if (g.RowCount() > 2 && RowIsEmpty(g, r)) g.RemoveRow(r);
        }
        scene->RefreshActions();
    } else if (auto* timer = dynamic_cast<TAppTimer*>(ed)) {
        timer->RefreshActions();
    } else if (auto* keys = dynamic_cast<TKeyGridEditor*>(ed)) {
        keys->RefreshKeys();
    }
    // ed is not null here because Take is reached only after CheckItem found an editor.
    ed->SaveGrid();
}

} // namespace vesk
