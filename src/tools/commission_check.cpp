/*
 * Checks the open project without changing it. It parses the project bytes and indexes each
 * gateway's devices with their ports, together with its scene and timer numbers. It then compiles
 * a copy in a scratch directory, with the log captured and prompts answered automatically. The
 * compile's log lines become findings. Further passes over scenes, timers and keys add references
 * the index cannot satisfy, duplicate numbers, and key rows the compile refuses. FindingNode maps
 * a finding back to its tree node, and FindingLine formats it for display.
 */
#include "tools/commission_check.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"
#include "editors/key_compiler.hpp"
#include "editors/panel_data.hpp"
#include "editors/scene_compiler.hpp"
#include "editors/scene_data.hpp"
#include "editors/section_xml.hpp"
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
    // Answers without any dialog: Cancel when cancelling is offered, otherwise No, so no compile
    // step waits for a user.
    TAnswer Ask(const std::string&, bool withCancel) override {
        return withCancel ? TAnswer::Cancel : TAnswer::No;
    }
    // Messages are logged instead of shown, so they land in the captured log that the findings are
    // read from.
    void Message(const std::string& text, const std::string&) override { LogLine(text); }
};

// Owns a uniquely named directory made by mkdtemp. path stays empty when creation fails, and the
// destructor removes the tree only when one was made.
struct TScratchDir {
    std::string path;
    TScratchDir() {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather
        // than a pointer to a literal.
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
    // For "编译s3.json-第2行出错", group 1 is "s" (scenes; "t" gives timers), group 2 is item "3" and
    // group 3 is row "2".
    static const std::regex itemLine("编译([st])([0-9]+)\\.json-第([0-9]+)行出错");
    static const std::regex keyLine("编译k([^.]*)\\.json-按键(.*)出错");
    std::string host;
    for (const auto& line : lines) {
        std::smatch m;
        // A "编译主机" line sets the gateway for every following line until the next such line; it is
        // not a finding itself.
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
            continue; // CheckKeys reports it with its panel and row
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

// Numbers are stored in their DecimalOf form, and CheckAddress converts with DecimalOf too, so
// lookups compare like with like.
struct TTreeIndex {
    // gateway -> device id -> port numbers
    std::map<std::string, std::map<std::string, std::set<std::string>>> devices;
    // gateway -> category -> numbers
    std::map<std::string, std::map<int, std::set<std::string>>> items;
};

// What an action or a key side addressed with type at addr finds missing on its gateway:
// a scene or timer it calls, its device, or the device's port.
void CheckAddress(const TTreeIndex& index, const TType* type, const std::string& addr,
                  const TFinding& place, std::vector<TFinding>& out) {
    if (!type || type->id == 6) return; // an unknown type is the compile's to report
    auto problem = [&](const std::string& text) {
        TFinding f = place;
        f.problem = text;
        f.failsCompile = false;
        out.push_back(f);
    };
    // A scene or timer call: addr is the called number, looked up in that gateway's scene (4) or
    // timer (5) set.
    if (type->id == 4 || type->id == 5) {
        const int target = type->id == 4 ? catScenes : catTimers;
        auto g = index.items.find(place.gateway);
        const bool has = g != index.items.end() && g->second.count(target) &&
                         g->second.at(target).count(DecimalOf(addr));
        // Only an all-digit address is checked here; anything else is left to the compile.
        if (IsDigits(addr) && !has)
            problem((type->id == 4 ? "调用的场景不存在: " : "调用的定时不存在: ") + addr);
        return;
    }
    // Any other type addresses "device,port". For example, "5, 2" gives d from "5" and p from "2"
    // after trimming, looked up as index.devices[gateway][d] and then p.
    const std::string d = DecimalOf(Trim(FieldAt(0, addr, ",")));
    const std::string p = DecimalOf(Trim(FieldAt(1, addr, ",")));
    if (d.empty() || p.empty()) return; // the compile reports it
    auto g = index.devices.find(place.gateway);
    // A missing device is reported instead of its port, so one address yields at most one finding.
    if (g == index.devices.end() || !g->second.count(d))
        problem("设备不在设备树中: " + addr);
    else if (!g->second.at(d).count(p))
        problem("设备没有此端口: " + addr);
}

void CheckItems(const TSysDefines& defs, const pugi::xml_node& section, int category,
                const char* itemName, const char* actionsName, const TTreeIndex& index,
                std::vector<TFinding>& out) {
    for (pugi::xml_node host : section.children("host")) {
        const std::string ip = Text(host, "ip");
        // seen is per gateway. A second item with the same number gets a duplicate finding, but
        // its actions are still checked.
        std::set<std::string> seen;
        for (pugi::xml_node item : host.child("list").children(itemName)) {
            const std::string id = Text(item, "id");
            if (!seen.insert(DecimalOf(id)).second)
                out.push_back({ip, category, id, "",
                               (category == catScenes ? "场景号重复: " : "定时号重复: ") + id,
                               false});
            // row counts every child of the actions node from 1, the same numbering FindingNode
            // turns into a grid row.
            int row = 0;
            for (pugi::xml_node a : item.child(actionsName).children()) {
                ++row;
                CheckAddress(index, defs.FindType(Text(a, "tyObject")), Text(a, "idAddr"),
                             {ip, category, id, std::to_string(row), "", false}, out);
            }
        }
    }
}

// A side counts as bound only when its first field is filled in and its mode is neither empty nor
// "无".
bool SideUsed(const std::string& first, const std::string& mode) {
    return !first.empty() && !mode.empty() && mode != "无";
}

// The keys of a panel, sensor or virtual section: a key the compile refuses (its own rule
// and text, placed at its panel and row) and what each bound side addresses. Keys of a
// gateway that is not compiled are refused by no compile.
void CheckKeys(const TSysDefines& defs, const pugi::xml_node& section, int category,
               const TTreeIndex& index, const std::set<std::string>& compiled,
               std::vector<TFinding>& out) {
    // Virtual keys sit directly under the host's panels node with panel id 0 and no item; other
    // sections hold numbered data entries, each with its own panels.
    const bool isVirtual = category == catVirtual;
    for (pugi::xml_node host : section.children("host")) {
        const std::string ip = Text(host, "ip");
        auto keys = [&](const std::string& item, int32_t panelId, const pugi::xml_node& panels) {
            // row restarts at 1 for each panel's key list.
            int row = 0;
            for (pugi::xml_node p : panels.children("panel")) {
                ++row;
                TKeyRow k;
                k.key = XmlText(p, "key");
                k.group = XmlText(p, "group");
                k.exeObj = XmlText(p, "exeObj");
                k.exeAddr = XmlText(p, "idAddr");
                k.exeMode = XmlText(p, "exeMode");
                k.dispObj = XmlText(p, "dispObj");
                k.dispAddr = XmlText(p, "dispAddr");
                k.dispMode = XmlText(p, "dispMode");
                const TFinding place{ip, category, item, std::to_string(row), "", false};
                const TKeyEntry e = KeyEntry(defs, panelId, k, isVirtual);
                // A refused key is a finding only on a gateway in compiled, the set the compile
                // ran for. It gets no address check either way.
                if (e.result == TKeyResult::Error) {
                    if (compiled.count(ip)) {
                        TFinding f = place;
                        f.problem = KeyErrorLine(k);
                        f.failsCompile = true;
                        out.push_back(f);
                    }
                    continue;
                }
                // Only a key that KeyEntry turns into an entry has addresses worth checking.
                if (e.result != TKeyResult::Entry) continue;
                if (SideUsed(k.exeAddr, k.exeMode))
                    CheckAddress(index, defs.FindType(k.exeObj), Trim(k.exeAddr), place, out);
                if (SideUsed(k.dispObj, k.dispMode))
                    CheckAddress(index, defs.FindType(k.dispObj), Trim(k.dispAddr), place, out);
            }
        };
        if (isVirtual) {
            keys("", 0, host.child("panels"));
            continue;
        }
        for (pugi::xml_node data : host.child("list").children("data")) {
            int32_t id = 0;
            // A panel number that is no number stops the compile with its own message.
            if (ParseIdNumber(XmlText(data, "id"), id))
                keys(Text(data, "id"), id, data.child("panels"));
        }
    }
}

} // namespace

std::string CategoryName(int category) {
    // The names are indexed by category value, so their order must follow TCategory. Any
    // out-of-range value, -1 included, gives an empty name.
    static const char* const names[kCategoryCount] = {"设备", "场景",   "定时",
                                                      "面板", "传感器", "虚拟"};
    return category >= 0 && category < kCategoryCount ? names[category] : "";
}

std::string FindingLine(const TFinding& f) {
    // Every part is joined even when empty. A finding with only a gateway and a problem reads "ip
    // /  /  / : problem".
    return f.gateway + " / " + CategoryName(f.category) + " / " + f.item + " / " + f.row + ": " +
           f.problem;
}

bool AnyFailsCompile(const std::vector<TFinding>& findings) {
    for (const auto& f : findings)
        if (f.failsCompile) return true;
    return false;
}

TTreeNode* FindingNode(TWorkspace& ws, const TFinding& f, int& row) {
    // row is reset first, so a null result also leaves it 0.
    row = 0;
    // Device findings and findings with no category have no item node.
    if (f.category <= catDevices || f.category >= kCategoryCount) return nullptr;
    if (IsDigits(f.row)) row = static_cast<int>(DigitsValue(f.row));
    const TTreeModel& tree = ws.trees[static_cast<size_t>(f.category)];
    for (size_t i = 0; i < tree.Count(); ++i) {
        TTreeNode* host = tree.Root(i);
        auto* h = host->DataAs<THostData>();
        // Host roots are matched by ip against the finding's gateway; roots without THostData are
        // skipped.
        if (!h || h->ip != f.gateway) continue;
        // A gateway's virtual keys are shown on the gateway itself.
        if (f.category == catVirtual) return host;
        for (size_t k = 0; k < host->Count(); ++k) {
            TTreeNode* item = host->Child(k);
            int32_t id = -1;
            // Whichever node data the child carries supplies its id. A non-digit f.item matches no
            // child.
            if (auto* s = item->DataAs<TSceneNodeData>()) id = s->id;
            if (auto* t = item->DataAs<TTimerNodeData>()) id = t->id;
            if (auto* p = item->DataAs<TPanelNodeData>()) id = p->id;
            if (IsDigits(f.item) && id == DigitsValue(f.item)) return item;
        }
    }
    return nullptr;
}

std::vector<TFinding> CheckProject(TApplicationVesk& app, const std::string& onlyHost) {
    std::vector<TFinding> out;
    // A closed project gives no findings.
    if (!app.IsOpen()) return out;
    const std::string bytes = app.ProjectBytes(app.projectFile);
    pugi::xml_document doc;
    std::string reason;
    // A project that does not parse ends the check with one compile-failing finding that has no
    // place.
    if (!ParseXmlBytes(bytes, doc, reason)) {
        out.push_back({"", -1, "", "", reason, true});
        return out;
    }
    const pugi::xml_node root = doc.document_element();
    const TSysDefines& defs = app.Workspace().defs;

    // Every gateway named anywhere, and the tree's devices and items.
    TTreeIndex index;
    TStrings hosts;
    std::set<std::string> named;
    // Each distinct gateway text is reported once, at its first section, when it is not an IPv4
    // address.
    for (const char* s : {"devName", "scene", "timer", "panel", "sence", "virtual"}) {
        for (pugi::xml_node host : root.child(s).children("host")) {
            const std::string ip = Text(host, "ip");
            if (named.insert(ip).second && !IsIPv4(ip))
                out.push_back({ip, -1, "", "", "网关地址无效: " + ip, true});
            if (std::string(s) == "devName") {
                // Only device-tree gateways with a valid address are compiled, unless onlyHost
                // replaces the list below.
                if (IsIPv4(ip)) hosts.push_back(ip);
                for (pugi::xml_node dev : host.child("list").children("device")) {
                    auto& ports = index.devices[ip][DecimalOf(Text(dev, "id"))];
                    // The model's ports; the listed ones when the catalogue lacks the model.
                    if (const TDevice* model = defs.FindDevice(Text(dev, "dev"))) {
                        // A catalogue model with N port values yields ports "1" to "N"; for
                        // example, 3 values give {"1","2","3"}.
                        for (size_t p = 1; p <= model->ports.values.size(); ++p)
                            ports.insert(std::to_string(p));
                    } else {
                        for (pugi::xml_node port : dev.child("ports").children("port"))
                            ports.insert(DecimalOf(Text(port, "port")));
                    }
                }
            }
            if (std::string(s) == "scene" || std::string(s) == "timer") {
                const bool scene = std::string(s) == "scene";
                // Timer items are the "device" children of the timer section, the same name
                // CheckItems reads them by.
                for (pugi::xml_node item : host.child("list").children(scene ? "scene" : "device"))
                    index.items[ip][scene ? catScenes : catTimers].insert(
                        DecimalOf(Text(item, "id")));
            }
        }
    }
    // onlyHost narrows the compile to that one gateway, whether or not the device tree names it.
    if (!onlyHost.empty()) hosts = {Trim(onlyHost)};

    // The compile itself, into a scratch directory.
    TScratchDir scratch;
    if (scratch.path.empty()) {
        out.push_back({"", -1, "", "", "无法创建临时目录", true});
        return out;
    }
    // The copy is written from the same bytes that were parsed, so the compile sees what the index
    // was built from. The project's own file is not written.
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

    CheckItems(defs, root.child("scene"), catScenes, "scene", "scenes", index, out);
    CheckItems(defs, root.child("timer"), catTimers, "device", "timers", index, out);
    // The compiled hosts decide which refused keys CheckKeys reports.
    const std::set<std::string> compiledHosts(hosts.begin(), hosts.end());
    CheckKeys(defs, root.child("panel"), catPanels, index, compiledHosts, out);
    CheckKeys(defs, root.child("sence"), catSensors, index, compiledHosts, out);
    CheckKeys(defs, root.child("virtual"), catVirtual, index, compiledHosts, out);

    // With onlyHost set, findings of other gateways and findings with an empty gateway are dropped
    // at the end.
    if (!onlyHost.empty()) {
        std::vector<TFinding> kept;
        for (auto& f : out)
            if (f.gateway == Trim(onlyHost)) kept.push_back(f);
        out.swap(kept);
    }
    return out;
}

} // namespace vesk
