/*
 * Turns main-window events into calls on the workspace's per-category editors, grids and trees.
 * SwitchCategory records the current category and fills the six action buttons. ClickAction and
 * the cell and popup handlers then act on that category's editor, and they ask before gateway
 * content or a device-tree item is removed. Grid edits are stored through the editor's SaveGrid,
 * and several handlers log what went by counting keyed rows before and after. Project-level work
 * goes through the TProjectCommands callbacks, and each one is checked for being set before it is
 * called.
 */
#include "shell/main_controller.hpp"

#include "catalogue/sys_defines.hpp"
#include "common/log.hpp"
#include "common/prompt.hpp"
#include "editors/dev_node_data.hpp"
#include "editors/panel_data.hpp"
#include "editors/virtual_data.hpp"

#include <algorithm>
#include <span>

namespace vesk {

namespace {
const char* kNeedProject = "请先打开工程！";

// Data rows that hold an item (their key cell is filled).
int KeyedRows(const TGridModel& g) {
    // Starts at row 1 because row 0 is the header. For example, data rows 1 to 4 with row 3's key
    // cell empty give 3.
    int rows = 0;
    for (int r = 1; r < g.RowCount(); ++r)
        if (!g.Cell(kKeyColumn, r).empty()) ++rows;
    return rows;
}

// Counts the key panels held by a panel node, and gives 0 for a null node or a node whose data is
// not TPanelNodeData.
size_t KeysOf(const TTreeNode* panelNode) {
    auto* p = panelNode ? panelNode->DataAs<TPanelNodeData>() : nullptr;
    return p ? p->panels.size() : 0;
}

// Gateway exchanges that remove something from a gateway: nothing can bring it back.
bool RemovesFromGateway(TGridAction action) {
    return action == TGridAction::DeleteOnGateway || action == TGridAction::ClearBindings;
}

// Holds the caption and action for one button place. The tables below list them in place order, so
// entry i fills actions_[i].
struct TButtonPlace {
    const char* caption;
    TGridAction action;
};

// The shown action buttons of a category, from the first place on.
std::span<const TButtonPlace> ButtonsOf(TCategory category) {
    using A = TGridAction;
    // Scenes show five buttons, timers six and the key categories four. Devices show none, so
    // every place is hidden there.
    static constexpr TButtonPlace scenes[] = {{"增加", A::AddRow},
                                              {"清空", A::ClearRows},
                                              {"载入", A::Load},
                                              {"调用", A::Call},
                                              {"删除", A::DeleteOnGateway}};
    static constexpr TButtonPlace timers[] = {{"增加", A::AddRow},    {"清空", A::ClearRows},
                                              {"载入", A::Load},      {"开启", A::SwitchOn},
                                              {"关闭", A::SwitchOff}, {"删除", A::DeleteOnGateway}};
    static constexpr TButtonPlace keys[] = {{"增加", A::AddRow},
                                            {"清空", A::ClearRows},
                                            {"清除", A::ClearBindings},
                                            {"设置", A::SetBindings}};
    switch (category) {
    case catDevices:
        return {};
    case catScenes:
        return scenes;
    case catTimers:
        return timers;
    default: // panels, sensors, virtual keys
        return keys;
    }
}

// The timer shown in the timer grid, as its number; none when no timer is shown.
std::optional<int64_t> ShownTimerNumber(TEditor* timers) {
    // The number is the shown node's OrderKey. Only a node of kind Timer counts, so a host node or
    // an empty selection gives none.
    if (!timers) return std::nullopt;
    TTreeNode* n = timers->CurrentNode();
    if (!n || !n->Data() || n->Data()->Kind() != TNodeKind::Timer) return std::nullopt;
    return n->Data()->OrderKey();
}
} // namespace

TMainController::TMainController(TWorkspace& ws) : ws_(ws) {
    commands.needsProject = [this] { return NeedsProject(); };
    RegisterProjectCommands();
    // A selection change shows the node in the owning editor's grid.
    for (TCategory c : kAllCategories) {
        auto& tree = ws_.trees[static_cast<size_t>(c)];
        // Only trees without a selection handler get this one, so a handler that is already set is
        // kept.
        if (!tree.onSelectionChanged)
            tree.onSelectionChanged = [this, c](TTreeNode* n) {
                if (TEditor* ed = Ed(c)) ed->ShowNode(n);
            };
    }
}

void TMainController::RegisterProjectCommands() {
    // Looked up when run: the project manager fills these in after construction.
    auto call = [this](std::function<void()> TProjectCommands::*f) {
        return [this, f] {
            if (project.*f) (project.*f)();
        };
    };
    using P = TProjectCommands;
    // New, open and save-as run without an open project. Save, close, undo and redo are refused
    // with the log line instead.
    commands.Register({"N3", "SbNewPrj"}, false, call(&P::newProject));
    commands.Register({"N4", "TbOpenPrj"}, false, call(&P::openProject));
    commands.Register({"N5", "TbSavePrj"}, true, call(&P::save));
    commands.Register({"N6"}, false, call(&P::saveAs));
    commands.Register({"TbClose"}, true, call(&P::close));
    commands.Register({"N15", "sSpeedButton6"}, true, call(&P::undo));
    commands.Register({"N16", "sSpeedButton7"}, true, call(&P::redo));
}

bool TMainController::NeedsProject() {
    // An unset isOpen counts as no project, the same as one that answers false.
    if (project.isOpen && project.isOpen()) return true;
    LogLine(kNeedProject);
    return false;
}

void TMainController::SwitchCategory(TCategory t) {
    // An out-of-range value is ignored and leaves the category and the buttons as they were.
    if (t < 0 || t >= kCategoryCount) return;
    category_ = t;
    // Hidden buttons keep their last caption.
    const auto shown = ButtonsOf(t);
    // For example, switching to scenes shows places 0 to 4 and hides place 5. Place 5 keeps its
    // timer action, but ClickAction ignores it because only visible buttons count.
    for (size_t i = 0; i < actions_.size(); ++i) {
        actions_[i].visible = i < shown.size();
        if (!actions_[i].visible) continue;
        actions_[i].caption = shown[i].caption;
        actions_[i].action = shown[i].action;
    }
    if (TEditor* ed = Ed(t)) {
        ed->Activate();
        // Categories at or after catPanels sync with the devices first, and the devices grid
        // itself is not redrawn here.
        if (t >= catPanels) ed->SyncWithDevices();
        if (t != catDevices) ed->ShowNode(ed->CurrentNode());
    }
    if (onCategoryChanged) onCategoryChanged();
}

TEditor::TJob TMainController::ClickAction(TGridAction action) {
    // Does nothing before a category is chosen, or on devices, which has no buttons.
    if (!category_ || *category_ == catDevices) return {};
    const TCategory category = *category_;
    TEditor* ed = Ed(category);
    const bool offered = std::any_of(actions_.begin(), actions_.end(), [&](const auto& a) {
        return a.visible && a.action == action;
    });
    if (!ed || !offered) return {};
    // Adding and clearing rows are local grid edits, so they return no network job.
    if (action == TGridAction::AddRow) {
        ed->AddRow();
        return {};
    }
    if (action == TGridAction::ClearRows) {
        // Undo brings the rows back; the log says what went.
        const TGridModel& g = *ws_.grids[category];
        // The rows are counted before ClearRows so the log can say how many went.
        const int rows = KeyedRows(g);
        TTreeNode* cur = ed->CurrentNode();
        const std::string what = cur ? cur->Caption() : std::string();
        ed->ClearRows();
        // Logs only when rows existed and afterwards at most one data row remains with an empty
        // key. A ClearRows that left rows in place therefore logs nothing.
        if (rows > 0 && g.RowCount() <= 2 && g.Cell(kKeyColumn, 1).empty())
            LogLine("已清空" + what + "的" + std::to_string(rows) + "行");
        return {};
    }
    TTreeNode* cur = ed->CurrentNode();
    if (!cur || !cur->Data()) return {};
    // Outside the virtual category the current node must have a parent with data, which is its
    // gateway. In the virtual category the current node itself is the gateway.
    if (category != catVirtual && (!cur->Parent() || !cur->Parent()->Data())) return {};
    if (RemovesFromGateway(action)) {
        const TTreeNode* gw = category == catVirtual ? cur : cur->Parent();
        auto* host = gw->DataAs<THostData>();
        // The question names the gateway by its host ip, or by the node caption when the node has
        // no THostData.
        const std::string ip = host ? host->ip : gw->Caption();
        const std::string question = action == TGridAction::DeleteOnGateway
                                         ? "确定要从网关" + ip + "删除" + cur->Caption() + "吗？"
                                         : "确定要清除网关" + ip + "上" +
                                               (category == catVirtual ? "虚键" : cur->Caption()) +
                                               "的按键绑定吗？";
        // Any answer but Yes cancels and returns no job.
        if (Prompt().AskDetailed(question, "网关上的内容删除后无法撤销。", false) != TAnswer::Yes)
            return {};
    }
    // Every other action returns the editor's job for the caller to run.
    return ed->ActionJob(action);
}

TPopupState TMainController::PopupOpened(TCategory category, TTreeNode* node) {
    // Remembers the category and node for the later PopupNew, PopupEdit and PopupDelete, and
    // selects the node so that edit and delete act on it.
    popupCategory_ = category;
    popupNode_ = node;
    if (node) ws_.trees[category].Select(node);
    TPopupState s;
    // New shows over empty space or a top-level node, and edit and delete show otherwise and
    // always on the device tree. For example, right-clicking a child in the scene tree hides new
    // and shows edit and delete.
    s.newVisible = !node || !node->Parent();
    s.editVisible = s.deleteVisible = !s.newVisible || category == catDevices;
    return s;
}

void TMainController::PopupNew() {
    // popupNode_ is null over empty space, and NewItem receives it as it is.
    if (!NeedsProject() || !popupCategory_) return;
    if (TEditor* ed = Ed(*popupCategory_)) ed->NewItem(popupNode_);
}

void TMainController::PopupEdit() {
    if (!popupCategory_ || !NeedsProject()) return;
    auto& tree = ws_.trees[*popupCategory_];
    TEditor* ed = Ed(*popupCategory_);
    TTreeNode* selected = tree.Selected();
    if (!ed || !selected) return;
    // The device editor works on the popup node (none over empty space: nothing to
    // edit), the others on the selection.
    TTreeNode* target = selected;
    if (popupCategory_ == catDevices) {
        // The popup node must still be in the tree, otherwise nothing is edited.
        if (!tree.Contains(popupNode_)) return;
        target = popupNode_;
    }
    ed->EditItem(target);
    // Re-sorts the tree after the edit, so the edited item takes its place in the tree's order.
    tree.Sort();
}

void TMainController::PopupDelete() {
    if (!popupCategory_) return;
    auto& tree = ws_.trees[*popupCategory_];
    TTreeNode* node = tree.Selected();
    TEditor* ed = Ed(*popupCategory_);
    if (!node || !ed) return;
    // The caption is copied before DeleteNode, which may remove the node.
    const std::string caption = node->Caption();
    if (popupCategory_ != catDevices) {
        ed->DeleteNode(node);
        // Logs only when the node really left the tree, so a refused delete leaves no log line.
        if (!tree.Contains(node)) LogLine("已删除" + caption);
        return;
    }
    if (Prompt().AskDetailed("确定要删除吗？", DeleteDetail(node), false) != TAnswer::Yes) return;
    // Drops the device from the virtual, panel and sensor editors, and for a top-level gateway
    // also deletes its host nodes in scenes and timers. The node itself is deleted last, so it
    // stays valid for the other editors' lookups.
    auto cascade = [&] {
        for (TCategory c : {catVirtual, catPanels, catSensors})
            if (TEditor* other = Ed(c)) other->DropDevice(node);
        auto* host = node->DataAs<THostData>();
        if (!node->Parent() && host) {
            for (TCategory c : {catScenes, catTimers})
                if (TEditor* other = Ed(c))
                    if (TTreeNode* h = other->FindHostNode(host->ip)) other->DeleteNode(h);
        }
        ed->DeleteNode(node);
    };
    // Runs the cascade as one undo step when the project offers that, otherwise as separate steps.
    if (project.asOneChange)
        project.asOneChange(cascade);
    else
        cascade();
    // Cleared because the popup node has just been deleted.
    popupNode_ = nullptr;
}

std::string TMainController::DeleteDetail(const TTreeNode* node) const {
    auto* host = node->DataAs<THostData>();
    // For a top-level gateway, counts its devices, its scenes and timers (the children of its host
    // node in those editors), and the keys across panels, sensors and the virtual block.
    if (!node->Parent() && host) {
        auto itemsOf = [&](TCategory category) -> size_t {
            const TEditor* e = Ed(category);
            const TTreeNode* h = e ? e->FindHostNode(host->ip) : nullptr;
            return h ? h->Count() : 0;
        };
        // For example, two panel nodes with 4 and 6 panels, no sensors and a virtual block of 3
        // panels give 13 keys.
        size_t keys = 0;
        for (TCategory c : {catPanels, catSensors})
            if (const TEditor* e = Ed(c))
                if (const TTreeNode* h = e->FindHostNode(host->ip))
                    for (size_t i = 0; i < h->Count(); ++i)
                        keys += KeysOf(h->Child(i));
        if (const TEditor* e = Ed(catVirtual))
            if (const TTreeNode* h = e->FindHostNode(host->ip))
                if (auto* v = h->DataAs<TVirPanelHostNodeData>()) keys += v->block.panels.size();
        return "将删除网关" + host->ip + "及其" + std::to_string(node->Count()) + "个设备、" +
               std::to_string(itemsOf(catScenes)) + "个场景、" +
               std::to_string(itemsOf(catTimers)) + "个定时、" + std::to_string(keys) + "个按键。";
    }
    // For a device, only panel or sensor nodes under the same gateway whose id equals the device's
    // id add their panels.
    std::string detail = "将删除" + node->Caption();
    auto* dev = node->DataAs<TDevNodeData>();
    auto* parent = node->Parent() ? node->Parent()->DataAs<THostData>() : nullptr;
    size_t keys = 0;
    if (dev && parent)
        for (TCategory c : {catPanels, catSensors})
            if (const TEditor* e = Ed(c))
                if (const TTreeNode* h = e->FindHostNode(parent->ip))
                    for (size_t i = 0; i < h->Count(); ++i)
                        if (auto* p = h->Child(i)->DataAs<TPanelNodeData>();
                            p && p->id == dev->info.id)
                            keys += p->panels.size();
    // The key count is added only when it is nonzero, so a device without keys reads "将删除"
    // followed by its caption and "。".
    if (keys > 0) detail += "及其" + std::to_string(keys) + "个按键";
    return detail + "。";
}

TStrings TMainController::TypeNames() const {
    TStrings names;
    for (const auto& t : ws_.defs.types())
        names.push_back(t->name);
    return names;
}

const TGridDescription& TMainController::Columns(TCategory category) const {
    // The category must be in range, because the index is not checked here.
    return *ws_.columns[static_cast<size_t>(category)];
}

std::optional<TStrings> TMainController::PickItems(TPickList list, TCategory category,
                                                   int row) const {
    switch (list) {
    case TPickList::None:
        return std::nullopt;
    case TPickList::TypeNames:
        return TypeNames();
    case TPickList::TimerObjects: {
        // Timer 0 offers only "定时", and other timers offer every type name. With no timer shown
        // the column gets no pick list.
        auto n = ShownTimerNumber(Ed(catTimers));
        if (!n) return std::nullopt;
        return *n == 0 ? TStrings{"定时"} : TypeNames();
    }
    case TPickList::FeedbackModes: {
        // "无" comes first. Each feedback entry adds its text up to the first comma, and RowType is
        // asked with row - 1.
        TStrings items{"无"};
        const TEditor* ed = Ed(category);
        if (const TStrings* fb = TSysDefines::FeedbackNames(ed ? ed->RowType(row - 1) : nullptr))
            for (const auto& v : *fb)
                items.push_back(FieldAt(0, v, ","));
        return items;
    }
    case TPickList::DisplayModes:
        return TStrings{"无", "同步", "反显"};
    }
    // Reached only for a list value outside the enumerators.
    return std::nullopt;
}

TCellEditor TMainController::CellEditor(TCategory category, int col, int row) const {
    TCellEditor e;
    // An out-of-range category, the header row, an unknown column or a row past the grid all give
    // kind None, which means no editor.
    if (category < 0 || category >= kCategoryCount || row < 1) return e;
    const TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    const TGridColumn* c = Columns(category).Column(col);
    if (!c || row >= g.RowCount()) return e;
    // Columns marked editNeedsKey edit only on rows whose key cell holds an item.
    if (c->editNeedsKey && g.Cell(kKeyColumn, row).empty()) return e;
    switch (c->edit) {
    case TCellEdit::None:
        break;
    case TCellEdit::Text:
        e.kind = TCellEditorKind::Text;
        break;
    case TCellEdit::Number:
        e.kind = TCellEditorKind::Number;
        break;
    case TCellEdit::Pick:
        // A pick list that cannot be offered now leaves kind None rather than showing an empty
        // drop-down.
        if (auto items = PickItems(c->pick, category, row)) {
            e.kind = TCellEditorKind::Pick;
            e.items = std::move(*items);
        }
        break;
    }
    return e;
}

void TMainController::CellClicked(TCategory category, int row, int col) {
    if (row < 1) return;
    if (category != catDevices) {
        TEditor* ed = Ed(category);
        if (!ed) return;
        // A row taken by its "删除" cell: undo brings it back, the log says what went.
        const TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
        const TGridDescription& columns = Columns(category);
        const TGridColumn* c = columns.Column(col);
        // Only a click in the "删除" column of an existing row counts as a delete. The row's other
        // nonempty cells, except "删除" and "同步", are joined with spaces before the click can remove
        // them.
        const bool deletes = c && std::string(c->header) == "删除" && row < g.RowCount();
        std::string removed;
        if (deletes)
            for (int k = 0; k < g.ColCount(); ++k) {
                const TGridColumn* kc = columns.Column(k);
                const std::string header = kc ? kc->header : "";
                if (header == "删除" || header == "同步" || g.Cell(k, row).empty()) continue;
                removed += (removed.empty() ? "" : " ") + g.Cell(k, row);
            }
        // Keyed rows are counted before and after ClickCell, so the log appears only when a row
        // really went, for example when 5 keyed rows become 4.
        const int rows = KeyedRows(g);
        TTreeNode* cur = ed->CurrentNode();
        const std::string what = cur ? cur->Caption() : std::string();
        ed->ClickCell(row, col);
        if (deletes && KeyedRows(g) < rows)
            LogLine("已删除" + what + "的第" + std::to_string(row) + "行：" + removed);
        return;
    }
    const TGridColumn* c = Columns(category).Column(col);
    // On the device grid only the live-operation column does anything, and only when that dialog
    // is bound.
    if (!c || c->dialog != TCellDialog::LiveOperation || !dialogs.liveOperation) return;
    auto& tree = ws_.trees[catDevices];
    TTreeNode* dev = tree.Selected();
    // Needs a selected device node that sits under a gateway.
    if (!dev || !dev->Parent() || !dev->Data() || dev->Data()->Kind() != TNodeKind::Device) return;
    auto* host = dev->Parent()->DataAs<THostData>();
    auto id = dev->Data()->OrderKey();
    const TGridModel& g = *ws_.grids[catDevices];
    // The port is the number shown in the row, not the row's position.
    std::string portText = Trim(g.Cell(kKeyColumn, row));
    // For example, a key cell of " 3 " trims to "3" and opens port 3, while a key cell that is not
    // digits opens nothing.
    if (!host || !id || !IsDigits(portText)) return;
    dialogs.liveOperation(host->ip, static_cast<int>(*id), StrToIntDefault(portText, -1),
                          ws_.defs.FindTypeByName(g.Cell(c->typeColumn, row)));
}

void TMainController::ReplaceCell(TCategory category, int row, int col, const std::string& text) {
    TEditor* ed = Ed(category);
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    // The text is written first, so it stays in the grid even when the category has no editor.
    g.SetCell(col, row, text);
    if (!ed) return;
    const TGridColumn* c = Columns(category).Column(col);
    // A column without a description falls back to plain Save.
    const TAfterEdit after = c ? c->after : TAfterEdit::Save;
    if (after == TAfterEdit::PortTypeAndShow && c->typeColumn >= 0) {
        // The object follows the addressed port when the device tree knows its type.
        std::string d = TStringLib::GetField(0, text, ","), p = TStringLib::GetField(1, text, ",");
        TTreeNode* cur = ed->CurrentNode();
        auto* host = cur && cur->Parent() ? cur->Parent()->DataAs<THostData>() : nullptr;
        if (IsDigits(d) && IsDigits(p) && host && dialogs.portTypeName) {
            std::string type =
                dialogs.portTypeName(host->ip, StrToIntDefault(d, -1), StrToIntDefault(p, -1));
            if (!type.empty()) g.SetCell(c->typeColumn, row, type);
        }
    }
    ed->SaveGrid();
    // Columns with any after-edit mode other than Save also redisplay the current node after
    // saving.
    if (after != TAfterEdit::Save) ed->ShowNode(ed->CurrentNode());
}

void TMainController::CellDoubleClicked(TCategory category, int row, int col) {
    if (row < 1 || category < 0 || category >= kCategoryCount) return;
    const TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    const TGridColumn* c = Columns(category).Column(col);
    if (row >= g.RowCount() || !c) return;
    // Refuses keyless rows when the column needs a key, and rows with an empty type cell when the
    // column reads a type.
    if (c->dialogNeedsKey && g.Cell(kKeyColumn, row).empty()) return;
    if (c->typeColumn >= 0 && g.Cell(c->typeColumn, row).empty()) return;
    const std::string text = g.Cell(col, row);
    const TType* type =
        c->typeColumn >= 0 ? ws_.defs.FindTypeByName(g.Cell(c->typeColumn, row)) : nullptr;
    std::optional<std::string> result;
    switch (c->dialog) {
    case TCellDialog::Address:
        if (dialogs.address) result = dialogs.address(type, text);
        break;
    case TCellDialog::Operation:
        if (dialogs.operation) result = dialogs.operation(type, text);
        break;
    case TCellDialog::Time:
        // Opens the time dialog only while a timer is shown, and timer number 0 opens it with
        // timerZero set.
        if (auto n = ShownTimerNumber(Ed(catTimers)); n && dialogs.time)
            result = dialogs.time(text, *n == 0);
        break;
    case TCellDialog::None:
    case TCellDialog::LiveOperation:
        break;
    }
    // Cancel leaves the cell untouched, and an accepted text is written and saved through
    // ReplaceCell.
    if (result) ReplaceCell(category, row, col, *result);
}

void TMainController::EditChanged(TCategory category) {
    // The mark tells the following EditDone that there is something to store.
    ws_.grids[static_cast<size_t>(category)]->SetModified(true);
}

void TMainController::EditDone(TCategory category) {
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    // Without a mark nothing is stored, so ending an edit without typing saves nothing.
    if (!g.Modified()) return;
    g.SetModified(false);
    // Sorts by the description's sortOnEdit column before saving, when that column is nonnegative.
    if (int sortCol = Columns(category).sortOnEdit; sortCol >= 0) g.SortByColumn(sortCol);
    if (TEditor* ed = Ed(category)) ed->SaveGrid();
}

void TMainController::DropDownChanged(TCategory category, int row, int col) {
    if (category == catDevices) return;
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    g.SetCurrent(0, 0);
    // The pick is stored here, without a snapshot; a mark left set would make the next
    // edit that changes nothing store one.
    g.SetModified(false);
    // A column with pickResets set writes "无" into that other column of the same row.
    if (const TGridColumn* c = Columns(category).Column(col); c && c->pickResets >= 0)
        g.SetCell(c->pickResets, row, "无");
    TEditor* ed = Ed(category);
    if (!ed) return;
    // Recording is turned off around SaveGrid and ShowNode and then restored to its earlier value.
    bool was = ed->recording;
    ed->recording = false;
    ed->SaveGrid();
    ed->ShowNode(ed->CurrentNode());
    ed->recording = was;
}

void TMainController::ClearCells(TCategory category,
                                 const std::vector<std::pair<int, int>>& cells) {
    if (category < 0 || category >= kCategoryCount) return;
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    int cleared = 0;
    for (auto [col, row] : cells) {
        // Only nonempty cells that edit as plain Text are cleared. Picks, numbers, empty cells and
        // header cells, which get kind None, are skipped.
        if (CellEditor(category, col, row).kind != TCellEditorKind::Text) continue;
        if (g.Cell(col, row).empty()) continue;
        g.SetCell(col, row, "");
        ++cleared;
    }
    if (cleared == 0) return;
    // The mark is dropped because the one SaveGrid below stores every cleared cell together.
    g.SetModified(false);
    if (TEditor* ed = Ed(category)) ed->SaveGrid();
    LogLine("已清除" + std::to_string(cleared) + "个单元格的文字");
}

bool TMainController::CloseQuery() {
    // With no project, or no isOpen callback, the window closes at once.
    if (!project.isOpen || !project.isOpen()) return true;
    // Settles before anything is asked, so the save question covers all pending changes.
    if (project.settle) project.settle();
    // An unset isModified counts as modified, so the question is asked.
    if (project.isModified && !project.isModified()) {
        if (project.closeWithoutSave) project.closeWithoutSave();
        return true;
    }
    switch (Prompt().Ask("是否保存工程", true)) {
    case TAnswer::Yes:
        // A failed save keeps the window open, and an unset saveForClose counts as a successful
        // save.
        if (project.saveForClose && !project.saveForClose()) return false;
        if (project.closeWithoutSave) project.closeWithoutSave();
        return true;
    case TAnswer::No:
        if (project.closeWithoutSave) project.closeWithoutSave();
        return true;
    // Any other answer keeps the window open.
    default:
        return false;
    }
}

} // namespace vesk
