#include "shell/main_controller.hpp"

#include "catalogue/sys_defines.hpp"
#include "common/log.hpp"
#include "common/prompt.hpp"

namespace vesk {

namespace {
const char* kNeedProject = "请先打开工程！";

bool IsKeyGrid(int category) {
    return category == catPanels || category == catSensors || category == catVirtual;
}

// The timer shown in the timer grid, as its number; none when no timer is shown.
std::optional<int64_t> ShownTimerNumber(TEditor* timers) {
    if (!timers) return std::nullopt;
    TTreeNode* n = timers->CurrentNode();
    if (!n || !n->Data() || n->Data()->Kind() != TNodeKind::Timer) return std::nullopt;
    return n->Data()->OrderKey();
}
} // namespace

TMainController::TMainController(TWorkspace& ws) : ws_(ws) {
    commands.needsProject = [this] { return NeedsProject(); };
    // A selection change shows the node in the owning editor's grid.
    for (int c = 0; c < kCategoryCount; ++c) {
        auto& tree = ws_.trees[static_cast<size_t>(c)];
        if (!tree.onSelectionChanged)
            tree.onSelectionChanged = [this, c](TTreeNode* n) {
                if (TEditor* ed = Ed(c)) ed->ShowNode(n);
            };
    }
}

bool TMainController::NeedsProject() {
    if (project.isOpen && project.isOpen()) return true;
    LogLine(kNeedProject);
    return false;
}

void TMainController::SwitchCategory(int t) {
    if (t < 0 || t >= kCategoryCount) return;
    category_ = t;
    for (auto& a : actions_)
        a.visible = false;
    auto caption = [&](int i, const char* text) {
        actions_[static_cast<size_t>(i)].caption = text;
    };
    TEditor* ed = Ed(t);
    switch (t) {
    case catDevices:
        if (ed) ed->Activate();
        break;
    case catScenes:
        caption(0, "增加"), caption(1, "清空"), caption(2, "载入"), caption(3, "调用"),
            caption(4, "删除");
        if (ed) ed->Activate(), ed->ShowNode(ed->CurrentNode());
        break;
    case catTimers:
        caption(0, "增加"), caption(1, "清空"), caption(2, "载入"), caption(3, "开启"),
            caption(4, "关闭"), caption(5, "删除");
        if (ed) ed->Activate(), ed->ShowNode(ed->CurrentNode());
        break;
    default: // panels, sensors, virtual keys
        caption(2, "清除"), caption(3, "设置");
        if (actions_[0].caption.empty()) caption(0, "增加");
        if (actions_[1].caption.empty()) caption(1, "清空");
        if (ed) ed->Activate(), ed->SyncWithDevices(), ed->ShowNode(ed->CurrentNode());
        break;
    }
    for (int i = 0; i < 4; ++i)
        actions_[static_cast<size_t>(i)].visible = t >= 1;
    actions_[4].visible = t == catScenes || t == catTimers;
    actions_[5].visible = t == catTimers;
    if (onCategoryChanged) onCategoryChanged();
}

TEditor::TJob TMainController::ClickAction(int index) {
    TEditor* ed = Ed(category_);
    if (!ed || category_ == catDevices || index < 0 || index > 5) return {};
    if (!actions_[static_cast<size_t>(index)].visible) return {};
    if (index == 0) {
        ed->AddRow();
        return {};
    }
    if (index == 1) {
        ed->ClearRows();
        return {};
    }
    TTreeNode* cur = ed->CurrentNode();
    if (!cur || !cur->Data()) return {};
    if (category_ != catVirtual && (!cur->Parent() || !cur->Parent()->Data())) return {};
    return ed->ActionJob(index);
}

TPopupState TMainController::PopupOpened(int category, TTreeNode* node) {
    popupCategory_ = category;
    popupNode_ = node;
    if (node) ws_.trees[static_cast<size_t>(category)].Select(node);
    TPopupState s;
    s.newVisible = !node || !node->Parent();
    s.editVisible = s.deleteVisible = !s.newVisible || category == catDevices;
    return s;
}

void TMainController::PopupNew() {
    if (!NeedsProject()) return;
    if (TEditor* ed = Ed(popupCategory_)) ed->NewItem(popupNode_);
}

void TMainController::PopupEdit() {
    if (popupCategory_ < 0 || !NeedsProject()) return;
    auto& tree = ws_.trees[static_cast<size_t>(popupCategory_)];
    TEditor* ed = Ed(popupCategory_);
    TTreeNode* selected = tree.Selected();
    if (!ed || !selected) return;
    // The device editor works on the popup node, the others on the selection.
    TTreeNode* target =
        popupCategory_ == catDevices && tree.Contains(popupNode_) ? popupNode_ : selected;
    ed->EditItem(target);
    tree.Sort();
}

void TMainController::PopupDelete() {
    if (popupCategory_ < 0) return;
    auto& tree = ws_.trees[static_cast<size_t>(popupCategory_)];
    TTreeNode* node = tree.Selected();
    TEditor* ed = Ed(popupCategory_);
    if (!node || !ed) return;
    if (popupCategory_ != catDevices) {
        ed->DeleteNode(node);
        return;
    }
    if (Prompt().Ask("确定要删除吗？", false) != TAnswer::Yes) return;
    auto cascade = [&] {
        for (int c : {catVirtual, catPanels, catSensors})
            if (TEditor* other = Ed(c)) other->DropDevice(node);
        auto* host = node->DataAs<THostData>();
        if (!node->Parent() && host) {
            for (int c : {catScenes, catTimers})
                if (TEditor* other = Ed(c))
                    if (TTreeNode* h = other->FindHostNode(host->ip)) other->DeleteNode(h);
        }
        ed->DeleteNode(node);
    };
    if (project.asOneChange)
        project.asOneChange(cascade);
    else
        cascade();
    popupNode_ = nullptr;
}

TStrings TMainController::TypeNames() const {
    TStrings names;
    for (const auto& t : ws_.defs.types())
        names.push_back(t->name);
    return names;
}

TCellEditor TMainController::CellEditor(int category, int col, int row) const {
    TCellEditor e;
    if (category < 0 || category >= kCategoryCount || row < 1) return e;
    const TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    if (row >= g.RowCount()) return e;
    bool keyed = !g.Cell(0, row).empty();
    auto pick = [&](TStrings items) {
        e.kind = TCellEditorKind::Pick;
        e.items = std::move(items);
    };
    switch (category) {
    case catDevices:
        if (col >= 2 && col <= 5) e.kind = TCellEditorKind::Text;
        break;
    case catScenes:
        if (col == 1 && keyed)
            pick(TypeNames());
        else if (col == 5)
            e.kind = TCellEditorKind::Number;
        break;
    case catTimers:
        if (col == 1 && keyed) {
            if (auto n = ShownTimerNumber(Ed(catTimers)))
                pick(*n == 0 ? TStrings{"定时"} : TypeNames());
        }
        break;
    default:
        if (col == 0 || col == 1)
            e.kind = TCellEditorKind::Number;
        else if (!keyed)
            break;
        else if (col == 2 || col == 6)
            pick(TypeNames());
        else if (col == 5) {
            TStrings items{"无"};
            const TEditor* ed = Ed(category);
            if (const TStrings* fb =
                    TSysDefines::FeedbackNames(ed ? ed->RowType(row - 1) : nullptr))
                for (const auto& v : *fb)
                    items.push_back(FieldAt(0, v, ","));
            pick(items);
        } else if (col == 8)
            pick({"无", "同步", "反显"});
        break;
    }
    return e;
}

void TMainController::CellClicked(int category, int row, int col) {
    if (row < 1) return;
    if (category != catDevices) {
        if (TEditor* ed = Ed(category)) ed->ClickCell(row, col);
        return;
    }
    if (col != 6 || !dialogs.liveOperation) return;
    auto& tree = ws_.trees[catDevices];
    TTreeNode* dev = tree.Selected();
    if (!dev || !dev->Parent() || !dev->Data() || dev->Data()->Kind() != TNodeKind::Device) return;
    auto* host = dev->Parent()->DataAs<THostData>();
    auto id = dev->Data()->OrderKey();
    const TGridModel& g = *ws_.grids[catDevices];
    // The port is the number shown in the row, not the row's position.
    std::string portText = Trim(g.Cell(0, row));
    if (!host || !id || !IsDigits(portText)) return;
    dialogs.liveOperation(host->ip, static_cast<int>(*id), StrToIntDefault(portText, -1),
                          ws_.defs.FindTypeByName(g.Cell(1, row)));
}

void TMainController::ReplaceCell(int category, int row, int col, const std::string& text) {
    TEditor* ed = Ed(category);
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    g.SetCell(col, row, text);
    if (!ed) return;
    if (category == catScenes && col == 2) {
        int device = -1, port = -1;
        std::string d = TStringLib::GetField(0, text, ","), p = TStringLib::GetField(1, text, ",");
        TTreeNode* cur = ed->CurrentNode();
        auto* host = cur && cur->Parent() ? cur->Parent()->DataAs<THostData>() : nullptr;
        if (IsDigits(d) && IsDigits(p) && host && dialogs.portTypeName) {
            device = StrToIntDefault(d, -1);
            port = StrToIntDefault(p, -1);
            std::string type = dialogs.portTypeName(host->ip, device, port);
            if (!type.empty()) g.SetCell(1, row, type);
        }
        ed->SaveGrid();
        ed->ShowNode(ed->CurrentNode());
    } else if ((category == catTimers && col == 2) || (IsKeyGrid(category) && col == 3)) {
        ed->SaveGrid();
        ed->ShowNode(ed->CurrentNode());
    } else {
        ed->SaveGrid();
    }
}

void TMainController::CellDoubleClicked(int category, int row, int col) {
    if (row < 1) return;
    const TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    if (row >= g.RowCount()) return;
    std::string text = g.Cell(col, row);
    std::optional<std::string> result;
    auto typeOf = [&](int c) { return ws_.defs.FindTypeByName(g.Cell(c, row)); };
    bool objectRow = !g.Cell(0, row).empty() && !g.Cell(1, row).empty();
    if (category == catScenes && objectRow) {
        if (col == 2 && dialogs.address)
            result = dialogs.address(typeOf(1), text);
        else if (col == 4 && dialogs.operation)
            result = dialogs.operation(typeOf(1), text);
    } else if (category == catTimers && objectRow) {
        if (col == 2 && dialogs.address)
            result = dialogs.address(typeOf(1), text);
        else if (col == 5 && dialogs.operation)
            result = dialogs.operation(typeOf(1), text);
        else if (col == 4 && dialogs.time) {
            if (auto n = ShownTimerNumber(Ed(catTimers))) result = dialogs.time(text, *n == 0);
        }
    } else if (IsKeyGrid(category)) {
        if (col == 3 && !g.Cell(2, row).empty() && dialogs.address)
            result = dialogs.address(typeOf(2), text);
        else if (col == 7 && !g.Cell(6, row).empty() && dialogs.address)
            result = dialogs.address(typeOf(6), text);
    }
    if (result) ReplaceCell(category, row, col, *result);
}

void TMainController::EditChanged(int category) {
    ws_.grids[static_cast<size_t>(category)]->SetModified(true);
}

void TMainController::EditDone(int category) {
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    if (!g.Modified()) return;
    g.SetModified(false);
    if (IsKeyGrid(category)) g.SortByColumn(0);
    if (TEditor* ed = Ed(category)) ed->SaveGrid();
}

void TMainController::DropDownChanged(int category, int row, int col) {
    (void)col;
    if (category == catDevices) return;
    TGridModel& g = *ws_.grids[static_cast<size_t>(category)];
    g.SetCurrent(0, 0);
    if (category == catTimers) g.SetCell(5, row, "无");
    TEditor* ed = Ed(category);
    if (!ed) return;
    bool was = ed->recording;
    ed->recording = false;
    ed->SaveGrid();
    ed->ShowNode(ed->CurrentNode());
    ed->recording = was;
}

bool TMainController::CloseQuery() {
    if (!project.isOpen || !project.isOpen()) return true;
    switch (Prompt().Ask("是否保存工程", true)) {
    case TAnswer::Yes:
        if (project.saveForClose && !project.saveForClose()) return false;
        if (project.closeWithoutSave) project.closeWithoutSave();
        return true;
    case TAnswer::No:
        if (project.closeWithoutSave) project.closeWithoutSave();
        return true;
    default:
        return false;
    }
}

} // namespace vesk
