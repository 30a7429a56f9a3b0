#pragma once
// The main window's rules without widgets: category switch, action buttons, the tree
// popup, which grid cells edit how, where clicks and double-clicks go, the delete
// cascade and the close query. TfmMain shows this state and forwards its events here.
#include "editors/editor.hpp"
#include "editors/workspace.hpp"
#include "shell/command_table.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

using TCellEditorKind = TCellEdit;

struct TCellEditor {
    TCellEditorKind kind = TCellEditorKind::None;
    TStrings items; // drop-down entries
};

// One of the six action buttons under the grid (Panel15..Panel20), in its place.
struct TActionButton {
    std::string caption;
    TGridAction action = TGridAction::AddRow;
    bool visible = false;
};

struct TPopupState {
    bool newVisible = false;
    bool editVisible = false;
    bool deleteVisible = false;
};

// The project commands the main window runs; supplied by the project manager.
struct TProjectCommands {
    std::function<bool()> isOpen;
    std::function<void()> newProject, openProject, save, saveAs, close, undo, redo;
    // A change spanning several editors becomes one undo step.
    std::function<void(const std::function<void()>&)> asOneChange;
    // Save to the project file; false when it failed.
    std::function<bool()> saveForClose;
    std::function<void()> closeWithoutSave;
    // Unsaved changes, and the open project's file (empty without one).
    std::function<bool()> isModified;
    // Makes isModified exact: waits for the work on changes still pending.
    std::function<void()> settle;
    std::function<std::string()> path;
    // Opens a project file without the dialog (recent projects); true when it opened.
    std::function<bool(const std::string&)> openPath;
    // Set by the window: runs after the project opened, closed, moved or changed its
    // modified state.
    std::function<void()> onStateChanged;
};

// Dialogs opened from grid double-clicks; each returns the new cell text, or none on
// Cancel.
struct TCellDialogs {
    std::function<std::optional<std::string>(const TType* type, const std::string& text)> address;
    std::function<std::optional<std::string>(const TType* type, const std::string& text)> operation;
    std::function<std::optional<std::string>(const std::string& text, bool timerZero)> time;
    // Live mode of the operation dialog from the device grid's "操作" column.
    std::function<void(const std::string& ip, int device, int port, const TType* type)>
        liveOperation;
    // The device editor's PortTypeName: type name of a device port on a gateway.
    std::function<std::string(const std::string& ip, int device, int position)> portTypeName;
};

class TMainController {
  public:
    explicit TMainController(TWorkspace& ws);

    TWorkspace& Workspace() { return ws_; }
    // None until a category is first chosen.
    std::optional<TCategory> Category() const { return category_; }
    const std::array<TActionButton, 6>& Actions() const { return actions_; }

    TProjectCommands project;
    TCellDialogs dialogs;
    // Menu and toolbar commands by object name.
    TCommandTable commands;
    // The GUI refreshes visibility and captions after these change.
    std::function<void()> onCategoryChanged;

    // Logs "请先打开工程！" and answers false without a project.
    bool NeedsProject();

    void SwitchCategory(TCategory category);

    // An action of a shown button; nothing when no shown button offers it. Returns the
    // network job to run, if any (the GUI runs it off the GUI thread).
    TEditor::TJob ClickAction(TGridAction action);

    // Tree popup on one of tvDevices, tvScence, tvTimer.
    TPopupState PopupOpened(TCategory category, TTreeNode* underPointer);
    void PopupNew();
    void PopupEdit();
    void PopupDelete();

    // Grid cell rules and events (row 0 is the header).
    TCellEditor CellEditor(TCategory category, int col, int row) const;
    void CellClicked(TCategory category, int row, int col);
    void CellDoubleClicked(TCategory category, int row, int col);
    void EditChanged(TCategory category);
    void EditDone(TCategory category);
    void DropDownChanged(TCategory category, int row, int col);
    // Delete on selected cells (column, row): empties those that edit as plain text and
    // stores them as one change; logs how many it emptied.
    void ClearCells(TCategory category, const std::vector<std::pair<int, int>>& cells);

    // Asked when the main window is to close: true lets it close. "是否保存工程" comes
    // only when there is something to save.
    bool CloseQuery();

  private:
    void RegisterProjectCommands();
    TEditor* Ed(TCategory category) const { return ws_.Editor(category); }
    TStrings TypeNames() const;
    // What "删除" on the device tree takes away with node, for the question's detail.
    std::string DeleteDetail(const TTreeNode* node) const;
    const TGridDescription& Columns(TCategory category) const;
    // Entries of a pick list for a row; none when the list cannot be offered now.
    std::optional<TStrings> PickItems(TPickList list, TCategory category, int row) const;
    void ReplaceCell(TCategory category, int row, int col, const std::string& text);

    TWorkspace& ws_;
    std::optional<TCategory> category_;
    std::array<TActionButton, 6> actions_;
    std::optional<TCategory> popupCategory_;
    TTreeNode* popupNode_ = nullptr;
};

} // namespace vesk
