/*
 * Keeps one root node per gateway, each holding its own block of keys. ShowNode shows that block
 * through the key-grid base. Hosts come from the device tree through SyncWithDevices or from
 * AddHost, and every change is preceded by Touch. SaveSection and LoadSection store each host with
 * its panels; LoadSection refills nodes in place while the selection is kept.
 */
#include "editors/app_virtual.hpp"

#include "editors/section_xml.hpp"

#include "common/log.hpp"
#include "editors/key_compiler.hpp"

#include <pugixml.hpp>

#include <memory>
#include <vector>

namespace vesk {

namespace {

constexpr int kHostImage = 1;
constexpr int kOtherImage = 2;
constexpr int kCurrentImage = 3;

} // namespace

TAppVirtual::TAppVirtual(TWorkspace& ws) : TKeyGridEditor(ws, kVirtualKind) {}

// Only root nodes carry a key block; child nodes and nodes without host data give null.
TPanelNodeData* TAppVirtual::BlockOf(const TTreeNode* node) const {
    if (!node || node->Parent()) return nullptr;
    auto* h = node->DataAs<TVirPanelHostNodeData>();
    return h ? &h->block : nullptr;
}

std::string TAppVirtual::HostOf(const TTreeNode* node) const {
    if (!node || node->Parent()) return {};
    auto* h = node->DataAs<THostData>();
    return h ? h->ip : std::string();
}

std::string TAppVirtual::Caption(const std::string& ip, const TDevice* dev) const {
    if (dev) return ip + " - (" + dev->display + ")";
    return ip + " - (未识别设备)";
}

void TAppVirtual::ShowNode(TTreeNode* node) {
    if (node && !tree_.Contains(node)) node = nullptr;
    SetTreeImages(tree_, node, kHostImage, kCurrentImage, kOtherImage);
    EmptyGrid();
    Activate();
    ClearLog();
    // currentNode_ is cleared before the checks, so a node without a block leaves nothing current.
    // Keys are refreshed before they are shown.
    currentNode_ = nullptr;
    if (!node) return;
    TPanelNodeData* block = BlockOf(node);
    if (!block) {
        LogLine("无面板信息！");
        return;
    }
    if (defaultModel) LogLine("设备名称:" + defaultModel->note);
    currentNode_ = node;
    RefreshKeys();
    ShowKeys(*block);
}

void TAppVirtual::AddHost(const std::string& ip) {
    AddVirtualHost(ip);
}

// An existing IP returns its node instead of failing, so repeated syncs add nothing. The block
// gets id 0 and the host model, while the caption uses defaultModel.
TTreeNode* TAppVirtual::AddVirtualHost(const std::string& ip) {
    if (TTreeNode* existing = FindHostNode(ip)) return existing;
    Touch();
    auto h = std::make_unique<TVirPanelHostNodeData>();
    h->ip = ip;
    h->block.id = 0;
    h->block.dev = ws_.defs.FindDevice(kHostModel);
    h->block.devKey = kHostModel;
    return tree_.Add(nullptr, Caption(ip, defaultModel), std::move(h), kHostImage);
}

void TAppVirtual::SyncWithDevices() {
    const TTreeModel& devices = ws_.trees[catDevices];
    for (size_t i = 0; i < devices.Count(); ++i)
        if (auto* h = devices.Root(i)->DataAs<THostData>()) AddVirtualHost(h->ip);
}

// Refused with a log line when another node has newIp. Touch runs only once the old node is found.
void TAppVirtual::RenameHost(const std::string& oldIp, const std::string& newIp) {
    if (newIp != oldIp && FindHostNode(newIp)) {
        LogLine("已存在IP:" + newIp);
        return;
    }
    TTreeNode* node = FindHostNode(oldIp);
    if (!node) return;
    Touch();
    node->DataAs<THostData>()->ip = newIp;
    tree_.SetCaption(node, Caption(newIp, defaultModel));
    tree_.Sort();
}

// The node belongs to the device tree, so the matching virtual node is found by IP; device nodes
// (with a parent) are ignored.
void TAppVirtual::DropDevice(TTreeNode* node) {
    if (!node || node->Parent()) return;
    if (auto* h = node->DataAs<THostData>()) DeleteNode(FindHostNode(h->ip));
}

void TAppVirtual::DeleteNode(TTreeNode* node) {
    if (!node || !tree_.Contains(node)) return;
    Touch();
    // The node is dropped from what is shown before it is removed from the tree.
    ForgetShown(node);
    tree_.Remove(node);
}

void TAppVirtual::SaveSection(pugi::xml_node& section) {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        auto* h = tree_.Root(i)->DataAs<TVirPanelHostNodeData>();
        // Roots without virtual host data are skipped, so the saved host count can be lower than
        // the tree's.
        if (!h) continue;
        pugi::xml_node host = section.append_child("host");
        XmlAddText(host, "ip", h->ip);
        XmlAddText(host, "dev", h->block.ModelKey());
        XmlAddText(host, "infor", h->infor);
        pugi::xml_node panels = host.append_child("panels");
        SaveKeys(panels, h->block.panels);
    }
}

void TAppVirtual::LoadSection(const pugi::xml_node& section) {
    Touch();
    currentNode_ = nullptr;
    ReloadKeepingSelection([&] { FillTree(section); }, false);
}

// Only "host" children count. Each block id is reset to 0, and the image is set again because
// reused nodes may carry another one.
void TAppVirtual::FillTree(const pugi::xml_node& section) {
    std::vector<pugi::xml_node> hosts;
    for (pugi::xml_node h : section.children("host"))
        hosts.push_back(h);
    FitChildren<TVirPanelHostNodeData>(tree_, nullptr, hosts.size(), kHostImage);
    for (size_t i = 0; i < hosts.size(); ++i) {
        TTreeNode* hn = tree_.Root(i);
        auto* h = &DataOrNew<TVirPanelHostNodeData>(tree_, hn);
        h->ip = XmlText(hosts[i], "ip");
        h->infor = XmlText(hosts[i], "infor");
        h->block.id = 0;
        h->block.devKey = XmlText(hosts[i], "dev");
        h->block.dev = ws_.defs.FindDevice(h->block.devKey);
        h->block.panels = LoadKeys(ws_.defs, hosts[i].child("panels"));
        tree_.SetCaption(hn, Caption(h->ip, h->block.dev));
        tree_.SetImage(hn, kHostImage);
    }
}

void TAppVirtual::CompileHost(const std::string& ip, const pugi::xml_node& section,
                              TCompileContext& ctx) {
    CompileKeySection(ws_.defs, ip, section, true, ctx);
}

} // namespace vesk
