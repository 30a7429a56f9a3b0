/*
 * Edits a tree of gateway hosts, each holding numbered timer children whose actions fill a grid.
 * Selecting a node through ShowNode sets currentNode_, refreshes the actions and copies them into
 * grid rows from 1 upward. Grid edits in AddRow, ClickCell and ClearRows write back into the
 * current timer's actions and then call RecordChange. SaveSection and LoadSection carry the tree
 * to and from nested host/list/device/timers XML, and LoadSection restores the selection
 * afterwards. PrepareTimerFile and PrepareTimerCommand build deferred jobs from the current timer;
 * ActionJob maps buttons 2 to 5 onto them, and the Send methods run them at once.
 */
#include "editors/app_timer.hpp"

#include "comm/file_manage.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/timer_compiler.hpp"

#include <pugixml.hpp>

#include <cstdio>

namespace vesk {

namespace {
// Tree image indexes passed to SetTreeImages: host nodes, the selected node, and every other timer
// node.
constexpr int kHostImage = 1;
constexpr int kItemImage = 2;
constexpr int kCurrentImage = 3;
} // namespace

// Registers itself in the workspace's timer slot and wires the forms' duplicate checks to this
// tree. Every host created here gets the "HX300R" model.
TAppTimer::TAppTimer(TWorkspace& ws) : TEditor(ws, ws.trees[catTimers], *ws.grids[catTimers]) {
    ws_.editors[catTimers] = this;
    defaultModel = ws_.defs.FindDevice("HX300R");
    tree_.onSelectionChanged = [this](TTreeNode* n) { ShowNode(n); };
    timerForm_.itemExists = [this](const std::string& ip, int32_t n) {
        return FindTimer(ip, n) != nullptr;
    };
    hostForm_.hostExists = [this](const std::string& ip) { return FindHostNode(ip) != nullptr; };
    hostForm_.FillModels(ws_.defs);
}

// The selection callback captures this, so it is cleared first. The workspace slot is emptied only
// if it still points here, so a newer editor registered there is kept.
TAppTimer::~TAppTimer() {
    tree_.onSelectionChanged = nullptr;
    if (ws_.editors[catTimers] == this) ws_.editors[catTimers] = nullptr;
}

// Prefers the link's shared command channel. Otherwise it lazily makes one owned by this editor,
// which later calls reuse for the editor's lifetime.
tTcpCmd& TAppTimer::Cmd() {
    if (link.tcpCmd) return *link.tcpCmd;
    if (!ownCmd_) ownCmd_ = std::make_unique<tTcpCmd>();
    return *ownCmd_;
}

// Same rule as Cmd: the link's file manager first, else one owned by this editor and made on first
// use.
tFileManage& TAppTimer::Files() {
    if (link.fileManage) return *link.fileManage;
    if (!ownFiles_) ownFiles_ = std::make_unique<tFileManage>();
    return *ownFiles_;
}

TTimerNodeData* TAppTimer::CurrentTimer() const {
    return currentNode_ ? currentNode_->DataAs<TTimerNodeData>() : nullptr;
}

// The host IP is read from the current timer's parent node. It is empty when nothing is current or
// the parent holds no THostData.
std::string TAppTimer::CurrentHost() const {
    if (!currentNode_ || !currentNode_->Parent()) return {};
    auto* h = currentNode_->Parent()->DataAs<THostData>();
    return h ? h->ip : std::string();
}

bool TAppTimer::CurrentIsTimerZero() const {
    TTimerNodeData* t = CurrentTimer();
    return t && t->id == 0;
}

std::string TAppTimer::HostLabel(const TItemHostNodeData& host) const {
    return host.ip + " - (" + (host.dev ? host.dev->display : std::string("未识别设备")) + ")";
}

// Only the gap before the bracket differs by form. Example: id 3 with names "A","B","","" gives
// "定时3 (AB)" when Created, "定时3(AB)" when Changed, and two spaces for any other form.
std::string TAppTimer::TimerLabel(const TTimerNodeData& t, TLabelForm form) {
    const char* gap =
        form == TLabelForm::Created ? " (" : (form == TLabelForm::Changed ? "(" : "  (");
    return "定时" + std::to_string(t.id) + gap + t.name1 + t.name2 + t.name3 + t.name4 + ")";
}

// An unset isVisible callback counts as visible.
void TAppTimer::Activate() {
    if (!isVisible || isVisible()) ws_.SetCaption("定时编辑");
}

// A node not in this tree is treated as null. Host nodes (no parent) and nodes without timer data
// show the empty row and leave nothing current.
void TAppTimer::ShowNode(TTreeNode* node) {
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
    auto* t = node->DataAs<TTimerNodeData>();
    if (!t) {
        ShowEmptyRow();
        currentNode_ = nullptr;
        LogLine("无定时信息！");
        return;
    }
    currentNode_ = node;
    LogLine("定时名称:" + t->name1 + " " + t->name2 + " " + t->name3 + " " + t->name4);
    // Actions are refreshed before the grid is filled, so the grid shows the refreshed address and
    // name.
    RefreshActions();
    grid_.BeginUpdate();
    grid_.Clear();
    if (!t->actions.empty()) {
        // One row more than the action count, because data rows start at 1. Example: 3 actions
        // give 4 rows, with action i in row i+1.
        grid_.SetRowCount(static_cast<int>(t->actions.size()) + 1);
        for (size_t i = 0; i < t->actions.size(); ++i) {
            const TTimerData& a = t->actions[i];
            grid_.SetRowCells(static_cast<int>(i) + 1,
                              {std::to_string(i + 1), a.tyObject ? a.tyObject->name : "", a.idAddr,
                               a.name, a.timer, a.opt, "删除"});
        }
    }
    grid_.EndUpdate();
}

// Each action's type, address and name go to RefreshAction against the host of the current timer.
void TAppTimer::RefreshActions() {
    TTimerNodeData* t = CurrentTimer();
    if (!t) return;
    std::string host = CurrentHost();
    for (auto& a : t->actions)
        RefreshAction(ws_, host, a.tyObject, a.idAddr, a.name);
}

// The object cell is matched to a type by its display name; the other cells are copied as text.
TTimerData TAppTimer::ActionFromRow(int row) const {
    TTimerData a;
    a.tyObject = ws_.defs.FindTypeByName(grid_.Cell(tcObject, row));
    a.idAddr = grid_.Cell(tcAddress, row);
    a.name = grid_.Cell(tcName, row);
    a.timer = grid_.Cell(tcTime, row);
    a.opt = grid_.Cell(tcOperation, row);
    return a;
}

// A grid showing only its empty first row means no actions. Otherwise actions is sized to the data
// row count, and each row with a number cell overwrites the action at its index. Rows with a blank
// number keep what was at that index.
void TAppTimer::SaveGrid() {
    TTimerNodeData* t = CurrentTimer();
    if (!t) return;
    if (FirstRowEmpty()) {
        t->actions.clear();
    } else {
        t->actions.resize(static_cast<size_t>(DataRows()));
        for (int r = 1; r <= DataRows(); ++r)
            if (!grid_.Cell(tcNumber, r).empty())
                t->actions[static_cast<size_t>(r - 1)] = ActionFromRow(r);
    }
    RecordChange();
}

// Reuses row 1 when the grid shows only its empty row, otherwise appends. Default cells apply when
// there is one row, no current row, or the current row is at or past the new row; otherwise the
// current row's object, time and operation are copied and its address advanced. Example: current
// row 2 of 3 gives row 4 with NextAddress of row 2's address.
void TAppTimer::AddRow() {
    TTimerNodeData* t = CurrentTimer();
    if (!t) return;
    int current = grid_.Row();
    int row;
    if (FirstRowEmpty()) {
        row = 1;
    } else {
        row = grid_.RowCount();
        grid_.SetRowCount(row + 1);
    }
    grid_.SetCell(tcNumber, row, std::to_string(row));
    if (DataRows() == 1 || current <= 0 || current >= row) {
        const auto& types = ws_.defs.types();
        std::string first = types.empty() ? std::string() : types.front()->name;
        // Timer 0 defaults to the object "定时"; other timers default to the first catalogue type,
        // or an empty object when there is none.
        grid_.SetCell(tcObject, row, t->id == 0 ? std::string("定时") : first);
        grid_.SetCell(tcAddress, row, "1,1");
        grid_.SetCell(tcTime, row, "无");
        grid_.SetCell(tcOperation, row, "无");
    } else {
        grid_.SetCell(tcObject, row, grid_.Cell(tcObject, current));
        grid_.SetCell(tcTime, row, grid_.Cell(tcTime, current));
        grid_.SetCell(tcOperation, row, grid_.Cell(tcOperation, current));
        grid_.SetCell(tcAddress, row, NextAddress(grid_.Cell(tcAddress, current)));
    }
    grid_.SetCell(tcDelete, row, "删除");
    grid_.SetCurrent(grid_.Col(), row);
    // The new action is appended and refreshed, then its possibly adjusted address and name are
    // copied back into the row.
    t->actions.push_back(ActionFromRow(row));
    RefreshActions();
    grid_.SetCell(tcAddress, row, t->actions.back().idAddr);
    grid_.SetCell(tcName, row, t->actions.back().name);
    RecordChange();
}

// Does nothing when the grid already shows only its empty row.
void TAppTimer::ClearRows() {
    TTimerNodeData* t = CurrentTimer();
    if (!t || FirstRowEmpty()) return;
    ShowEmptyRow();
    t->actions.clear();
    RecordChange();
}

// Only the delete column on a data row acts. The last remaining row is blanked rather than
// removed, and otherwise rows are renumbered 1..n. SaveGrid then rebuilds actions from the grid.
void TAppTimer::ClickCell(int row, int col) {
    if (col != tcDelete || row < 1 || row > DataRows() || FirstRowEmpty()) return;
    if (DataRows() == 1) {
        ShowEmptyRow();
    } else {
        grid_.RemoveRow(row);
        for (int r = 1; r <= DataRows(); ++r)
            grid_.SetCell(tcNumber, r, std::to_string(r));
    }
    SaveGrid();
}

// Linear search of the host's children for the first timer whose id equals number.
TTreeNode* TAppTimer::FindTimer(const std::string& ip, int64_t number) const {
    TTreeNode* host = FindHostNode(ip);
    if (!host) return nullptr;
    for (size_t i = 0; i < host->Count(); ++i) {
        auto* t = host->Child(i)->DataAs<TTimerNodeData>();
        if (t && t->id == number) return host->Child(i);
    }
    return nullptr;
}

std::string TAppTimer::TimerNameOf(const std::string& ip, int64_t number) const {
    TTreeNode* n = FindTimer(ip, number);
    auto* t = n ? n->DataAs<TTimerNodeData>() : nullptr;
    return t ? JoinedName(t->name1, t->name2, t->name3, t->name4) : std::string();
}

// Returns nullptr when the IP already has a host. Otherwise the host is added as a root with the
// default model.
TTreeNode* TAppTimer::AddHost(const std::string& ip, const std::string& infor) {
    if (FindHostNode(ip)) return nullptr;
    auto data = std::make_unique<TTimerHostNodeData>();
    data->ip = ip;
    data->dev = defaultModel;
    data->devKey = "HX300R";
    data->infor = infor;
    std::string label = HostLabel(*data);
    return tree_.Add(nullptr, label, std::move(data), kHostImage);
}

// Refused with a log line when another host already has newIp. The model is reset to the default
// and the tree re-sorted because the label changed.
TTreeNode* TAppTimer::RenameHost(const std::string& oldIp, const std::string& newIp,
                                 const std::string& infor) {
    if (oldIp != newIp && FindHostNode(newIp)) {
        LogLine("已存在IP:" + newIp);
        return nullptr;
    }
    TTreeNode* node = FindHostNode(oldIp);
    auto* h = node ? node->DataAs<TTimerHostNodeData>() : nullptr;
    if (!h) return nullptr;
    h->ip = newIp;
    h->infor = infor;
    h->dev = defaultModel;
    h->devKey = "HX300R";
    tree_.SetCaption(node, HostLabel(*h));
    tree_.Sort();
    return node;
}

void TAppTimer::DeleteNode(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    // Clearing currentNode_ before removal keeps it from pointing at the removed timer, or at a
    // child of the removed host.
    if (currentNode_ && (currentNode_ == node || currentNode_->Parent() == node)) {
        currentNode_ = nullptr;
        ShowEmptyRow();
    }
    tree_.Remove(node);
    RecordChange();
}

// Needs a selected node. A cancelled dialog creates nothing, and CreateTimer adds the dialog's
// host if it is missing.
void TAppTimer::NewItem(TTreeNode* node) {
    if (!node) {
        LogLine("请选择主机！");
        return;
    }
    if (!timerForm_.EditTimer(node)) return;
    const auto& n = timerForm_.etName;
    CreateTimer(timerForm_.etIP, timerForm_.Number(), n[0], n[1], n[2], n[3]);
}

void TAppTimer::EditItem(TTreeNode* node) {
    if (!node) return;
    if (auto* t = node->DataAs<TTimerNodeData>()) {
        // The old id is kept because the dialog may change the number, and ChangeTimer finds the
        // node by the old one.
        int32_t old = t->id;
        if (!timerForm_.EditTimer(node)) return;
        const auto& n = timerForm_.etName;
        ChangeTimer(timerForm_.etIP, old, n[0], n[1], n[2], n[3], timerForm_.Number());
    } else if (auto* h = node->DataAs<THostData>()) {
        std::string old = h->ip;
        if (!hostForm_.EditHost(node)) return;
        // Host edits only rename; the infor text is passed as empty.
        RenameHost(old, hostForm_.FlatEdit1, "");
    }
}

// Creates the host if missing. It returns nullptr without logging when the host cannot be made or
// the number is already used on that host.
TTreeNode* TAppTimer::CreateTimer(const std::string& ip, int32_t number, const std::string& name1,
                                  const std::string& name2, const std::string& name3,
                                  const std::string& name4) {
    TTreeNode* host = FindHostNode(ip);
    if (!host) host = AddHost(ip, "");
    if (!host || FindTimer(ip, number)) return nullptr;
    auto data = std::make_unique<TTimerNodeData>();
    data->id = number;
    data->name1 = name1;
    data->name2 = name2;
    data->name3 = name3;
    data->name4 = name4;
    std::string label = TimerLabel(*data, TLabelForm::Created);
    TTreeNode* node = tree_.Add(host, label, std::move(data), kItemImage);
    RecordChange();
    return node;
}

// Refused with a log line when newNumber is taken on the same host. Actions are kept and only the
// id, names and label change.
TTreeNode* TAppTimer::ChangeTimer(const std::string& ip, int32_t oldNumber,
                                  const std::string& name1, const std::string& name2,
                                  const std::string& name3, const std::string& name4,
                                  int32_t newNumber) {
    TTreeNode* node = FindTimer(ip, oldNumber);
    if (!node) return nullptr;
    if (newNumber != oldNumber && FindTimer(ip, newNumber)) {
        LogLine("已存在定时:" + std::to_string(newNumber));
        return nullptr;
    }
    // The node came from FindTimer, so it holds timer data.
    auto* t = node->DataAs<TTimerNodeData>();
    t->id = newNumber;
    t->name1 = name1;
    t->name2 = name2;
    t->name3 = name3;
    t->name4 = name4;
    tree_.SetCaption(node, TimerLabel(*t, TLabelForm::Changed));
    RecordChange();
    return node;
}

// Writes one host element per tree root, even one without data, so the host count matches the
// tree. Actions with no type are stored as "nil".
void TAppTimer::SaveSection(pugi::xml_node& section) {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = hn->DataAs<TItemHostNodeData>();
        pugi::xml_node host = section.append_child("host");
        XmlAddText(host, "ip", h ? h->ip : "");
        XmlAddText(host, "dev", h ? h->ModelKey() : "");
        XmlAddText(host, "infor", h ? h->infor : "");
        pugi::xml_node list = host.append_child("list");
        for (size_t k = 0; k < hn->Count(); ++k) {
            auto* t = hn->Child(k)->DataAs<TTimerNodeData>();
            if (!t) continue;
            pugi::xml_node device = list.append_child("device");
            XmlAddText(device, "id", std::to_string(t->id));
            XmlAddText(device, "name1", t->name1);
            XmlAddText(device, "name2", t->name2);
            XmlAddText(device, "name3", t->name3);
            XmlAddText(device, "name4", t->name4);
            pugi::xml_node timers = device.append_child("timers");
            for (const auto& a : t->actions) {
                pugi::xml_node timer = timers.append_child("timer");
                XmlAddText(timer, "tyObject", a.tyObject ? a.tyObject->typeKey : "nil");
                XmlAddText(timer, "idAddr", a.idAddr);
                XmlAddText(timer, "name", a.name);
                XmlAddText(timer, "timer", a.timer);
                XmlAddText(timer, "opt", a.opt);
            }
        }
    }
}

void TAppTimer::LoadSection(const pugi::xml_node& section) {
    // The selection is remembered as IP and id, because the node it points at may be refitted with
    // other data.
    std::string selIp;
    int64_t selId = -1;
    if (TTreeNode* sel = tree_.Selected()) {
        TTreeNode* hn = sel->Parent() ? sel->Parent() : sel;
        if (auto* h = hn->DataAs<THostData>()) selIp = h->ip;
        if (sel->Parent())
            if (auto* t = sel->DataAs<TTimerNodeData>()) selId = t->id;
    }
    currentNode_ = nullptr;

    std::vector<pugi::xml_node> hosts = XmlElements(section);
    // Root nodes are fitted to the host count and filled in place; each host's children are fitted
    // to its timer count below.
    FitChildren<TTimerHostNodeData>(tree_, nullptr, hosts.size(), kHostImage);
    for (size_t i = 0; i < hosts.size(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = &DataOrNew<TTimerHostNodeData>(tree_, hn);
        h->ip = XmlText(hosts[i], "ip");
        h->infor = XmlText(hosts[i], "infor");
        h->devKey = XmlText(hosts[i], "dev");
        h->dev = ws_.defs.FindDevice(h->devKey);
        tree_.SetCaption(hn, HostLabel(*h));

        std::vector<pugi::xml_node> timers = XmlElements(hosts[i].child("list"));
        FitChildren<TTimerNodeData>(tree_, hn, timers.size(), kItemImage);
        for (size_t k = 0; k < timers.size(); ++k) {
            TTreeNode* tn = hn->Child(k);
            auto* t = &DataOrNew<TTimerNodeData>(tree_, tn);
            int32_t id = 0;
            // An id that does not parse stays 0.
            ParseIdNumber(XmlText(timers[k], "id"), id);
            t->id = id;
            t->name1 = XmlText(timers[k], "name1");
            t->name2 = XmlText(timers[k], "name2");
            t->name3 = XmlText(timers[k], "name3");
            t->name4 = XmlText(timers[k], "name4");
            t->actions.clear();
            for (const pugi::xml_node& o : XmlElements(timers[k].child("timers"))) {
                TTimerData a;
                std::string kind = XmlText(o, "tyObject");
                // "nil" restores an action with no type; other keys are looked up in the
                // catalogue.
                a.tyObject = kind == "nil" ? nullptr : ws_.defs.FindType(kind);
                a.idAddr = XmlText(o, "idAddr");
                a.name = XmlText(o, "name");
                a.timer = XmlText(o, "timer");
                a.opt = XmlText(o, "opt");
                t->actions.push_back(std::move(a));
            }
            tree_.SetCaption(tn, TimerLabel(*t, TLabelForm::Loaded));
        }
    }
    // Sorting may reorder hosts against the file, so the selection is found again by IP and id
    // afterwards.
    tree_.Sort();

    // Nothing is selected when neither an IP nor an id was remembered. Otherwise the host is
    // found, then the timer when an id was saved.
    TTreeNode* sel = selIp.empty() && selId < 0 ? nullptr : FindHostNode(selIp);
    if (sel && selId >= 0) sel = FindTimer(selIp, selId);
    if (tree_.Selected() != sel) tree_.Select(sel);
    // ShowNode runs even when the selection did not change, so the grid shows the reloaded data.
    ShowNode(sel);
}

void TAppTimer::CompileHost(const std::string& ip, const pugi::xml_node& section,
                            TCompileContext& ctx) {
    CompileTimerSection(ws_.defs, ip, section, ctx);
}

// The tmp folder under the project; empty when no project directory is available.
std::string TAppTimer::TmpDir() const {
    std::string dir = projectDir ? projectDir() : std::string();
    return dir.empty() ? std::string() : JoinPath(dir, "tmp");
}

// Button 2 uploads the file; 3, 4 and 5 send states 1, 0 and 5. Any other button, or a failed
// preparation, gives an empty job. The wrapper drops the job's bool result.
TEditor::TJob TAppTimer::ActionJob(int button) {
    TCheckedJob job;
    if (button == 2)
        job = PrepareTimerFile();
    else if (button == 3)
        job = PrepareTimerCommand(1);
    else if (button == 4)
        job = PrepareTimerCommand(0);
    else if (button == 5)
        job = PrepareTimerCommand(5);
    if (!job) return {};
    return [job] { job(); };
}

// Needs a current timer with a host and an open project. Example: timer 7 writes tmp/t7.json and
// uploads it as json/t7.json.
TAppTimer::TCheckedJob TAppTimer::PrepareTimerFile() {
    TTimerNodeData* t = CurrentTimer();
    std::string host = CurrentHost();
    if (!t || host.empty()) return {};
    std::string dir = TmpDir();
    if (dir.empty()) {
        LogLine("请先打开工程！");
        return {};
    }
    std::string name = "t" + std::to_string(t->id) + ".json";
    std::string path = JoinPath(dir, name);
    // The stale file is removed before the empty-actions check, so a timer without actions leaves
    // no old file behind.
    if (FileExists(path)) std::remove(path.c_str());
    if (t->actions.empty()) {
        LogLine("无定时指令！");
        return {};
    }
    std::vector<std::string> results;
    for (const auto& a : t->actions) {
        results.push_back(TimerActionJson(ws_.defs, a.tyObject ? a.tyObject->typeKey : "", a.idAddr,
                                          a.opt, a.timer));
        // Conversion stops at the first empty result; that empty entry stays in results.
        if (results.back().empty()) break;
    }
    EnsureDir(dir);
    bool compiled = WriteObjectFile(path, name, ComposeTimerFile(results));
    // A failed write with a file still present yields a job that uploads it but returns false.
    if (!compiled && !FileExists(path)) return {};
    tFileManage* files = &Files();
    uint16_t port = link.filePort;
    std::string remote = "json/" + name;
    // The job captures a pointer to the file manager, plus copies of host, port and paths taken
    // now.
    return [=] { return files->upload(host, port, remote, path) && compiled; };
}

TAppTimer::TCheckedJob TAppTimer::PrepareTimerCommand(uint8_t state) {
    TTimerNodeData* t = CurrentTimer();
    std::string host = CurrentHost();
    if (!t || host.empty()) return {};
    // An empty frame means the timer id cannot be encoded; this is logged and no job is returned.
    auto frame = TimerCommandFrame(t->id, state);
    if (!frame) {
        LogLine("定时号超出范围:" + std::to_string(t->id));
        return {};
    }
    // Port, timeout and frame are copied at preparation, so later link changes do not affect this
    // job; the command channel is held by pointer.
    tTcpCmd* cmd = &Cmd();
    uint16_t port = link.cmdPort;
    int timeout = link.readTimeoutMs;
    std::string bytes = *frame;
    return [=] { return SendItemCommand(*cmd, host, port, bytes, timeout); };
}

bool TAppTimer::SendTimerFile() {
    auto job = PrepareTimerFile();
    return job && job();
}

bool TAppTimer::SendTimerCommand(uint8_t state) {
    auto job = PrepareTimerCommand(state);
    return job && job();
}

} // namespace vesk
