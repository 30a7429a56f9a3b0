/*
 * Edits the device tree, which holds gateways at the top level and their devices below them; each
 * device has ports with four name fields that the grid shows and edits. Adding or changing a
 * gateway or device makes the other category editors follow (renames, SyncWithDevices, AddHost).
 * TQuietOthers stops them recording meanwhile, so the whole change becomes one RecordChange of
 * this editor. ShowNode sets currentNode and currentTreeNode_ to the shown device, and SaveGrid
 * writes grid edits back into its ports. SaveSection and FillTree map the tree to and from the XML
 * section, reusing nodes in order. CompileHost writes each gateway's port names to name.cvs in
 * GBK.
 */
#include "editors/app_device_name.hpp"

#include "editors/section_xml.hpp"

#include "common/gbk.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pugixml.hpp>

namespace vesk {

namespace {
// The same message serves a device id out of range when adding or changing a device and when
// checking a loaded section.
std::string DeviceIdText(const std::string& text) {
    return "设备编号超出范围(0-65535):" + text;
}
} // namespace

namespace {

// ShowNode passes all three to SetTreeImages, so only the shown node carries kCurrentImage and the
// others get their plain image again.
constexpr int kHostImage = 1;
constexpr int kDeviceImage = 2;
constexpr int kCurrentImage = 3;

// A change here that makes other editors follow is one undo step: they must not
// record their own snapshots on the way, this editor records once at the end.
class TQuietOthers {
  public:
    // Saves every editor's recording flag, this one's included, and turns it off for all the
    // others; an empty slot is saved as false.
    TQuietOthers(TWorkspace& ws, const TEditor* self) : ws_(ws) {
        for (size_t i = 0; i < ws_.editors.size(); ++i) {
            TEditor* e = ws_.editors[i];
            saved_[i] = e && e->recording;
            if (e && e != self) e->recording = false;
        }
    }
    // Restores each saved flag when the scope ends, also on an early return, so a refused or
    // cancelled edit leaves recording as it was.
    ~TQuietOthers() {
        for (size_t i = 0; i < ws_.editors.size(); ++i)
            if (TEditor* e = ws_.editors[i]) e->recording = saved_[i];
    }
    TQuietOthers(const TQuietOthers&) = delete;
    TQuietOthers& operator=(const TQuietOthers&) = delete;

  private:
    TWorkspace& ws_;
    std::array<bool, kCategoryCount> saved_{};
};

// A port counts as named when any of its four name fields is non-empty; only such ports can lose
// something when the model changes.
bool HasNames(const TDevPortData& p) {
    return !p.name1.empty() || !p.name2.empty() || !p.name3.empty() || !p.name4.empty();
}

// The port numbers whose names a change to model would drop (the model has no port of
// that number), joined by ",".
std::string PortsLosingNames(const TDevNodeData& d, const TDevice* model, const TSysDefines& defs) {
    // Builds the new model's ports into a scratch record, so the device stays untouched until the
    // user agrees. Example: named ports 1, 2 and 3, and a new model with ports 1 and 2, give "3".
    TDevNodeData next;
    next.info.dev = model;
    BuildPorts(next, defs);
    std::string lost;
    for (const auto& p : d.ports) {
        if (!HasNames(p)) continue;
        bool kept = false;
        for (const auto& q : next.ports)
            kept = kept || q.port == p.port;
        if (!kept) lost += (lost.empty() ? "" : ",") + std::to_string(p.port);
    }
    return lost;
}

// A name field of name.cvs: a "," or a line break would break its fields or lines.
std::string CvsField(const std::string& text) {
    // Characters are replaced, not removed, so the field keeps its length: "a,b" becomes "a b".
    std::string out = text;
    for (char& c : out)
        if (c == ',' || c == '\r' || c == '\n') c = ' ';
    return out;
}

} // namespace

// Registers itself as the devices editor so that the other editors and TQuietOthers can reach it;
// the dialog looks gateways and devices up through this tree's search methods.
TAppDeviceName::TAppDeviceName(TWorkspace& ws)
    : TEditor(ws, ws.trees[catDevices], *ws.grids[catDevices]), dialog_(ws.defs) {
    ws_.editors[catDevices] = this;
    dialog_.findHost = [this](const std::string& ip) { return FindHostNode(ip); };
    dialog_.findDevice = [this](const TTreeNode* host, int id) { return FindDeviceNode(host, id); };
}

// Clears the slot only while it still points here, so a devices editor registered later is not
// unregistered.
TAppDeviceName::~TAppDeviceName() {
    if (ws_.editors[catDevices] == this) ws_.editors[catDevices] = nullptr;
}

std::string TAppDeviceName::HostLabel(const TDevHostNodeData& host) const {
    if (host.dev) return host.ip + " - (" + host.dev->display + ")";
    return host.ip + " - (未识别设备)";
}

// fromFile sets a loaded device with an unknown model apart from one just added with a key the
// definitions lack; in the second case the label shows the key itself.
std::string TAppDeviceName::DeviceLabel(int id, const TDevice* dev, const std::string& modelKey,
                                        bool fromFile) const {
    std::string head = "设备" + std::to_string(id);
    if (dev) return head + " - (" + dev->display + ")";
    if (fromFile) return head + " - (未识别设备)";
    return head + " - (无效型号" + modelKey + ")";
}

void TAppDeviceName::Activate() {
    // Sets the caption when no visibility check is set or when the view is visible.
    if (!isVisible || isVisible()) ws_.SetCaption("设备编辑");
}

void TAppDeviceName::ClearGrid() {
    grid_.Clear();
}

void TAppDeviceName::ShowRecordInfo(const TDevice* dev, const std::string& notes) {
    ClearLog();
    if (dev) LogLine("设备名称:" + dev->note);
    LogLine(notes.empty() ? std::string("备注:无") : "备注:" + notes);
}

void TAppDeviceName::ShowNode(TTreeNode* node) {
    Activate();
    // A node no longer in the tree is treated as none before any of its data is read.
    if (node && !tree_.Contains(node)) node = nullptr;
    SetTreeImages(tree_, node, kHostImage, kCurrentImage, kDeviceImage);
    // currentNode is reset first and set again only once a device record is found, so SaveGrid
    // writes nothing while a gateway or a node without data is shown.
    currentNode = nullptr;
    currentTreeNode_ = node;
    if (!node) {
        ClearGrid();
        return;
    }
    // A top-level node is a gateway: its model and notes go to the log and the grid stays empty.
    if (!node->Parent()) {
        if (auto* h = node->DataAs<TDevHostNodeData>()) ShowRecordInfo(h->dev, h->infor);
        ClearGrid();
        return;
    }
    auto* d = node->DataAs<TDevNodeData>();
    if (!d) {
        LogLine("无设备信息！");
        // An empty grid, so no later edit lands in a device that is not shown.
        ClearGrid();
        return;
    }
    ShowRecordInfo(d->info.dev, d->info.notes);
    currentNode = d;
    grid_.BeginUpdate();
    grid_.Clear();
    if (!d->ports.empty()) {
        // Row 0 is the header and each port takes one row from 1 on, so 3 ports give 4 rows.
        grid_.SetRowCount(static_cast<int>(d->ports.size()) + 1);
        int row = 1;
        for (const auto& p : d->ports) {
            grid_.SetRowCells(row++, {std::to_string(p.port), p.type ? p.type->name : "", p.name1,
                                      p.name2, p.name3, p.name4, "操作"});
        }
    }
    grid_.EndUpdate();
}

bool TAppDeviceName::CanEditCell(int col, int row) const {
    // Typing is accepted only in Text columns, and only on port rows below the header.
    const TGridColumn* c = DeviceGrid().Column(col);
    return row >= 1 && row < grid_.RowCount() && c && c->edit == TCellEdit::Text;
}

void TAppDeviceName::SaveGrid() {
    // Nothing is shown: nothing to store and no change to record.
    if (!currentNode) return;
    for (int row = 1; row < grid_.RowCount(); ++row) {
        std::string first = grid_.Cell(dcPort, row);
        if (first.empty()) continue;
        // Rows are matched to ports by the number in the port column, not by their position; a
        // cell that is not a number gives -1 and matches no port.
        int number = StrToIntDefault(first, -1);
        for (auto& p : currentNode->ports) {
            if (p.port != number) continue;
            p.name1 = grid_.Cell(dcNotes1, row);
            p.name2 = grid_.Cell(dcNotes2, row);
            p.name3 = grid_.Cell(dcNotes3, row);
            p.name4 = grid_.Cell(dcNotes4, row);
            break;
        }
    }
    // Records once after all rows, even when no name changed.
    RecordChange();
}

void TAppDeviceName::NewItem(TTreeNode* node) {
    // With a node, the dialog adds a device to the gateway it names; without one, it adds a
    // gateway.
    if (node && !tree_.Contains(node)) return;
    if (!dialog_.OpenForNew(node)) return;
    // The dialog shows model display names, and the key stored in records comes from mapping the
    // shown text back.
    std::string model = ws_.defs.ModelOfDisplay(dialog_.EtDispSerialText());
    if (node)
        AddDevice(dialog_.hostAddress, dialog_.cbDevIdIndex, dialog_.mMemo, model);
    else
        AddHost(dialog_.gatewayAddress, model, dialog_.mMemo);
}

void TAppDeviceName::EditItem(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    if (!dialog_.OpenForEdit(node)) return;
    std::string model = ws_.defs.ModelOfDisplay(dialog_.EtDispSerialText());
    // Keeps the followers' changes and this editor's change in one undo step.
    TQuietOthers quiet(ws_, this);
    if (!node->Parent()) {
        auto* h = node->DataAs<TDevHostNodeData>();
        std::string oldIp = h->ip;
        std::string newIp = dialog_.gatewayAddress;
        // Each following editor renames its references to the gateway before this tree changes it.
        for (TCategory cat : {catPanels, catSensors, catVirtual, catScenes, catTimers})
            if (TEditor* e = ws_.Editor(cat)) e->RenameHost(oldIp, newIp);
        ChangeHost(oldIp, newIp, dialog_.mMemo, model);
    } else {
        auto* d = node->DataAs<TDevNodeData>();
        // The IP of the parent gateway, together with the ids, tells the panels and sensors
        // editors which device changes.
        std::string ip = node->Parent()->DataAs<THostData>()->ip;
        int oldId = d->info.id;
        int newId = dialog_.cbDevIdIndex;
        const TDevice* newModel = ws_.defs.FindDevice(model);
        // Asks only when the model really changes and a named port would disappear; any answer but
        // Yes returns before anything is changed.
        if (newModel != d->info.dev) {
            std::string lost = PortsLosingNames(*d, newModel, ws_.defs);
            if (!lost.empty() &&
                Prompt().Ask("新型号没有端口" + lost + "，这些端口的备注将丢失，是否继续？",
                             false) != TAnswer::Yes)
                return;
        }
        for (TCategory cat : {catPanels, catSensors})
            if (TEditor* e = ws_.Editor(cat)) e->ChangePanel(ip, oldId, newId, model);
        ChangeDevice(ip, oldId, dialog_.mMemo, model, newId);
    }
    ShowNode(node);
}

void TAppDeviceName::DeleteNode(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    // Deleting the shown device, or the gateway above it, empties the grid first, so SaveGrid has
    // no record of a removed node to write into.
    if (currentTreeNode_ && (currentTreeNode_ == node || currentTreeNode_->Parent() == node)) {
        currentNode = nullptr;
        currentTreeNode_ = nullptr;
        ClearGrid();
    }
    tree_.Remove(node);
    RecordChange();
}

TTreeNode* TAppDeviceName::AddHost(const std::string& ip, const std::string& modelKey,
                                   const std::string& notes) {
    // An IP already present returns its node unchanged, and the notes and model given here are
    // ignored.
    if (TTreeNode* existing = FindHostNode(ip)) return existing;
    auto rec = std::make_unique<TDevHostNodeData>();
    rec->ip = ip;
    rec->dev = ws_.defs.FindDevice(modelKey);
    rec->devKey = modelKey;
    rec->infor = notes;
    std::string label = HostLabel(*rec);
    TTreeNode* node = tree_.Add(nullptr, label, std::move(rec), kHostImage);
    // The other editors may work out the project's key while they follow.
    Touch();
    {
        TQuietOthers quiet(ws_, this);
        for (TCategory cat : {catVirtual, catPanels, catSensors})
            if (TEditor* e = ws_.Editor(cat)) e->SyncWithDevices();
        for (TCategory cat : {catScenes, catTimers})
            if (TEditor* e = ws_.Editor(cat)) e->AddHost(ip);
    }
    // Recorded after the followers finish, so their changes fall into this one step.
    RecordChange();
    return node;
}

// made tells the caller that a gateway was created, so even a refused device add still records
// that new gateway.
TTreeNode* TAppDeviceName::HostFor(const std::string& ip, bool& made) {
    made = false;
    if (TTreeNode* host = FindHostNode(ip)) return host;
    // The gateway made on the way is part of the caller's one change.
    bool wasRecording = recording;
    // Recording is restored right after, so only the nested AddHost's own RecordChange is muted.
    recording = false;
    TTreeNode* host = AddHost(ip, kHostModel, "");
    recording = wasRecording;
    made = true;
    return host;
}

void TAppDeviceName::AddDevice(const std::string& ip, int id, const std::string& notes,
                               const std::string& modelKey) {
    TQuietOthers quiet(ws_, this);
    bool madeHost = false;
    TTreeNode* host = HostFor(ip, madeHost);
    // -1 (no id chosen) is not logged, while any other id outside 0..kMaxDeviceId is. Both, and an
    // id already used under the gateway, return below without a new device.
    if (id != -1 && (id < 0 || id > kMaxDeviceId)) LogLine(DeviceIdText(std::to_string(id)));
    if (id < 0 || id > kMaxDeviceId || FindDeviceNode(host, id)) {
        // A gateway made on the way still needs its undo step.
        if (madeHost) RecordChange();
        return;
    }
    auto rec = std::make_unique<TDevNodeData>();
    rec->info.id = id;
    rec->info.notes = notes;
    rec->info.dev = ws_.defs.FindDevice(modelKey);
    rec->info.devKey = modelKey;
    BuildPorts(*rec, ws_.defs);
    std::string label = DeviceLabel(id, rec->info.dev, modelKey, false);
    bool known = rec->info.dev != nullptr;
    // A device whose model is unknown gets no data on its node, so only its caption and the log
    // show it.
    tree_.Add(host, label, known ? std::move(rec) : nullptr, kDeviceImage);
    if (!known) LogLine("未识别设备:" + label);
    Touch();
    for (TCategory cat : {catVirtual, catPanels, catSensors})
        if (TEditor* e = ws_.Editor(cat)) e->SyncWithDevices();
    RecordChange();
}

void TAppDeviceName::ChangeHost(const std::string& oldIp, const std::string& newIp,
                                const std::string& notes, const std::string& modelKey) {
    // Moving to an IP that another gateway already has is refused; keeping the same IP is allowed,
    // so notes and model can still change.
    if (oldIp != newIp && FindHostNode(newIp)) {
        LogLine("已存在主机IP" + newIp);
        return;
    }
    TTreeNode* node = FindHostNode(oldIp);
    if (!node) return;
    auto* h = node->DataAs<TDevHostNodeData>();
    h->dev = ws_.defs.FindDevice(modelKey);
    h->devKey = modelKey;
    h->ip = newIp;
    h->infor = notes;
    tree_.SetCaption(node, HostLabel(*h));
    // Sorts again, since the changed data may move the gateway in tree order.
    tree_.Sort();
    RecordChange();
}

void TAppDeviceName::ChangeDevice(const std::string& ip, int oldId, const std::string& notes,
                                  const std::string& modelKey, int newId) {
    TQuietOthers quiet(ws_, this);
    bool madeHost = false;
    TTreeNode* host = HostFor(ip, madeHost);
    if (newId < 0 || newId > kMaxDeviceId) {
        LogLine(DeviceIdText(std::to_string(newId)));
        if (madeHost) RecordChange();
        return;
    }
    // The new id must be free under the gateway unless it is the old id.
    if (oldId != newId && FindDeviceNode(host, newId)) {
        LogLine("已存在主机ID" + std::to_string(newId));
        if (madeHost) RecordChange();
        return;
    }
    TTreeNode* node = FindDeviceNode(host, oldId);
    if (!node) {
        if (madeHost) RecordChange();
        return;
    }
    auto* d = node->DataAs<TDevNodeData>();
    d->info.id = newId;
    const TDevice* model = ws_.defs.FindDevice(modelKey);
    d->info.devKey = modelKey;
    // Ports are rebuilt only on a model change; with the same model, the port list and its names
    // stay as they were.
    if (model != d->info.dev) {
        // The new model's ports, keeping the names of every port number it also has.
        std::vector<TDevPortData> old = std::move(d->ports);
        d->info.dev = model;
        BuildPorts(*d, ws_.defs);
        for (auto& p : d->ports)
            for (const auto& o : old)
                if (o.port == p.port) {
                    p.name1 = o.name1;
                    p.name2 = o.name2;
                    p.name3 = o.name3;
                    p.name4 = o.name4;
                    break;
                }
        // Shows the node again so the grid rows match the rebuilt ports.
        ShowNode(node);
    }
    d->info.notes = notes;
    tree_.SetCaption(node, DeviceLabel(newId, model, modelKey, false));
    tree_.Sort();
    RecordChange();
}

// Only children that carry device data can match, so devices added without data are not found.
TTreeNode* TAppDeviceName::FindDeviceNode(const TTreeNode* host, int id) const {
    if (!host) return nullptr;
    for (size_t i = 0; i < host->Count(); ++i) {
        auto* d = host->Child(i)->DataAs<TDevNodeData>();
        if (d && d->info.id == id) return host->Child(i);
    }
    return nullptr;
}

void TAppDeviceName::ListHosts(TStrings& list) const {
    for (size_t i = 0; i < tree_.Count(); ++i)
        if (auto* h = tree_.Root(i)->DataAs<THostData>()) list.push_back(h->ip);
}

// position counts from 1 through the device's stored port list and is not a port number: position
// 2 is the second port in the list.
std::string TAppDeviceName::PortTypeName(const std::string& ip, int id, int position) const {
    TTreeNode* node = FindDeviceNode(FindHostNode(ip), id);
    if (!node) return {};
    auto* d = node->DataAs<TDevNodeData>();
    if (position < 1 || position > static_cast<int>(d->ports.size())) return {};
    const TType* t = d->ports[static_cast<size_t>(position - 1)].type;
    return t ? t->name : std::string();
}

std::string TAppDeviceName::PortNotes(const std::string& ip, int id, int portNumber) const {
    TTreeNode* node = FindDeviceNode(FindHostNode(ip), id);
    if (!node) return {};
    for (const auto& p : node->DataAs<TDevNodeData>()->ports)
        if (p.port == portNumber) return JoinedNotes(p);
    return {};
}

// Writes one host element for each gateway with data, each holding its devices and their ports;
// nodes without data are skipped, and a port without a type is written as nil.
void TAppDeviceName::SaveSection(pugi::xml_node& section) {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = hn->DataAs<TDevHostNodeData>();
        if (!h) continue;
        pugi::xml_node host = section.append_child("host");
        XmlAddText(host, "ip", h->ip);
        XmlAddText(host, "dev", h->ModelKey());
        XmlAddText(host, "infor", h->infor);
        pugi::xml_node list = host.append_child("list");
        for (size_t k = 0; k < hn->Count(); ++k) {
            auto* d = hn->Child(k)->DataAs<TDevNodeData>();
            if (!d) continue;
            pugi::xml_node dev = list.append_child("device");
            XmlAddText(dev, "id", std::to_string(d->info.id));
            XmlAddText(dev, "dev", d->info.ModelKey());
            XmlAddText(dev, "node", d->info.notes);
            pugi::xml_node ports = dev.append_child("ports");
            for (const auto& p : d->ports) {
                pugi::xml_node port = ports.append_child("port");
                XmlAddText(port, "port", std::to_string(p.port));
                XmlAddText(port, "type", p.type ? p.type->typeKey : "nil");
                XmlAddText(port, "name1", p.name1);
                XmlAddText(port, "name2", p.name2);
                XmlAddText(port, "name3", p.name3);
                XmlAddText(port, "name4", p.name4);
            }
        }
    }
}

bool TAppDeviceName::ValidateSection(const pugi::xml_node& section, std::string& error) const {
    if (!TEditor::ValidateSection(section, error)) return false;
    for (pugi::xml_node host : section.children("host"))
        for (pugi::xml_node device : host.child("list").children("device")) {
            // The raw text is kept for the message; id starts at 0 and is checked whatever
            // ParseIdNumber returns.
            const std::string text = XmlText(device, "id");
            int32_t id = 0;
            ParseIdNumber(text, id);
            if (id < 0 || id > kMaxDeviceId) {
                error = DeviceIdText(text);
                return false;
            }
        }
    return true;
}

void TAppDeviceName::LoadSection(const pugi::xml_node& section) {
    Touch();
    // The view keeps pointing at nothing while the records are replaced.
    currentNode = nullptr;
    currentTreeNode_ = nullptr;
    ReloadKeepingSelection([&] { FillTree(section); }, true);
}

void TAppDeviceName::FillTree(const pugi::xml_node& section) {
    std::vector<pugi::xml_node> hosts;
    for (pugi::xml_node h : section.children("host"))
        hosts.push_back(h);
    // Reuse nodes in order so the view keeps its shape over an undo step.
    FitChildren<TDevHostNodeData>(tree_, nullptr, hosts.size(), kHostImage);

    for (size_t i = 0; i < hosts.size(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        // A reused node holding other data is given a fresh record; otherwise the old record is
        // overwritten field by field.
        auto* h = &DataOrNew<TDevHostNodeData>(tree_, hn);
        h->ip = XmlText(hosts[i], "ip");
        h->infor = XmlText(hosts[i], "infor");
        h->devKey = XmlText(hosts[i], "dev");
        h->dev = ws_.defs.FindDevice(h->devKey);
        tree_.SetCaption(hn, HostLabel(*h));
        // The image is set again because SetTreeImages may have marked this node as current.
        tree_.SetImage(hn, kHostImage);

        std::vector<pugi::xml_node> devs;
        for (pugi::xml_node d : hosts[i].child("list").children("device"))
            devs.push_back(d);
        FitChildren<TDevNodeData>(tree_, hn, devs.size(), kDeviceImage);
        for (size_t k = 0; k < devs.size(); ++k) {
            TTreeNode* dn = hn->Child(k);
            auto* d = &DataOrNew<TDevNodeData>(tree_, dn);
            int32_t id = 0;
            ParseIdNumber(XmlText(devs[k], "id"), id);
            d->info.id = id;
            d->info.notes = XmlText(devs[k], "node");
            d->info.devKey = XmlText(devs[k], "dev");
            d->info.dev = ws_.defs.FindDevice(d->info.devKey);
            // Ports come only from the file, not from BuildPorts, so they match what was saved
            // even if the model's definition has changed.
            d->ports.clear();
            for (pugi::xml_node p : devs[k].child("ports").children("port")) {
                TDevPortData port;
                // A port number that does not parse becomes 0.
                port.port = StrToIntDefault(XmlText(p, "port"), 0);
                port.type = ws_.defs.FindType(XmlText(p, "type"));
                port.name1 = XmlText(p, "name1");
                port.name2 = XmlText(p, "name2");
                port.name3 = XmlText(p, "name3");
                port.name4 = XmlText(p, "name4");
                d->ports.push_back(std::move(port));
            }
            // With fromFile set, an unknown model is labelled unrecognised rather than invalid.
            tree_.SetCaption(dn, DeviceLabel(id, d->info.dev, d->info.devKey, true));
            tree_.SetImage(dn, kDeviceImage);
        }
    }
}

std::string TAppDeviceName::NameFileText(const TTreeNode* host) const {
    std::string out;
    if (!host) return out;
    for (size_t k = 0; k < host->Count(); ++k) {
        auto* d = host->Child(k)->DataAs<TDevNodeData>();
        if (!d) continue;
        // Each line starts with FE00, then the device id and the port number, each passed through
        // IntToHex with width 2, then the four name fields.
        std::string head = "FE00" + IntToHex(static_cast<uint32_t>(d->info.id), 2);
        for (const auto& p : d->ports) {
            out += head + IntToHex(static_cast<uint32_t>(p.port), 2) + "," + CvsField(p.name1) +
                   "," + CvsField(p.name2) + "," + CvsField(p.name3) + "," + CvsField(p.name4) +
                   "\r\n";
        }
    }
    return out;
}

void TAppDeviceName::CompileHost(const std::string& ip, const pugi::xml_node& section,
                                 TCompileContext& ctx) {
    (void)section; // the names come from the tree in memory
    TTreeNode* host = FindHostNode(ip);
    if (!host) return;
    // Returns quietly when the gateway is not in the tree or its folder cannot be made.
    if (!ctx.EnsureHostDir()) return;
    std::string path = JoinPath(ctx.hostDir, "name.cvs");
    std::string error;
    // The text is converted from UTF-8 to GBK before writing.
    if (!WriteFileBytes(path, Utf8ToGbk(NameFileText(host)), &error)) {
        LogLine("写入失败:" + path + " " + error);
        // An archive without the port names must not go out as if it were whole.
        ctx.failedLine = true;
    }
}

// Matches on both id and model, so a device whose model has changed is not found.
TTreeNode* FindDeviceChild(const TDevInfor& device, const TTreeNode* gatewayNode) {
    if (!gatewayNode) return nullptr;
    for (size_t i = 0; i < gatewayNode->Count(); ++i) {
        auto* d = gatewayNode->Child(i)->DataAs<TDevNodeData>();
        if (d && d->info.id == device.id && d->info.dev == device.dev) return gatewayNode->Child(i);
    }
    return nullptr;
}

} // namespace vesk
