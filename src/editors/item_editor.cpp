/*
 * Implements the scene and timer editors once as a template over a kind K, which supplies
 * constants, row layout, action reading and writing, compile and command frames. ShowNode puts the
 * selected item's actions into grid rows; SaveGrid, AddRow, ClearRows and ClickCell write the rows
 * back into the item and record the change. Each edit marks its gateway in changedHosts_ and moves
 * the generation, so SectionPieces rebuilds XML only for marked gateways. ActionJob prepares a
 * file upload or command frame on the caller's thread and returns the network exchange as a job.
 */
#include "editors/item_editor.hpp"

#include "comm/file_manage.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/section_xml.hpp"

#include <pugixml.hpp>

#include <cstdio>

namespace vesk {

namespace {

// Image indexes passed to SetTreeImages and tree_.Add for gateway nodes, item nodes and the node
// being shown.
constexpr int kHostImage = 1;
constexpr int kItemImage = 2;
constexpr int kCurrentImage = 3;

} // namespace

// Registers itself as the workspace's editor for its category (undone in the destructor) and wires
// the tree's selection to ShowNode and both dialogs' duplicate checks to this tree.
template <class K>
TItemEditor<K>::TItemEditor(TWorkspace& ws)
    : TEditor(ws, ws.trees[K::kCategory], *ws.grids[K::kCategory]) {
    ws_.editors[K::kCategory] = this;
    defaultModel = ws_.defs.FindDevice(kHostModel);
    tree_.onSelectionChanged = [this](TTreeNode* n) { ShowNode(n); };
    itemForm_.itemExists = [this](const std::string& ip, int32_t n) {
        return FindItem(ip, n) != nullptr;
    };
    hostForm_.hostExists = [this](const std::string& ip) { return FindHostNode(ip) != nullptr; };
    hostForm_.FillModels(ws_.defs);
}

// The selection callback captures this, so it is cleared first; the workspace slot is emptied only
// if it still points to this editor.
template <class K> TItemEditor<K>::~TItemEditor() {
    tree_.onSelectionChanged = nullptr;
    if (ws_.editors[K::kCategory] == this) ws_.editors[K::kCategory] = nullptr;
}

// Uses the shared client from link when one is set; otherwise it creates its own on first use and
// keeps it for the editor's lifetime.
template <class K> tTcpCmd& TItemEditor<K>::Cmd() {
    if (link.tcpCmd) return *link.tcpCmd;
    if (!ownCmd_) ownCmd_ = std::make_unique<tTcpCmd>();
    return *ownCmd_;
}

template <class K> tFileManage& TItemEditor<K>::Files() {
    if (link.fileManage) return *link.fileManage;
    if (!ownFiles_) ownFiles_ = std::make_unique<tFileManage>();
    return *ownFiles_;
}

// The item shown in the grid; null while a gateway or nothing is shown.
template <class K> typename K::TNode* TItemEditor<K>::CurrentItem() const {
    return currentNode_ ? currentNode_->DataAs<TNode>() : nullptr;
}

template <class K> std::string TItemEditor<K>::CurrentHost() const {
    if (!currentNode_ || !currentNode_->Parent()) return {};
    auto* h = currentNode_->Parent()->DataAs<THostData>();
    return h ? h->ip : std::string();
}

template <class K> std::string TItemEditor<K>::HostLabel(const TItemHostNodeData& host) const {
    return host.ip + " - (" + (host.dev ? host.dev->display : std::string("未识别设备")) + ")";
}

template <class K> void TItemEditor<K>::Activate() {
    if (!isVisible || isVisible()) ws_.SetCaption(K::kCaption);
}

// A node no longer in the tree counts as none. Three cases show the empty row and clear
// currentNode_: no node, a gateway (which logs the default model's note), and a child without item
// data. For an item, the actions are refreshed first so the rows carry current names; row 0 stays
// the header and action i goes to row i + 1.
template <class K> void TItemEditor<K>::ShowNode(TTreeNode* node) {
    if (node && !tree_.Contains(node)) node = nullptr;
    Activate();
    SetTreeImages(tree_, node, kHostImage, kCurrentImage, kItemImage);
    ClearLog();
    if (!node) {
        currentNode_ = nullptr;
        ShowEmptyRow();
        return;
    }
    if (!node->Parent()) {
        ShowEmptyRow();
        if (defaultModel) LogLine("设备名称:" + defaultModel->note);
        currentNode_ = nullptr;
        return;
    }
    auto* item = node->DataAs<TNode>();
    if (!item) {
        ShowEmptyRow();
        currentNode_ = nullptr;
        LogLine(K::kNoItem);
        return;
    }
    currentNode_ = node;
    LogLine(K::kNameLog + item->name1 + " " + item->name2 + " " + item->name3 + " " + item->name4);
    RefreshActions();
    grid_.BeginUpdate();
    grid_.Clear();
    if (!item->actions.empty()) {
        // With no actions the grid stays cleared.
        grid_.SetRowCount(static_cast<int>(item->actions.size()) + 1);
        for (size_t i = 0; i < item->actions.size(); ++i)
            grid_.SetRowCells(static_cast<int>(i) + 1, K::RowCells(item->actions[i], i));
    }
    grid_.EndUpdate();
}

// Each action's address and name go through RefreshAction; only an actual difference marks the
// gateway changed, so showing an item whose names are already current leaves its piece reusable.
template <class K> void TItemEditor<K>::RefreshActions() {
    TNode* item = CurrentItem();
    if (!item) return;
    std::string host = CurrentHost();
    bool changed = false;
    for (auto& a : item->actions) {
        const std::string idAddr = a.idAddr, name = a.name;
        RefreshAction(ws_, host, a.tyObject, a.idAddr, a.name);
        changed = changed || a.idAddr != idAddr || a.name != name;
    }
    // Names follow the objects the actions address: the saved item changed.
    if (changed) HostChanged(currentNode_);
}

// Climbs to the top-level node, so an item or a gateway marks its gateway's piece for rebuilding;
// the generation moves even for a null node.
template <class K> void TItemEditor<K>::HostChanged(const TTreeNode* node) {
    while (node && node->Parent())
        node = node->Parent();
    if (node) changedHosts_.insert(node);
    NextGeneration();
}

// The number column is rewritten 1..n in row order unless the grid holds only the empty row; the
// change is recorded either way.
template <class K> void TItemEditor<K>::Renumber() {
    if (!FirstRowEmpty())
        for (int r = 1; r <= DataRows(); ++r)
            grid_.SetCell(K::kNumber, r, std::to_string(r));
    RecordChange();
}

// K::kRenumbers decides whether every change renumbers the rows before it is recorded.
template <class K> void TItemEditor<K>::Changed() {
    if (K::kRenumbers)
        Renumber();
    else
        RecordChange();
}

// Rows are sorted before they are read, so the actions are stored in sorted order. With
// kOnlyNumberedRows, a row without a number keeps the action already at its index, or a
// default-constructed one where resize added it.
template <class K> void TItemEditor<K>::SaveGrid() {
    TNode* item = CurrentItem();
    if (!item) return;
    HostChanged(currentNode_);
    if (K::kSortColumn >= 0) grid_.SortByColumn(K::kSortColumn);
    if (FirstRowEmpty()) {
        item->actions.clear();
    } else {
        item->actions.resize(static_cast<size_t>(DataRows()));
        for (int r = 1; r <= DataRows(); ++r)
            if (!K::kOnlyNumberedRows || !grid_.Cell(K::kNumber, r).empty())
                item->actions[static_cast<size_t>(r - 1)] = ActionFromRow(r);
    }
    Changed();
}

// The new row fills the empty first row or is appended. It gets default cells when it is the only
// row or no earlier data row is current; otherwise it copies the current row except number,
// address, name and delete, and takes the address after the current one. The action built from the
// row is refreshed, and its normalised address and name are written back into the cells before
// sorting.
template <class K> void TItemEditor<K>::AddRow() {
    TNode* item = CurrentItem();
    if (!item) return;
    HostChanged(currentNode_);
    int current = grid_.Row();
    int row;
    if (FirstRowEmpty()) {
        row = 1;
    } else {
        row = grid_.RowCount();
        grid_.SetRowCount(row + 1);
    }
    grid_.SetCell(K::kNumber, row, std::to_string(row));
    if (DataRows() == 1 || current <= 0 || current >= row) {
        K::DefaultRow(grid_, row, *item, ws_.defs);
    } else {
        // The new row repeats the current one at the next address.
        for (int c = 0; c < grid_.ColCount(); ++c)
            if (c != K::kNumber && c != K::kAddress && c != K::kName && c != K::kDelete)
                grid_.SetCell(c, row, grid_.Cell(c, current));
        grid_.SetCell(K::kAddress, row, NextAddress(grid_.Cell(K::kAddress, current)));
    }
    grid_.SetCell(K::kDelete, row, "删除");
    grid_.SetCurrent(grid_.Col(), row);
    item->actions.push_back(ActionFromRow(row));
    RefreshActions();
    grid_.SetCell(K::kAddress, row, item->actions.back().idAddr);
    grid_.SetCell(K::kName, row, item->actions.back().name);
    if (K::kSortColumn >= 0) grid_.SortByColumn(K::kSortColumn);
    Changed();
}

// Does nothing while no item is shown or the grid shows only the empty row.
template <class K> void TItemEditor<K>::ClearRows() {
    TNode* item = CurrentItem();
    if (!item || FirstRowEmpty()) return;
    HostChanged(currentNode_);
    ShowEmptyRow();
    item->actions.clear();
    Changed();
}

// Only a click in the delete column of a data row acts. Deleting the last row shows the empty row
// instead of removing it; otherwise the row goes and numbers are rewritten 1..n. SaveGrid then
// rebuilds the actions from the rows.
template <class K> void TItemEditor<K>::ClickCell(int row, int col) {
    if (col != K::kDelete || row < 1 || row > DataRows() || FirstRowEmpty()) return;
    if (DataRows() == 1) {
        ShowEmptyRow();
    } else {
        grid_.RemoveRow(row);
        for (int r = 1; r <= DataRows(); ++r)
            grid_.SetCell(K::kNumber, r, std::to_string(r));
    }
    SaveGrid();
}

template <class K>
TTreeNode* TItemEditor<K>::FindItem(const std::string& ip, int64_t number) const {
    TTreeNode* host = FindHostNode(ip);
    if (!host) return nullptr;
    for (size_t i = 0; i < host->Count(); ++i) {
        auto* item = host->Child(i)->DataAs<TNode>();
        if (item && item->id == number) return host->Child(i);
    }
    return nullptr;
}

template <class K>
std::string TItemEditor<K>::ItemNameOf(const std::string& ip, int64_t number) const {
    TTreeNode* n = FindItem(ip, number);
    auto* item = n ? n->DataAs<TNode>() : nullptr;
    return item ? JoinedName(item->name1, item->name2, item->name3, item->name4) : std::string();
}

// K::kChecksNewHost decides whether an invalid or duplicate address is logged; without it any
// address is accepted and a duplicate is refused silently. The new gateway gets the default model,
// keeping kHostModel as its key even when the catalogue lacks it.
template <class K>
TTreeNode* TItemEditor<K>::AddHost(const std::string& ip, const std::string& infor) {
    if (K::kChecksNewHost && !IsIPv4(ip)) {
        LogLine("无效网关:" + ip);
        return nullptr;
    }
    if (FindHostNode(ip)) {
        if (K::kChecksNewHost) LogLine("已存在网关:" + ip);
        return nullptr;
    }
    auto data = std::make_unique<THost>();
    data->ip = ip;
    data->dev = defaultModel;
    data->devKey = kHostModel;
    data->infor = infor;
    std::string label = HostLabel(*data);
    TTreeNode* node = tree_.Add(nullptr, label, std::move(data), kHostImage);
    HostChanged(node);
    return node;
}

// Renaming to the same address passes the duplicate check and only updates notes and label; the
// label always names defaultModel, not the stored h->dev.
template <class K>
TTreeNode* TItemEditor<K>::RenameHost(const std::string& oldIp, const std::string& newIp,
                                      const std::string& infor) {
    if (oldIp != newIp && FindHostNode(newIp)) {
        LogLine("已存在IP:" + newIp);
        return nullptr;
    }
    TTreeNode* node = FindHostNode(oldIp);
    auto* h = node ? node->DataAs<THost>() : nullptr;
    if (!h) return nullptr;
    // The stored model stays; only the address, the notes and the label change.
    HostChanged(node);
    h->ip = newIp;
    h->infor = infor;
    tree_.SetCaption(node, RenamedHostLabel(newIp, defaultModel));
    tree_.Sort();
    return node;
}

template <class K> void TItemEditor<K>::DeleteNode(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    HostChanged(node);
    // Dropped before Remove when the shown item or its gateway is deleted, so currentNode_ never
    // points into the removed subtree.
    if (currentNode_ && (currentNode_ == node || currentNode_->Parent() == node)) {
        currentNode_ = nullptr;
        // The rows of a deleted item must not be saved into anything else.
        ShowEmptyRow();
    }
    tree_.Remove(node);
    Changed();
}

// A new item needs a selected node; the dialog's address, number and four names go to CreateItem,
// which adds a missing gateway first.
template <class K> void TItemEditor<K>::NewItem(TTreeNode* node) {
    if (!node) {
        LogLine("请选择主机！");
        return;
    }
    if (!K::OpenItemDialog(itemForm_, node)) return;
    const auto& n = itemForm_.etName;
    CreateItem(itemForm_.etIP, itemForm_.Number(), n[0], n[1], n[2], n[3]);
}

// An item node opens the item dialog and keeps the old number to find the item; a gateway node
// opens the gateway dialog and renames it with empty notes, so its notes are cleared.
template <class K> void TItemEditor<K>::EditItem(TTreeNode* node) {
    if (!node) return;
    if (auto* item = node->DataAs<TNode>()) {
        int32_t old = item->id;
        if (!K::OpenItemDialog(itemForm_, node)) return;
        const auto& n = itemForm_.etName;
        ChangeItem(itemForm_.etIP, old, n[0], n[1], n[2], n[3], itemForm_.Number());
    } else if (auto* h = node->DataAs<THostData>()) {
        std::string old = h->ip;
        if (!hostForm_.EditHost(node)) return;
        RenameHost(old, hostForm_.FlatEdit1, "");
    }
}

// A missing gateway is added first; the result is null when that fails or the number is already
// taken under the gateway.
template <class K>
TTreeNode* TItemEditor<K>::CreateItem(const std::string& ip, int32_t number,
                                      const std::string& name1, const std::string& name2,
                                      const std::string& name3, const std::string& name4) {
    TTreeNode* host = FindHostNode(ip);
    if (!host) host = AddHost(ip, "");
    if (!host || FindItem(ip, number)) return nullptr;
    auto data = std::make_unique<TNode>();
    data->id = number;
    data->name1 = name1;
    data->name2 = name2;
    data->name3 = name3;
    data->name4 = name4;
    std::string label = ItemLabel(*data, TLabelForm::Created);
    HostChanged(host);
    TTreeNode* node = tree_.Add(host, label, std::move(data), kItemImage);
    Changed();
    return node;
}

// Found by its old number; a new number already used by another item is refused and logged, and
// the item keeps its actions.
template <class K>
TTreeNode* TItemEditor<K>::ChangeItem(const std::string& ip, int32_t oldNumber,
                                      const std::string& name1, const std::string& name2,
                                      const std::string& name3, const std::string& name4,
                                      int32_t newNumber) {
    TTreeNode* node = FindItem(ip, oldNumber);
    if (!node) return nullptr;
    if (newNumber != oldNumber && FindItem(ip, newNumber)) {
        LogLine(K::kTaken + std::to_string(newNumber));
        return nullptr;
    }
    auto* item = node->DataAs<TNode>();
    HostChanged(node);
    item->id = newNumber;
    item->name1 = name1;
    item->name2 = name2;
    item->name3 = name3;
    item->name4 = name4;
    tree_.SetCaption(node, ItemLabel(*item, TLabelForm::Changed));
    if (K::kActivatesOnChange) Activate();
    Changed();
    return node;
}

// Writes one host element: ip, dev (ModelKey, so a model key unknown to the catalogue survives),
// infor, and a list with one element per item child holding id, four names and its actions in
// order. A node without host data writes empty fields; children without item data are skipped.
template <class K>
void TItemEditor<K>::SaveHost(const TTreeNode* hn, pugi::xml_node& section) const {
    auto* h = hn->DataAs<TItemHostNodeData>();
    pugi::xml_node host = section.append_child("host");
    XmlAddText(host, "ip", h ? h->ip : "");
    XmlAddText(host, "dev", h ? h->ModelKey() : "");
    XmlAddText(host, "infor", h ? h->infor : "");
    pugi::xml_node list = host.append_child("list");
    for (size_t k = 0; k < hn->Count(); ++k) {
        auto* item = hn->Child(k)->DataAs<TNode>();
        if (!item) continue;
        pugi::xml_node node = list.append_child(K::kItemElement);
        XmlAddText(node, "id", std::to_string(item->id));
        XmlAddText(node, "name1", item->name1);
        XmlAddText(node, "name2", item->name2);
        XmlAddText(node, "name3", item->name3);
        XmlAddText(node, "name4", item->name4);
        pugi::xml_node actions = node.append_child(K::kActionsElement);
        for (const auto& a : item->actions) {
            pugi::xml_node action = actions.append_child(K::kActionElement);
            K::WriteAction(action, a);
        }
    }
}

// The whole section: one host element per gateway in tree order, the same layout the pieces use.
template <class K> void TItemEditor<K>::SaveSection(pugi::xml_node& section) {
    for (size_t i = 0; i < tree_.Count(); ++i)
        SaveHost(tree_.Root(i), section);
}

// A gateway's previous piece is reused only when nothing whole changed and the gateway is not
// marked; the rest are rebuilt with SaveHost. Pieces are keyed by node pointer, and the map is
// replaced on each call so removed gateways drop out. All marks are cleared afterwards.
template <class K> TPieces TItemEditor<K>::SectionPieces() {
    TPieces pieces;
    std::unordered_map<const TTreeNode*, TPiecePtr> next;
    for (size_t i = 0; i < tree_.Count(); ++i) {
        const TTreeNode* hn = tree_.Root(i);
        TPiecePtr piece;
        auto kept = hostPieces_.find(hn);
        if (!wholeChanged_ && kept != hostPieces_.end() && !changedHosts_.count(hn)) {
            piece = kept->second;
        } else {
            auto made = std::make_shared<TSectionPiece>();
            pugi::xml_node parent = made->Parent();
            SaveHost(hn, parent);
            piece = std::move(made);
        }
        next.emplace(hn, piece);
        pieces.push_back(std::move(piece));
    }
    hostPieces_ = std::move(next);
    changedHosts_.clear();
    wholeChanged_ = false;
    return pieces;
}

// Splits a freshly saved section into per-gateway pieces sharing owner, pairing the i-th element
// with the i-th root; on a count mismatch it falls back to one whole piece and forces a full
// rebuild next time.
template <class K>
TPieces TItemEditor<K>::AdoptSection(const std::shared_ptr<const pugi::xml_document>& owner,
                                     const pugi::xml_node& section) {
    const std::vector<pugi::xml_node> hosts = XmlElements(section);
    // SaveSection writes one element per gateway node.
    if (hosts.size() != tree_.Count()) {
        wholeChanged_ = true;
        return TEditor::AdoptSection(owner, section);
    }
    TPieces pieces;
    hostPieces_.clear();
    for (size_t i = 0; i < hosts.size(); ++i) {
        auto piece = std::make_shared<const TSectionPiece>(owner, hosts[i], true);
        hostPieces_.emplace(tree_.Root(i), piece);
        pieces.push_back(std::move(piece));
    }
    changedHosts_.clear();
    wholeChanged_ = false;
    return pieces;
}

// Everything is marked changed and the shown item forgotten before the refill, since the fill may
// reuse, replace or drop any node.
template <class K> void TItemEditor<K>::LoadSection(const pugi::xml_node& section) {
    Touch();
    currentNode_ = nullptr;
    ReloadKeepingSelection([&] { FillTree(section); }, false);
}

// Existing nodes are reused: FitChildren fits the child count, DataOrNew keeps or creates the
// record, and every field is overwritten. The id's parse result is not checked here;
// ValidateSection checks ids before a load.
template <class K> void TItemEditor<K>::FillTree(const pugi::xml_node& section) {
    std::vector<pugi::xml_node> hosts = XmlElements(section);
    FitChildren<THost>(tree_, nullptr, hosts.size(), kHostImage);
    for (size_t i = 0; i < hosts.size(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = &DataOrNew<THost>(tree_, hn);
        h->ip = XmlText(hosts[i], "ip");
        h->infor = XmlText(hosts[i], "infor");
        h->devKey = XmlText(hosts[i], "dev");
        h->dev = ws_.defs.FindDevice(h->devKey);
        tree_.SetCaption(hn, HostLabel(*h));

        std::vector<pugi::xml_node> items = XmlElements(hosts[i].child("list"));
        FitChildren<TNode>(tree_, hn, items.size(), kItemImage);
        for (size_t k = 0; k < items.size(); ++k) {
            TTreeNode* in = hn->Child(k);
            auto* item = &DataOrNew<TNode>(tree_, in);
            int32_t id = 0;
            ParseIdNumber(XmlText(items[k], "id"), id);
            item->id = id;
            item->name1 = XmlText(items[k], "name1");
            item->name2 = XmlText(items[k], "name2");
            item->name3 = XmlText(items[k], "name3");
            item->name4 = XmlText(items[k], "name4");
            item->actions.clear();
            for (const pugi::xml_node& o : XmlElements(items[k].child(K::kActionsElement)))
                item->actions.push_back(K::ReadAction(o, ws_.defs));
            tree_.SetCaption(in, ItemLabel(*item, TLabelForm::Loaded));
        }
    }
}

template <class K>
void TItemEditor<K>::CompileHost(const std::string& ip, const pugi::xml_node& section,
                                 TCompileContext& ctx) {
    K::Compile(ws_.defs, ip, section, ctx);
}

template <class K> std::string TItemEditor<K>::TmpDir() const {
    std::string dir = projectDir ? projectDir() : std::string();
    return dir.empty() ? std::string() : JoinPath(dir, "tmp");
}

// Load prepares a file upload; every other action uses K's command code, where a negative code
// means the kind has no such command. The returned job drops the checked job's result.
template <class K> TEditor::TJob TItemEditor<K>::ActionJob(TGridAction action) {
    TCheckedJob job;
    if (action == TGridAction::Load)
        job = PrepareItemFile();
    else if (const int code = K::CommandCode(action); code >= 0)
        job = PrepareItemCommand(static_cast<uint8_t>(code));
    if (!job) return {};
    return [job] { job(); };
}

// Runs on the caller's thread: the old file is removed before the empty-actions check, so an item
// without actions leaves no stale file. One line is built per action, stopping after the first
// empty line (which is still composed). If writing fails but a file exists, it is still uploaded
// and the job reports failure.
template <class K> typename TItemEditor<K>::TCheckedJob TItemEditor<K>::PrepareItemFile() {
    TNode* item = CurrentItem();
    std::string host = CurrentHost();
    if (!item || host.empty()) return {};
    std::string dir = TmpDir();
    if (dir.empty()) {
        LogLine("请先打开工程！");
        return {};
    }
    std::string name = K::kFilePrefix + std::to_string(item->id) + ".json";
    std::string path = JoinPath(dir, name);
    if (FileExists(path)) std::remove(path.c_str());
    if (item->actions.empty()) {
        LogLine(K::kNoActions);
        return {};
    }
    std::vector<std::string> results;
    for (const auto& a : item->actions) {
        results.push_back(K::ActionLine(ws_.defs, a));
        if (results.back().empty()) break;
    }
    if (!EnsureDirReported(dir)) return {};
    bool compiled = WriteObjectFile(path, name, K::Compose(results));
    if (!compiled && !FileExists(path)) return {};
    tFileManage* files = &Files();
    uint16_t port = link.filePort;
    std::string remote = "json/" + name;
    // The job captures copies and the client pointer, so it reads no item or tree state on the
    // worker.
    return [=] { return files->upload(host, port, remote, path) && compiled; };
}

template <class K>
typename TItemEditor<K>::TCheckedJob TItemEditor<K>::PrepareItemCommand(uint8_t code) {
    TNode* item = CurrentItem();
    std::string host = CurrentHost();
    if (!item || host.empty()) return {};
    auto frame = K::CommandFrame(item->id, code);
    // A null frame means K cannot encode this id; it is logged and nothing is sent.
    if (!frame) {
        LogLine(K::kOutOfRange + std::to_string(item->id));
        return {};
    }
    tTcpCmd* cmd = &Cmd();
    uint16_t port = link.cmdPort;
    int timeout = link.readTimeoutMs;
    std::string bytes = *frame;
    return [=] { return SendItemCommand(*cmd, host, port, bytes, timeout); };
}

// Builds the editor for the scene and timer kinds only.
template class TItemEditor<TSceneKind>;
template class TItemEditor<TTimerKind>;

} // namespace vesk
