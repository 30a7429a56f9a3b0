#pragma once
// How a grid is described: one row per column saying what it shows and how it is
// edited. The workspace builds its grids from these, the main window's cell rules read
// them, and exports and printouts take headers and order from them.
#include <string>
#include <vector>

namespace vesk {

// The first column numbers the rows (port, number, key); a row is numbered when it is
// filled.
constexpr int kKeyColumn = 0;

// How a cell is edited in place.
enum class TCellEdit { None, Text, Number, Pick };

// Where the entries of a pick list come from.
enum class TPickList {
    None,
    TypeNames,     // every catalogue type by name
    TimerObjects,  // type names, or only "定时" for timer 0; nothing while no timer is shown
    FeedbackModes, // "无" and the feedback names of the row's type
    DisplayModes,  // "无", "同步", "反显"
};

// What a double-click on a cell opens (a single click for LiveOperation).
enum class TCellDialog { None, Address, Operation, Time, LiveOperation };

// What follows a value a dialog put into a cell.
enum class TAfterEdit {
    Save,            // the editor takes the grid
    SaveAndShow,     // ... and shows the item again (names follow the address)
    PortTypeAndShow, // the type column follows the addressed port first
};

struct TGridColumn {
    const char* header = "";
    int width = 60;
    TCellEdit edit = TCellEdit::None;
    TPickList pick = TPickList::None;
    // Editing needs a value in the row's first column (a numbered row).
    bool editNeedsKey = false;
    TCellDialog dialog = TCellDialog::None;
    // The column whose type name the dialog is given; the dialog opens only when that
    // cell is filled. -1: none.
    int typeColumn = -1;
    // The dialog opens only on a numbered row.
    bool dialogNeedsKey = false;
    TAfterEdit after = TAfterEdit::Save;
    // A new pick here puts "无" into this column. -1: none.
    int pickResets = -1;
};

struct TGridDescription {
    std::vector<TGridColumn> columns;
    int fixedCols = 0;
    // After an in-place edit the rows are sorted by this column first. -1: not sorted.
    int sortOnEdit = -1;

    const TGridColumn* Column(int col) const {
        return col >= 0 && col < static_cast<int>(columns.size())
                   ? &columns[static_cast<size_t>(col)]
                   : nullptr;
    }
    std::vector<std::string> Headers() const;
    std::vector<int> Widths() const;
};

} // namespace vesk
