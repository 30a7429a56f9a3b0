#include "editors/app_scene.hpp"

#include "comm/file_manage.hpp"
#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/scene_compiler.hpp"

#include <pugixml.hpp>

#include <cstdio>

namespace vesk {

namespace {

constexpr int kHostImage = 1;
constexpr int kItemImage = 2;
constexpr int kCurrentImage = 3;

} // namespace

TAppScene::TAppScene(TWorkspace& ws) : TEditor(ws, ws.trees[catScenes], *ws.grids[catScenes]) {
    ws_.editors[catScenes] = this;
    defaultModel = ws_.defs.FindDevice("HX300R");
    tree_.onSelectionChanged = [this](TTreeNode* n) { ShowNode(n); };
    sceneForm_.itemExists = [this](const std::string& ip, int32_t n) {
        return FindScene(ip, n) != nullptr;
    };
    hostForm_.hostExists = [this](const std::string& ip) { return FindHostNode(ip) != nullptr; };
    hostForm_.FillModels(ws_.defs);
}

TAppScene::~TAppScene() {
    tree_.onSelectionChanged = nullptr;
    if (ws_.editors[catScenes] == this) ws_.editors[catScenes] = nullptr;
}

tTcpCmd& TAppScene::Cmd() {
    if (link.tcpCmd) return *link.tcpCmd;
    if (!ownCmd_) ownCmd_ = std::make_unique<tTcpCmd>();
    return *ownCmd_;
}

tFileManage& TAppScene::Files() {
    if (link.fileManage) return *link.fileManage;
    if (!ownFiles_) ownFiles_ = std::make_unique<tFileManage>();
    return *ownFiles_;
}

TSceneNodeData* TAppScene::CurrentScene() const {
    return currentNode_ ? currentNode_->DataAs<TSceneNodeData>() : nullptr;
}

std::string TAppScene::CurrentHost() const {
    if (!currentNode_ || !currentNode_->Parent()) return {};
    auto* h = currentNode_->Parent()->DataAs<THostData>();
    return h ? h->ip : std::string();
}

std::string TAppScene::HostLabel(const TItemHostNodeData& host) const {
    return host.ip + " - (" + (host.dev ? host.dev->display : std::string("未识别设备")) + ")";
}

std::string TAppScene::SceneLabel(const TSceneNodeData& s) {
    return "场景" + std::to_string(s.id) + " (" + s.name1 + s.name2 + s.name3 + s.name4 + ")";
}

void TAppScene::Activate() {
    if (!isVisible || isVisible()) ws_.SetCaption("场景编辑");
}

void TAppScene::ShowEmptyRow() {
    grid_.Clear();
}

void TAppScene::ShowNode(TTreeNode* node) {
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
    auto* s = node->DataAs<TSceneNodeData>();
    if (!s) {
        ShowEmptyRow();
        currentNode_ = nullptr;
        LogLine("无场景信息！");
        return;
    }
    currentNode_ = node;
    LogLine("场景名称:" + s->name1 + " " + s->name2 + " " + s->name3 + " " + s->name4);
    RefreshActions();
    grid_.BeginUpdate();
    grid_.Clear();
    if (!s->actions.empty()) {
        grid_.SetRowCount(static_cast<int>(s->actions.size()) + 1);
        for (size_t i = 0; i < s->actions.size(); ++i) {
            const TSceneData& a = s->actions[i];
            grid_.SetRowCells(static_cast<int>(i) + 1,
                              {std::to_string(i + 1), a.tyObject ? a.tyObject->name : "", a.idAddr,
                               a.name, a.opt, a.delay, "删除"});
        }
    }
    grid_.EndUpdate();
}

void TAppScene::RefreshActions() {
    TSceneNodeData* s = CurrentScene();
    if (!s) return;
    std::string host = CurrentHost();
    for (auto& a : s->actions)
        RefreshAction(ws_, host, a.tyObject, a.idAddr, a.name);
}

TSceneData TAppScene::ActionFromRow(int row) const {
    TSceneData a;
    a.tyObject = ws_.defs.FindTypeByName(grid_.Cell(scObject, row));
    a.idAddr = grid_.Cell(scAddress, row);
    a.name = grid_.Cell(scName, row);
    a.opt = grid_.Cell(scOperation, row);
    a.delay = grid_.Cell(scDelay, row);
    return a;
}

void TAppScene::SaveGrid() {
    TSceneNodeData* s = CurrentScene();
    if (!s) return;
    grid_.SortByColumn(scDelay);
    if (FirstRowEmpty()) {
        s->actions.clear();
    } else {
        s->actions.resize(static_cast<size_t>(DataRows()));
        for (int r = 1; r <= DataRows(); ++r)
            s->actions[static_cast<size_t>(r - 1)] = ActionFromRow(r);
    }
    Renumber();
}

void TAppScene::Renumber() {
    if (!FirstRowEmpty())
        for (int r = 1; r <= DataRows(); ++r)
            grid_.SetCell(scNumber, r, std::to_string(r));
    RecordChange();
}

void TAppScene::AddRow() {
    TSceneNodeData* s = CurrentScene();
    if (!s) return;
    int current = grid_.Row();
    int row;
    if (FirstRowEmpty()) {
        row = 1;
    } else {
        row = grid_.RowCount();
        grid_.SetRowCount(row + 1);
    }
    grid_.SetCell(scNumber, row, std::to_string(row));
    if (DataRows() == 1 || current <= 0 || current >= row) {
        const auto& types = ws_.defs.types();
        grid_.SetCell(scObject, row, types.empty() ? std::string() : types.front()->name);
        grid_.SetCell(scAddress, row, "1,1");
        grid_.SetCell(scOperation, row, "无");
        grid_.SetCell(scDelay, row, "1");
    } else {
        grid_.SetCell(scObject, row, grid_.Cell(scObject, current));
        grid_.SetCell(scOperation, row, grid_.Cell(scOperation, current));
        grid_.SetCell(scDelay, row, grid_.Cell(scDelay, current));
        grid_.SetCell(scAddress, row, NextAddress(grid_.Cell(scAddress, current)));
    }
    grid_.SetCell(scDelete, row, "删除");
    grid_.SetCurrent(grid_.Col(), row);
    s->actions.push_back(ActionFromRow(row));
    RefreshActions();
    grid_.SetCell(scAddress, row, s->actions.back().idAddr);
    grid_.SetCell(scName, row, s->actions.back().name);
    grid_.SortByColumn(scDelay);
    Renumber();
}

void TAppScene::ClearRows() {
    TSceneNodeData* s = CurrentScene();
    if (!s || FirstRowEmpty()) return;
    ShowEmptyRow();
    s->actions.clear();
    Renumber();
}

void TAppScene::ClickCell(int row, int col) {
    if (col != scDelete || row < 1 || row > DataRows() || FirstRowEmpty()) return;
    if (DataRows() == 1) {
        ShowEmptyRow();
    } else {
        grid_.RemoveRow(row);
        for (int r = 1; r <= DataRows(); ++r)
            grid_.SetCell(scNumber, r, std::to_string(r));
    }
    SaveGrid();
}

void TAppScene::AfterAppendImport() {
    if (DataRows() > 1 && Trim(grid_.Cell(scDelete, 1)).empty()) grid_.RemoveRow(1);
    for (int r = 1; r <= DataRows(); ++r)
        if (grid_.Cell(scOperation, r) == "操作") {
            grid_.RemoveRow(r);
            break;
        }
}

TTreeNode* TAppScene::FindScene(const std::string& ip, int64_t number) const {
    TTreeNode* host = FindHostNode(ip);
    if (!host) return nullptr;
    for (size_t i = 0; i < host->Count(); ++i) {
        auto* s = host->Child(i)->DataAs<TSceneNodeData>();
        if (s && s->id == number) return host->Child(i);
    }
    return nullptr;
}

std::string TAppScene::SceneNameOf(const std::string& ip, int64_t number) const {
    TTreeNode* n = FindScene(ip, number);
    auto* s = n ? n->DataAs<TSceneNodeData>() : nullptr;
    return s ? JoinedName(s->name1, s->name2, s->name3, s->name4) : std::string();
}

TTreeNode* TAppScene::AddHost(const std::string& ip, const std::string& infor) {
    if (!IsIPv4(ip)) {
        LogLine("无效网关:" + ip);
        return nullptr;
    }
    if (FindHostNode(ip)) {
        LogLine("已存在网关:" + ip);
        return nullptr;
    }
    auto data = std::make_unique<TSceneHostNodeData>();
    data->ip = ip;
    data->dev = defaultModel;
    data->devKey = "HX300R";
    data->infor = infor;
    std::string label = HostLabel(*data);
    return tree_.Add(nullptr, label, std::move(data), kHostImage);
}

TTreeNode* TAppScene::RenameHost(const std::string& oldIp, const std::string& newIp,
                                 const std::string& infor) {
    if (oldIp != newIp && FindHostNode(newIp)) {
        LogLine("已存在IP:" + newIp);
        return nullptr;
    }
    TTreeNode* node = FindHostNode(oldIp);
    if (!node) return nullptr;
    auto* h = node->DataAs<TSceneHostNodeData>();
    if (!h) return nullptr;
    h->ip = newIp;
    h->infor = infor;
    h->dev = defaultModel;
    h->devKey = "HX300R";
    tree_.SetCaption(node, HostLabel(*h));
    tree_.Sort();
    return node;
}

void TAppScene::DeleteNode(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    if (currentNode_ && (currentNode_ == node || currentNode_->Parent() == node)) {
        currentNode_ = nullptr;
        // The rows of a deleted scene must not be saved into anything else.
        ShowEmptyRow();
    }
    tree_.Remove(node);
    Renumber();
}

void TAppScene::NewItem(TTreeNode* node) {
    if (!node) {
        LogLine("请选择主机！");
        return;
    }
    if (!sceneForm_.EditScene(node)) return;
    const auto& n = sceneForm_.etName;
    CreateScene(sceneForm_.etIP, sceneForm_.Number(), n[0], n[1], n[2], n[3]);
}

void TAppScene::EditItem(TTreeNode* node) {
    if (!node) return;
    if (auto* s = node->DataAs<TSceneNodeData>()) {
        int32_t old = s->id;
        if (!sceneForm_.EditScene(node)) return;
        const auto& n = sceneForm_.etName;
        ChangeScene(sceneForm_.etIP, old, n[0], n[1], n[2], n[3], sceneForm_.Number());
    } else if (auto* h = node->DataAs<THostData>()) {
        std::string old = h->ip;
        if (!hostForm_.EditHost(node)) return;
        RenameHost(old, hostForm_.FlatEdit1, "");
    }
}

TTreeNode* TAppScene::CreateScene(const std::string& ip, int32_t number, const std::string& name1,
                                  const std::string& name2, const std::string& name3,
                                  const std::string& name4) {
    TTreeNode* host = FindHostNode(ip);
    if (!host) host = AddHost(ip, "");
    if (!host || FindScene(ip, number)) return nullptr;
    auto data = std::make_unique<TSceneNodeData>();
    data->id = number;
    data->name1 = name1;
    data->name2 = name2;
    data->name3 = name3;
    data->name4 = name4;
    std::string label = SceneLabel(*data);
    TTreeNode* node = tree_.Add(host, label, std::move(data), kItemImage);
    Renumber();
    return node;
}

TTreeNode* TAppScene::ChangeScene(const std::string& ip, int32_t oldNumber,
                                  const std::string& name1, const std::string& name2,
                                  const std::string& name3, const std::string& name4,
                                  int32_t newNumber) {
    TTreeNode* node = FindScene(ip, oldNumber);
    if (!node) return nullptr;
    if (newNumber != oldNumber && FindScene(ip, newNumber)) {
        LogLine("已存在场景:" + std::to_string(newNumber));
        return nullptr;
    }
    auto* s = node->DataAs<TSceneNodeData>();
    s->id = newNumber;
    s->name1 = name1;
    s->name2 = name2;
    s->name3 = name3;
    s->name4 = name4;
    tree_.SetCaption(node, SceneLabel(*s));
    Activate();
    Renumber();
    return node;
}

void TAppScene::SaveSection(pugi::xml_node& section) {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = hn->DataAs<TItemHostNodeData>();
        pugi::xml_node host = section.append_child("host");
        XmlAddText(host, "ip", h ? h->ip : "");
        XmlAddText(host, "dev", h ? h->ModelKey() : "");
        XmlAddText(host, "infor", h ? h->infor : "");
        pugi::xml_node list = host.append_child("list");
        for (size_t k = 0; k < hn->Count(); ++k) {
            auto* s = hn->Child(k)->DataAs<TSceneNodeData>();
            if (!s) continue;
            pugi::xml_node scene = list.append_child("scene");
            XmlAddText(scene, "id", std::to_string(s->id));
            XmlAddText(scene, "name1", s->name1);
            XmlAddText(scene, "name2", s->name2);
            XmlAddText(scene, "name3", s->name3);
            XmlAddText(scene, "name4", s->name4);
            pugi::xml_node scenes = scene.append_child("scenes");
            for (const auto& a : s->actions) {
                pugi::xml_node opt = scenes.append_child("opt");
                XmlAddText(opt, "tyObject", a.tyObject ? a.tyObject->typeKey : "");
                XmlAddText(opt, "idAddr", a.idAddr);
                XmlAddText(opt, "name", a.name);
                XmlAddText(opt, "opt", a.opt);
                XmlAddText(opt, "delay", a.delay);
            }
        }
    }
}

void TAppScene::LoadSection(const pugi::xml_node& section) {
    std::string selIp;
    int64_t selId = -1;
    if (TTreeNode* sel = tree_.Selected()) {
        TTreeNode* hn = sel->Parent() ? sel->Parent() : sel;
        if (auto* h = hn->DataAs<THostData>()) selIp = h->ip;
        if (sel->Parent())
            if (auto* s = sel->DataAs<TSceneNodeData>()) selId = s->id;
    }
    currentNode_ = nullptr;

    std::vector<pugi::xml_node> hosts = XmlElements(section);
    FitChildren<TSceneHostNodeData>(tree_, nullptr, hosts.size(), kHostImage);
    for (size_t i = 0; i < hosts.size(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = &DataOrNew<TSceneHostNodeData>(tree_, hn);
        h->ip = XmlText(hosts[i], "ip");
        h->infor = XmlText(hosts[i], "infor");
        h->devKey = XmlText(hosts[i], "dev");
        h->dev = ws_.defs.FindDevice(h->devKey);
        tree_.SetCaption(hn, HostLabel(*h));

        std::vector<pugi::xml_node> scenes = XmlElements(hosts[i].child("list"));
        FitChildren<TSceneNodeData>(tree_, hn, scenes.size(), kItemImage);
        for (size_t k = 0; k < scenes.size(); ++k) {
            TTreeNode* sn = hn->Child(k);
            auto* s = &DataOrNew<TSceneNodeData>(tree_, sn);
            int32_t id = 0;
            ParseIdNumber(XmlText(scenes[k], "id"), id);
            s->id = id;
            s->name1 = XmlText(scenes[k], "name1");
            s->name2 = XmlText(scenes[k], "name2");
            s->name3 = XmlText(scenes[k], "name3");
            s->name4 = XmlText(scenes[k], "name4");
            s->actions.clear();
            for (const pugi::xml_node& o : XmlElements(scenes[k].child("scenes"))) {
                TSceneData a;
                a.tyObject = ws_.defs.FindType(XmlText(o, "tyObject"));
                a.idAddr = XmlText(o, "idAddr");
                a.name = XmlText(o, "name");
                a.opt = XmlText(o, "opt");
                a.delay = XmlText(o, "delay");
                s->actions.push_back(std::move(a));
            }
            tree_.SetCaption(sn, SceneLabel(*s));
        }
    }
    tree_.Sort();

    TTreeNode* sel = selIp.empty() && selId < 0 ? nullptr : FindHostNode(selIp);
    if (sel && selId >= 0) sel = FindScene(selIp, selId);
    if (tree_.Selected() != sel) tree_.Select(sel);
    ShowNode(sel);
}

void TAppScene::CompileHost(const std::string& ip, const pugi::xml_node& section,
                            TCompileContext& ctx) {
    CompileSceneSection(ws_.defs, ip, section, ctx);
}

std::string TAppScene::TmpDir() const {
    std::string dir = projectDir ? projectDir() : std::string();
    return dir.empty() ? std::string() : JoinPath(dir, "tmp");
}

TEditor::TJob TAppScene::ActionJob(int button) {
    TCheckedJob job;
    if (button == 2)
        job = PrepareSceneFile();
    else if (button == 3)
        job = PrepareSceneCommand(1);
    else if (button == 4)
        job = PrepareSceneCommand(5);
    if (!job) return {};
    return [job] { job(); };
}

TAppScene::TCheckedJob TAppScene::PrepareSceneFile() {
    TSceneNodeData* s = CurrentScene();
    std::string host = CurrentHost();
    if (!s || host.empty()) return {};
    std::string dir = TmpDir();
    if (dir.empty()) {
        LogLine("请先打开工程！");
        return {};
    }
    std::string name = "s" + std::to_string(s->id) + ".json";
    std::string path = JoinPath(dir, name);
    if (FileExists(path)) std::remove(path.c_str());
    if (s->actions.empty()) {
        LogLine("无场景指令！");
        return {};
    }
    std::vector<std::string> results;
    for (const auto& a : s->actions) {
        results.push_back(
            ActionJson(ws_.defs, a.tyObject ? a.tyObject->typeKey : "", a.idAddr, a.delay, a.opt));
        if (results.back().empty()) break;
    }
    EnsureDir(dir);
    TObjectFile file = ComposeSceneFile(results);
    bool compiled = WriteObjectFile(path, name, file);
    if (!compiled && !FileExists(path)) return {};
    tFileManage* files = &Files();
    uint16_t port = link.filePort;
    std::string remote = "json/" + name;
    return [=] { return files->upload(host, port, remote, path) && compiled; };
}

TAppScene::TCheckedJob TAppScene::PrepareSceneCommand(uint8_t action) {
    TSceneNodeData* s = CurrentScene();
    std::string host = CurrentHost();
    if (!s || host.empty()) return {};
    auto frame = SceneCommandFrame(s->id, action);
    if (!frame) {
        LogLine("场景号超出范围:" + std::to_string(s->id));
        return {};
    }
    tTcpCmd* cmd = &Cmd();
    uint16_t port = link.cmdPort;
    int timeout = link.readTimeoutMs;
    std::string bytes = *frame;
    return [=] { return SendItemCommand(*cmd, host, port, bytes, timeout); };
}

bool TAppScene::SendSceneFile() {
    auto job = PrepareSceneFile();
    return job && job();
}

bool TAppScene::CallScene() {
    auto job = PrepareSceneCommand(1);
    return job && job();
}

bool TAppScene::DeleteSceneOnHost() {
    auto job = PrepareSceneCommand(5);
    return job && job();
}

} // namespace vesk
