/*
 * Key-binding editing for panel and sensor gateways, on top of a key grid shared with the
 * virtual-key editor. TKeyGridEditor binds the tree, grid and editor slot of the category its kind
 * maps to, and sends tree selection to ShowNode. The shown block, reached through currentNode_ and
 * the subclass's BlockOf/HostOf, is drawn into grid rows by ShowKeys/FillRow, read back by
 * SaveGrid and changed through ClickCell, AddRow and ClearRows. SetFrames/ClearFrames turn a
 * block's keys into command frames, which SendJob wraps into a deferred job or
 * SetOnHost/ClearOnHost send at once. TAppPanel shapes the tree as gateway roots with panel
 * children, mirrors the devices tree and reads and writes the section's host/list/data/panels XML.
 */
#include "editors/app_panel.hpp"

#include "editors/section_xml.hpp"

#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "editors/app_device_name.hpp"
#include "editors/dev_node_data.hpp"
#include "editors/key_compiler.hpp"
#include "editors/scene_compiler.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <memory>

namespace vesk {

namespace {

// Image indices handed to SetTreeImages and tree_.Add for gateway nodes, panel nodes and the node
// being shown.
constexpr int kHostImage = 1;
constexpr int kPanelImage = 2;
constexpr int kCurrentImage = 3;

const char* const kNoPanel = "无面板信息！";

// Panel kind maps to catPanels and sensor kind to catSensors; every other kind, the virtual one
// included, falls to catVirtual.
int CategoryOf(int kind) {
    return kind == kPanelKind ? catPanels : (kind == kSensorKind ? catSensors : catVirtual);
}

// Example: id 5 with a known model reads "设备5 - (display)". With no model, a loaded record reads
// as unrecognised, while one added in the editor names the rejected key.
std::string PanelCaption(int32_t id, const TDevice* dev, const std::string& modelKey,
                         bool fromFile) {
    std::string head = "设备" + std::to_string(id);
    if (dev) return head + " - (" + dev->display + ")";
    if (fromFile) return head + " - (未识别设备)";
    return head + " - (无效型号" + modelKey + ")";
}

} // namespace

// ---- TKeyGridEditor ------------------------------------------------------------

TKeyGridEditor::TKeyGridEditor(TWorkspace& ws, int k)
    : TEditor(ws, ws.trees[static_cast<size_t>(CategoryOf(k))],
              *ws.grids[static_cast<size_t>(CategoryOf(k))]),
      kind(k) {
    // Null when the catalogue lacks kHostModel; gateways made here then keep kHostModel as their
    // key and show the unrecognised caption.
    defaultModel = ws_.defs.FindDevice(kHostModel);
    // Takes the category's editor slot. The destructor only empties it while it still holds this
    // editor.
    ws_.editors[static_cast<size_t>(CategoryOf(kind))] = this;
    // The lambda captures this, which is why the destructor drops it together with the slot.
    tree_.onSelectionChanged = [this](TTreeNode* n) { ShowNode(n); };
}

// A second editor of the same category may have taken the slot and the tree callback; destroying
// the older one leaves both with the newer one.
TKeyGridEditor::~TKeyGridEditor() {
    auto& slot = ws_.editors[static_cast<size_t>(CategoryOf(kind))];
    if (slot == this) {
        slot = nullptr;
        tree_.onSelectionChanged = nullptr;
    }
}

// Both follow currentNode_, which ShowNode sets only for a node that holds a key block.
TPanelNodeData* TKeyGridEditor::CurrentBlock() const {
    return currentNode_ ? BlockOf(currentNode_) : nullptr;
}

std::string TKeyGridEditor::CurrentHost() const {
    return currentNode_ ? HostOf(currentNode_) : std::string();
}

// Same three-way split as CategoryOf, so any kind other than panel or sensor gets the virtual
// group.
int32_t TKeyGridEditor::NewGroup() const {
    return kind == kPanelKind ? kPanelGroup : (kind == kSensorKind ? kSensorGroup : kVirtualGroup);
}

void TKeyGridEditor::Activate() {
    // With isVisible unset the title is always set.
    if (!isVisible || isVisible()) ws_.SetCaption(Title());
}

bool TKeyGridEditor::HoldsKeys() const {
    // The grid keeps a first data row even with no keys (AddRow writes into row 1 without growing
    // the grid), so an empty key cell there means the grid holds no keys.
    return !grid_.Cell(kcKey, 1).empty();
}

void TKeyGridEditor::EmptyGrid() {
    grid_.Clear();
}

void TKeyGridEditor::FillRow(int row, TPanelData& k) {
    // Null when the catalogue has no types; such keys then keep null objects and show empty type
    // cells.
    const TType* first = ws_.defs.types().empty() ? nullptr : ws_.defs.types().front().get();
    // A key without a type shows, and is saved, with the first one.
    if (!k.exeObj || !k.dispObj) Touch();
    if (!k.exeObj) k.exeObj = first;
    if (!k.dispObj) k.dispObj = first;
    // Cell order must match the kc* column indices that SaveGrid and ClickCell read; the last two
    // cells are the action buttons ClickCell reacts to.
    grid_.SetRowCells(row,
                      {std::to_string(k.key), std::to_string(k.group),
                       k.exeObj ? k.exeObj->name : "", k.idAddr, k.name, k.exeMode,
                       k.dispObj ? k.dispObj->name : "", k.dispAddr, k.dispMode, "同步", "删除"});
}

// Row 0 is the header, so n keys need n + 1 rows, filled from row 1 in record order.
void TKeyGridEditor::ShowKeys(TPanelNodeData& block) {
    grid_.BeginUpdate();
    grid_.Clear();
    if (!block.panels.empty()) {
        grid_.SetRowCount(static_cast<int>(block.panels.size()) + 1);
        int row = 1;
        for (auto& k : block.panels)
            FillRow(row++, k);
    }
    grid_.EndUpdate();
}

// Walks up from the shown node. When node is it or one of its ancestors, ShowNode(nullptr) empties
// the grid and currentNode_, so nothing is left pointing into a subtree about to be removed.
void TKeyGridEditor::ForgetShown(const TTreeNode* node) {
    if (!currentNode_ || !node) return;
    for (const TTreeNode* n = currentNode_; n; n = n->Parent())
        if (n == node) {
            ShowNode(nullptr);
            return;
        }
}

// Nothing happens without both a shown block and a gateway address. Callbacks that are set replace
// the matching workspace name lookups.
void TKeyGridEditor::RefreshKeys() {
    TPanelNodeData* block = CurrentBlock();
    std::string host = CurrentHost();
    if (!block || host.empty()) return;
    TActionNames names = ActionNamesIn(ws_);
    if (portNotes) names.portNotes = portNotes;
    if (sceneNameOf) names.sceneName = sceneNameOf;
    if (timerNameOf) names.timerName = timerNameOf;
    for (auto& k : block->panels) {
        // Copies taken before RefreshAction rewrites the fields in place, so a change can be
        // detected afterwards.
        const std::string idAddr = k.idAddr, name = k.name;
        RefreshAction(names, host, k.exeObj, k.idAddr, k.name);
        // Names follow what the keys address: the saved keys changed.
        if (k.idAddr != idAddr || k.name != name) Touch();
    }
}

// Rebuilds the whole key list from the grid. Object cells are looked up by type name, and a
// non-numeric key or group becomes 0: a key cell "abc" still makes a row, with key 0.
void TKeyGridEditor::SaveGrid() {
    TPanelNodeData* block = CurrentBlock();
    if (!block) return;
    // Only rows with a key number are keys; an emptied key cell takes its row out
    // instead of leaving an old record behind.
    std::vector<TPanelData> keys;
    for (int row = 1; row < grid_.RowCount(); ++row) {
        if (grid_.Cell(kcKey, row).empty()) continue;
        TPanelData k;
        k.key = StrToIntDefault(grid_.Cell(kcKey, row), 0);
        k.group = StrToIntDefault(grid_.Cell(kcGroup, row), 0);
        k.exeObj = ws_.defs.FindTypeByName(grid_.Cell(kcExeObj, row));
        k.idAddr = grid_.Cell(kcExeAddr, row);
        k.name = grid_.Cell(kcName, row);
        k.exeMode = grid_.Cell(kcExeMode, row);
        k.dispObj = ws_.defs.FindTypeByName(grid_.Cell(kcDispObj, row));
        k.dispAddr = grid_.Cell(kcDispAddr, row);
        k.dispMode = grid_.Cell(kcDispMode, row);
        keys.push_back(std::move(k));
    }
    // The block's list is replaced, not merged, so the grid must show this block when SaveGrid
    // runs.
    block->panels = std::move(keys);
    RecordChange();
}

void TKeyGridEditor::ClickCell(int row, int col) {
    // The header row, out-of-range rows and a grid without keys ignore clicks.
    if (row < 1 || row >= grid_.RowCount() || !HoldsKeys()) return;
    if (col == kcSync) {
        // The sync button copies the executing object and address into the display columns, then
        // stores the grid.
        grid_.SetCell(kcDispObj, row, grid_.Cell(kcExeObj, row));
        grid_.SetCell(kcDispAddr, row, grid_.Cell(kcExeAddr, row));
        SaveGrid();
    } else if (col == kcDelete) {
        // With a single data row (header plus one), the grid is cleared instead of shrunk, keeping
        // the first row HoldsKeys reads. Example of renumbering: deleting row 2 of three virtual
        // keys leaves keys 1 and 2.
        if (grid_.RowCount() == 2) {
            grid_.Clear();
        } else {
            grid_.RemoveRow(row);
            // Virtual keys stay numbered 1..n.
            if (IsVirtual())
                for (int r = 1; r < grid_.RowCount(); ++r)
                    grid_.SetCell(kcKey, r, std::to_string(r));
        }
        SaveGrid();
    }
}

// A grid without keys reuses row 1, and its key cell gets "1" so later checks see keys. Otherwise
// the new row goes at the end.
void TKeyGridEditor::AddRow() {
    TPanelNodeData* block = CurrentBlock();
    if (!block) return;
    int row = 1;
    if (HoldsKeys()) {
        row = grid_.RowCount();
        grid_.SetRowCount(row + 1);
    } else {
        grid_.SetCell(kcKey, 1, "1");
    }
    // The record goes where SaveGrid would put it: after the keys of the rows above.
    size_t at = 0;
    // Example: rows 1 to 3 with row 2's key cell empty and the new row at 4 give at = 2.
    for (int r = 1; r < row; ++r)
        if (!grid_.Cell(kcKey, r).empty()) ++at;
    // Clamped because the grid may show keyed rows not yet saved into the block.
    at = std::min(at, block->panels.size());
    block->panels.insert(block->panels.begin() + static_cast<std::ptrdiff_t>(at),
                         NewKey(ws_.defs, row, NewGroup()));
    // RefreshKeys runs before FillRow, so the new row shows the key's completed address and name.
    RefreshKeys();
    FillRow(row, block->panels[at]);
    RecordChange();
}

void TKeyGridEditor::ClearRows() {
    // A grid without keys changes nothing, not even the change record.
    if (!HoldsKeys()) return;
    grid_.Clear();
    if (TPanelNodeData* block = CurrentBlock()) block->panels.clear();
    RecordChange();
}

// i counts data rows from 0, so i = 2 is grid row 3. When row 2's key cell is empty, row 3 maps to
// record index 1.
const TType* TKeyGridEditor::RowType(int i) const {
    TPanelNodeData* block = CurrentBlock();
    int row = i + 1;
    if (!block || row < 1 || row >= grid_.RowCount() || grid_.Cell(kcKey, row).empty())
        return nullptr;
    // Rows without a key number hold no record (SaveGrid), so count only keyed rows.
    size_t index = 0;
    for (int r = 1; r < row; ++r)
        if (!grid_.Cell(kcKey, r).empty()) ++index;
    return index < block->panels.size() ? block->panels[index].exeObj : nullptr;
}

// Null objects become empty names, as in FillRow's cells.
TKeyRow TKeyGridEditor::RowOfKey(const TPanelData& k) {
    TKeyRow r;
    r.key = std::to_string(k.key);
    r.group = std::to_string(k.group);
    r.exeObj = k.exeObj ? k.exeObj->name : "";
    r.exeAddr = k.idAddr;
    r.exeMode = k.exeMode;
    r.dispObj = k.dispObj ? k.dispObj->name : "";
    r.dispAddr = k.dispAddr;
    r.dispMode = k.dispMode;
    return r;
}

// A key whose frame comes back empty without an error sends nothing and logs nothing.
std::vector<std::string> TKeyGridEditor::SetFrames(const TPanelNodeData& block) const {
    std::vector<std::string> frames;
    for (const auto& k : block.panels) {
        const TKeyRow row = RowOfKey(k);
        std::string f;
        // A refused row is told as the compile tells it; the others still go out.
        if (SetFrameOf(ws_.defs, block.id, row, IsVirtual(), f) == TKeyResult::Error)
            LogLine(KeyErrorLine(row));
        else if (!f.empty())
            frames.push_back(std::move(f));
    }
    return frames;
}

// One clear frame per key number; the key's objects and addresses play no part.
std::vector<std::string> TKeyGridEditor::ClearFrames(const TPanelNodeData& block) const {
    std::vector<std::string> frames;
    for (const auto& k : block.panels) {
        std::string f = ClearFrame(block.id, std::to_string(k.key), IsVirtual());
        if (!f.empty()) frames.push_back(std::move(f));
    }
    return frames;
}

// No frames gives an empty job. The link is copied now, so later changes to link leave a job
// already made untouched.
TEditor::TJob TKeyGridEditor::SendJob(std::vector<std::string> frames, const std::string& ip,
                                      bool set) const {
    if (frames.empty()) return {};
    TGatewayLink l = link;
    // Virtual keys are judged by the gateway's reply, panel keys by the connection.
    bool byReply = IsVirtual();
    return [frames = std::move(frames), ip, l, set, byReply] {
        tTcpCmd own;
        // Without a shared client the job makes its own when it runs, not when it is built.
        tTcpCmd& cmd = l.tcpCmd ? *l.tcpCmd : own;
        if (set)
            SendSetFrames(cmd, ip, l.cmdPort, frames, l.readTimeoutMs, byReply);
        else
            SendClearFrames(cmd, ip, l.cmdPort, frames, l.readTimeoutMs);
    };
}

TEditor::TJob TKeyGridEditor::SetOnHostJob(const std::string& ip,
                                           const TPanelNodeData& block) const {
    return SendJob(SetFrames(block), ip, true);
}

TEditor::TJob TKeyGridEditor::ClearOnHostJob(const std::string& ip,
                                             const TPanelNodeData& block) const {
    return SendJob(ClearFrames(block), ip, false);
}

// Sends on the calling thread with frames built at the moment of the call.
bool TKeyGridEditor::SetOnHost(const std::string& ip, const TPanelNodeData& block) const {
    tTcpCmd own;
    tTcpCmd& cmd = link.tcpCmd ? *link.tcpCmd : own;
    return SendSetFrames(cmd, ip, link.cmdPort, SetFrames(block), link.readTimeoutMs, IsVirtual());
}

bool TKeyGridEditor::ClearOnHost(const std::string& ip, const TPanelNodeData& block) const {
    tTcpCmd own;
    tTcpCmd& cmd = link.tcpCmd ? *link.tcpCmd : own;
    return SendClearFrames(cmd, ip, link.cmdPort, ClearFrames(block), link.readTimeoutMs);
}

// Only the clear and set actions make jobs, and only while a block and its gateway are shown.
TEditor::TJob TKeyGridEditor::ActionJob(TGridAction action) {
    TPanelNodeData* block = CurrentBlock();
    std::string ip = CurrentHost();
    if (!block || ip.empty()) return {};
    if (action == TGridAction::ClearBindings) return ClearOnHostJob(ip, *block);
    if (action == TGridAction::SetBindings) return SetOnHostJob(ip, *block);
    return {};
}

// ---- TAppPanel -----------------------------------------------------------------

TAppPanel::TAppPanel(TWorkspace& ws, int k)
    : TKeyGridEditor(ws, k == kSensorKind ? k : kPanelKind) {}

// Gateway roots hold no block. A child whose data is not a TPanelNodeData gives none too.
TPanelNodeData* TAppPanel::BlockOf(const TTreeNode* node) const {
    if (!node || !node->Parent()) return nullptr;
    return node->DataAs<TPanelNodeData>();
}

// The address comes from the parent's THostData; a parent without one gives an empty address.
std::string TAppPanel::HostOf(const TTreeNode* node) const {
    if (!node || !node->Parent()) return {};
    auto* h = node->Parent()->DataAs<THostData>();
    return h ? h->ip : std::string();
}

std::string TAppPanel::HostCaption(const TPanelHostNodeData& host) const {
    if (host.dev) return host.ip + " - (" + host.dev->display + ")";
    return host.ip + " - (未识别设备)";
}

// Nodes no longer in the tree are treated as none. Grid, title, log and currentNode_ are reset
// before anything is shown, so every early return leaves an empty grid.
void TAppPanel::ShowNode(TTreeNode* node) {
    if (node && !tree_.Contains(node)) node = nullptr;
    SetTreeImages(tree_, node, kHostImage, kCurrentImage, kPanelImage);
    EmptyGrid();
    Activate();
    ClearLog();
    currentNode_ = nullptr;
    if (!node) return;
    // A gateway shows only the default model's note and leaves currentNode_ unset, so grid actions
    // do nothing.
    if (!node->Parent()) {
        if (defaultModel) LogLine("设备名称:" + defaultModel->note);
        return;
    }
    auto* panel = node->DataAs<TPanelNodeData>();
    if (!panel) {
        LogLine(kNoPanel);
        return;
    }
    // Set before RefreshKeys, which finds the block through currentNode_.
    currentNode_ = node;
    RefreshKeys();
    // Cleared again so the log holds only the device note, not lines written while names were
    // refreshed.
    ClearLog();
    if (panel->dev) LogLine("设备名称:" + panel->dev->note);
    ShowKeys(*panel);
}

void TAppPanel::AddHost(const std::string& ip) {
    AddPanelHost(ip);
}

TTreeNode* TAppPanel::AddPanelHost(const std::string& ip) {
    // An existing gateway is returned untouched and the document is not marked changed.
    if (TTreeNode* existing = FindHostNode(ip)) return existing;
    Touch();
    auto h = std::make_unique<TPanelHostNodeData>();
    h->ip = ip;
    h->dev = defaultModel;
    h->devKey = defaultModel ? defaultModel->model : kHostModel;
    std::string caption = HostCaption(*h);
    return tree_.Add(nullptr, caption, std::move(h), kHostImage);
}

TTreeNode* TAppPanel::FindPanelNode(const std::string& ip, int32_t id) const {
    TTreeNode* host = FindHostNode(ip);
    if (!host) return nullptr;
    // Linear search over the gateway's children; the first panel with the id wins.
    for (size_t i = 0; i < host->Count(); ++i) {
        auto* p = host->Child(i)->DataAs<TPanelNodeData>();
        if (p && p->id == id) return host->Child(i);
    }
    return nullptr;
}

TTreeNode* TAppPanel::AddPanel(const std::string& ip, int32_t id, const std::string& modelKey) {
    // The gateway is made first, so it stays even when the panel is refused for a duplicate id.
    TTreeNode* host = AddPanelHost(ip);
    if (FindPanelNode(ip, id)) return nullptr;
    Touch();
    auto p = std::make_unique<TPanelNodeData>();
    p->id = id;
    // An unknown key leaves dev null and the caption names the rejected key.
    p->dev = ws_.defs.FindDevice(modelKey);
    p->devKey = modelKey;
    std::string caption = PanelCaption(id, p->dev, modelKey, false);
    return tree_.Add(host, caption, std::move(p), kPanelImage);
}

void TAppPanel::SyncWithDevices() {
    // Marks a change even when nothing is added.
    Touch();
    const TTreeModel& devices = ws_.trees[catDevices];
    for (size_t i = 0; i < devices.Count(); ++i) {
        TTreeNode* dh = devices.Root(i);
        auto* hostData = dh->DataAs<THostData>();
        if (!hostData) continue;
        const std::string ip = hostData->ip;
        AddPanelHost(ip);
        // Only devices with a known model whose input range for this kind is not empty become
        // panels. Existing panels are neither updated nor removed.
        for (size_t k = 0; k < dh->Count(); ++k) {
            auto* d = dh->Child(k)->DataAs<TDevNodeData>();
            if (!d || !d->info.dev) continue;
            const std::string& input = InputOf(*d->info.dev, kind);
            if (input.empty() || FindPanelNode(ip, d->info.id)) continue;
            if (TTreeNode* made = AddPanel(ip, d->info.id, d->info.dev->model))
                KeysFromRange(ws_.defs, *made->DataAs<TPanelNodeData>(), input, NewGroup());
        }
    }
}

void TAppPanel::RenameHost(const std::string& oldIp, const std::string& newIp) {
    // Renaming onto an address another gateway already has is refused without a log line.
    if (newIp != oldIp && FindHostNode(newIp)) return;
    TTreeNode* node = FindHostNode(oldIp);
    if (!node) return;
    auto* h = node->DataAs<TPanelHostNodeData>();
    if (!h) return;
    Touch();
    h->ip = newIp;
    // The caption uses the default model's display name, not the gateway's own dev.
    tree_.SetCaption(node, newIp + " - (" +
                               (defaultModel ? defaultModel->display : std::string("未识别设备")) +
                               ")");
    tree_.Sort();
}

// An id clash under the same gateway, in this tree or in the device editor's, stops the change
// before anything is touched.
void TAppPanel::ChangePanel(const std::string& ip, int oldId, int newId,
                            const std::string& modelKey) {
    TTreeNode* node = FindPanelNode(ip, oldId);
    if (!node) return;
    if (newId != oldId && FindPanelNode(ip, newId)) {
        LogLine("已存在面板:" + std::to_string(newId));
        return;
    }
    // The device editor refuses an ID another device of the gateway has; the panel must
    // not take it either.
    if (newId != oldId)
        if (auto* dev = dynamic_cast<const TAppDeviceName*>(ws_.Editor(catDevices)))
            if (dev->FindDeviceNode(dev->FindHostNode(ip), newId)) return;
    auto* p = node->DataAs<TPanelNodeData>();
    Touch();
    p->id = newId;
    const TDevice* m = ws_.defs.FindDevice(modelKey);
    // Models are compared as catalogue pointers. Example: a panel moved to another known model
    // loses its keys and gets that model's input range, while two unknown keys both give null and
    // keep the keys.
    if (m != p->dev) {
        p->panels.clear();
        p->dev = m;
        p->devKey = modelKey;
        if (m && !InputOf(*m, kind).empty())
            KeysFromRange(ws_.defs, *p, InputOf(*m, kind), NewGroup());
        // The shown panel is redrawn so the grid does not keep the dropped keys.
        if (node == currentNode_) ShowNode(node);
    }
    std::string head = "面板" + std::to_string(newId);
    tree_.SetCaption(node, m ? head + "(" + m->display + ")" : head + "(无效设备)");
    tree_.Sort();
}

void TAppPanel::DropDevice(TTreeNode* node) {
    // node comes from the devices tree. A gateway root removes the panel gateway of the same
    // address; a device removes the panel with its id.
    if (!node || !node->Data()) return;
    if (!node->Parent()) {
        if (auto* h = node->DataAs<THostData>()) DeleteNode(FindHostNode(h->ip));
        return;
    }
    auto* d = node->DataAs<TDevNodeData>();
    auto* h = node->Parent()->DataAs<THostData>();
    if (d && h) DeleteNode(FindPanelNode(h->ip, d->info.id));
}

// Nodes of other trees are ignored. ForgetShown runs before Remove, while the subtree still
// exists.
void TAppPanel::DeleteNode(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    Touch();
    ForgetShown(node);
    tree_.Remove(node);
}

// Writes host elements (ip, dev, infor, list), each list holding data elements (id, dev, panels).
// Nodes without the expected data are skipped.
void TAppPanel::SaveSection(pugi::xml_node& section) {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = hn->DataAs<TPanelHostNodeData>();
        if (!h) continue;
        pugi::xml_node host = section.append_child("host");
        XmlAddText(host, "ip", h->ip);
        XmlAddText(host, "dev", h->ModelKey());
        XmlAddText(host, "infor", h->infor);
        pugi::xml_node list = host.append_child("list");
        for (size_t k = 0; k < hn->Count(); ++k) {
            auto* p = hn->Child(k)->DataAs<TPanelNodeData>();
            if (!p) continue;
            pugi::xml_node data = list.append_child("data");
            XmlAddText(data, "id", std::to_string(p->id));
            XmlAddText(data, "dev", p->ModelKey());
            pugi::xml_node panels = data.append_child("panels");
            SaveKeys(panels, p->panels);
        }
    }
}

void TAppPanel::LoadSection(const pugi::xml_node& section) {
    Touch();
    // Cleared before the tree's nodes are reused and their data overwritten.
    currentNode_ = nullptr;
    ReloadKeepingSelection([&] { FillTree(section); }, false);
}

void TAppPanel::FillTree(const pugi::xml_node& section) {
    std::vector<pugi::xml_node> hosts = XmlElements(section, "host");
    // FitChildren resizes the root list to the host count, and DataOrNew reuses or creates each
    // node's data.
    FitChildren<TPanelHostNodeData>(tree_, nullptr, hosts.size(), kHostImage);
    for (size_t i = 0; i < hosts.size(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = &DataOrNew<TPanelHostNodeData>(tree_, hn);
        h->ip = XmlText(hosts[i], "ip");
        h->infor = XmlText(hosts[i], "infor");
        h->devKey = XmlText(hosts[i], "dev");
        h->dev = ws_.defs.FindDevice(h->devKey);
        tree_.SetCaption(hn, HostCaption(*h));
        tree_.SetImage(hn, kHostImage);

        std::vector<pugi::xml_node> datas = XmlElements(hosts[i].child("list"), "data");
        FitChildren<TPanelNodeData>(tree_, hn, datas.size(), kPanelImage);
        for (size_t k = 0; k < datas.size(); ++k) {
            TTreeNode* pn = hn->Child(k);
            auto* p = &DataOrNew<TPanelNodeData>(tree_, pn);
            // An id that does not parse stays 0.
            int32_t id = 0;
            ParseIdNumber(XmlText(datas[k], "id"), id);
            p->id = id;
            p->devKey = XmlText(datas[k], "dev");
            p->dev = ws_.defs.FindDevice(p->devKey);
            p->panels = LoadKeys(ws_.defs, datas[k].child("panels"));
            // Captions take the loaded form, so an unknown model reads as unrecognised.
            tree_.SetCaption(pn, PanelCaption(id, p->dev, p->devKey, true));
            tree_.SetImage(pn, kPanelImage);
        }
    }
}

// The section is compiled straight from the XML; the tree plays no part.
void TAppPanel::CompileHost(const std::string& ip, const pugi::xml_node& section,
                            TCompileContext& ctx) {
    CompileKeySection(ws_.defs, ip, section, false, ctx);
}

} // namespace vesk
