#include "tools/commission_check.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"
#include "editors/scene_compiler.hpp"
#include "editors/scene_data.hpp"
#include "editors/timer_data.hpp"
#include "editors/workspace.hpp"
#include "project/compile.hpp"
#include "project/xml_text.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <regex>
#include <set>

namespace vesk {

namespace {

// Messages a compile would show are findings, not dialogs.
class TCollectingPrompt : public IPrompt {
  public:
    TAnswer Ask(const std::string&, bool withCancel) override {
        return withCancel ? TAnswer::Cancel : TAnswer::No;
    }
    void Message(const std::string& text, const std::string&) override { LogLine(text); }
};

struct TScratchDir {
    std::string path;
    TScratchDir() {
        char tmpl[] = "/tmp/vesk-check-XXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) path = made;
    }
    ~TScratchDir() {
        if (!path.empty()) DeleteDirTree(path);
    }
};

// The compile's own log lines turned into places: "编译s3.json-第2行出错",
// "编译k1.json-按键5出错", "无效网关:x"; any other line a compile logs as failing is kept
// with the gateway as its only place.
void CompileFindings(const std::vector<std::string>& lines, std::vector<TFinding>& out) {
    static const std::regex itemLine("编译([st])([0-9]+)\\.json-第([0-9]+)行出错");
    static const std::regex keyLine("编译k([^.]*)\\.json-按键(.*)出错");
    std::string host;
    for (const auto& line : lines) {
        std::smatch m;
        if (line.rfind("编译主机", 0) == 0) {
            host = line.substr(std::string("编译主机").size());
            continue;
        }
        TFinding f;
        f.gateway = host;
        f.problem = line;
        f.failsCompile = true;
        if (std::regex_match(line, m, itemLine)) {
            f.category = m[1] == "s" ? catScenes : catTimers;
            f.item = m[2];
            f.row = m[3];
        } else if (std::regex_match(line, m, keyLine)) {
            f.category = catPanels;
            f.item = m[1];
            f.row = m[2];
        } else if (line.rfind("无效网关:", 0) == 0) {
            f.gateway = line.substr(std::string("无效网关:").size());
            host.clear();
        } else if (line.find("出错") == std::string::npos &&
                   line.find("不是有效") == std::string::npos &&
                   line.find("is not") == std::string::npos) {
            continue; // passes, "没有编译内容" and the like
        }
        out.push_back(f);
    }
}

std::string Text(const pugi::xml_node& n, const char* child) {
    return Trim(n.child(child).text().as_string());
}

struct TTreeIndex {
    // gateway -> device id -> port numbers
    std::map<std::string, std::map<std::string, std::set<std::string>>> devices;
    // gateway -> category -> numbers
    std::map<std::string, std::map<int, std::set<std::string>>> items;
};

void CheckItems(const TSysDefines& defs, const pugi::xml_node& section, int category,
                const char* itemName, const char* actionsName, const TTreeIndex& index,
                std::vector<TFinding>& out) {
    for (pugi::xml_node host : section.children("host")) {
        const std::string ip = Text(host, "ip");
        std::set<std::string> seen;
        for (pugi::xml_node item : host.child("list").children(itemName)) {
            const std::string id = Text(item, "id");
            if (!seen.insert(DecimalOf(id)).second)
                out.push_back({ip, category, id, "",
                               (category == catScenes ? "场景号重复: " : "定时号重复: ") + id,
                               false});
            int row = 0;
            for (pugi::xml_node a : item.child(actionsName).children()) {
                ++row;
                const TType* type = defs.FindType(Text(a, "tyObject"));
                const std::string addr = Text(a, "idAddr");
                if (!type) continue; // the compile reports it
                if (type->id == 4 || type->id == 5) {
                    const int target = type->id == 4 ? catScenes : catTimers;
                    auto g = index.items.find(ip);
                    const bool has = g != index.items.end() && g->second.count(target) &&
                                     g->second.at(target).count(DecimalOf(addr));
                    if (IsDigits(addr) && !has)
                        out.push_back(
                            {ip, category, id, std::to_string(row),
                             (type->id == 4 ? "调用的场景不存在: " : "调用的定时不存在: ") + addr,
                             false});
                    continue;
                }
                if (type->id == 6) continue;
                const std::string d = DecimalOf(Trim(FieldAt(0, addr, ",")));
                const std::string p = DecimalOf(Trim(FieldAt(1, addr, ",")));
                if (d.empty() || p.empty()) continue; // the compile reports it
                auto g = index.devices.find(ip);
                if (g == index.devices.end() || !g->second.count(d)) {
                    out.push_back({ip, category, id, std::to_string(row),
                                   "设备不在设备树中: " + addr, false});
                } else if (!g->second.at(d).count(p)) {
                    out.push_back(
                        {ip, category, id, std::to_string(row), "设备没有此端口: " + addr, false});
                }
            }
        }
    }
}

} // namespace

std::string CategoryName(int category) {
    static const char* const names[kCategoryCount] = {"设备", "场景",   "定时",
                                                      "面板", "传感器", "虚拟"};
    return category >= 0 && category < kCategoryCount ? names[category] : "";
}

std::string FindingLine(const TFinding& f) {
    return f.gateway + " / " + CategoryName(f.category) + " / " + f.item + " / " + f.row + ": " +
           f.problem;
}

bool AnyFailsCompile(const std::vector<TFinding>& findings) {
    for (const auto& f : findings)
        if (f.failsCompile) return true;
    return false;
}

TTreeNode* FindingNode(TWorkspace& ws, const TFinding& f, int& row) {
    row = 0;
    if (f.category != catScenes && f.category != catTimers) return nullptr;
    if (IsDigits(f.row)) row = static_cast<int>(DigitsValue(f.row));
    const TTreeModel& tree = ws.trees[static_cast<size_t>(f.category)];
    for (size_t i = 0; i < tree.Count(); ++i) {
        TTreeNode* host = tree.Root(i);
        auto* h = host->DataAs<THostData>();
        if (!h || h->ip != f.gateway) continue;
        for (size_t k = 0; k < host->Count(); ++k) {
            TTreeNode* item = host->Child(k);
            int32_t id = -1;
            if (auto* s = item->DataAs<TSceneNodeData>()) id = s->id;
            if (auto* t = item->DataAs<TTimerNodeData>()) id = t->id;
            if (IsDigits(f.item) && id == DigitsValue(f.item)) return item;
        }
    }
    return nullptr;
}

std::vector<TFinding> CheckProject(TApplicationVesk& app, const std::string& onlyHost) {
    std::vector<TFinding> out;
    if (!app.IsOpen()) return out;
    const std::string bytes = app.ProjectBytes(app.projectFile);
    pugi::xml_document doc;
    std::string reason;
    if (!ParseXmlBytes(bytes, doc, reason)) {
        out.push_back({"", -1, "", "", reason, true});
        return out;
    }
    const pugi::xml_node root = doc.document_element();

    // Every gateway named anywhere, and the tree's devices and items.
    TTreeIndex index;
    TStrings hosts;
    std::set<std::string> named;
    for (const char* s : {"devName", "scene", "timer", "panel", "sence", "virtual"}) {
        for (pugi::xml_node host : root.child(s).children("host")) {
            const std::string ip = Text(host, "ip");
            if (named.insert(ip).second && !IsIPv4(ip))
                out.push_back({ip, -1, "", "", "网关地址无效: " + ip, true});
            if (std::string(s) == "devName") {
                if (IsIPv4(ip)) hosts.push_back(ip);
                for (pugi::xml_node dev : host.child("list").children("device")) {
                    auto& ports = index.devices[ip][DecimalOf(Text(dev, "id"))];
                    for (pugi::xml_node port : dev.child("ports").children("port"))
                        ports.insert(DecimalOf(Text(port, "port")));
                }
            }
            if (std::string(s) == "scene" || std::string(s) == "timer") {
                const bool scene = std::string(s) == "scene";
                for (pugi::xml_node item : host.child("list").children(scene ? "scene" : "device"))
                    index.items[ip][scene ? catScenes : catTimers].insert(
                        DecimalOf(Text(item, "id")));
            }
        }
    }
    if (!onlyHost.empty()) hosts = {Trim(onlyHost)};

    // The compile itself, into a scratch directory.
    TScratchDir scratch;
    if (scratch.path.empty()) {
        out.push_back({"", -1, "", "", "无法创建临时目录", true});
        return out;
    }
    const std::string file = JoinPath(scratch.path, app.projectFile);
    std::string error;
    if (!WriteFileBytes(file, bytes, &error)) {
        out.push_back({"", -1, "", "", error, true});
        return out;
    }
    TCapturingLog log;
    {
        TLogScope logScope(&log);
        TCollectingPrompt prompt;
        TPromptScope promptScope(&prompt);
        CompileAll(app, hosts, file, scratch.path);
    }
    std::vector<TFinding> compiled;
    CompileFindings(log.Lines(), compiled);
    // A gateway not in the tree is already named above.
    for (auto& f : compiled)
        if (!(f.category < 0 && f.problem.rfind("无效网关:", 0) == 0)) out.push_back(f);

    const TSysDefines& defs = app.Workspace().defs;
    CheckItems(defs, root.child("scene"), catScenes, "scene", "scenes", index, out);
    CheckItems(defs, root.child("timer"), catTimers, "device", "timers", index, out);

    if (!onlyHost.empty()) {
        std::vector<TFinding> kept;
        for (auto& f : out)
            if (f.gateway == Trim(onlyHost)) kept.push_back(f);
        out.swap(kept);
    }
    return out;
}

} // namespace vesk
