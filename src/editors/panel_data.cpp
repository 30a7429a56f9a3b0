#include "editors/panel_data.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace vesk {

namespace {

void AddText(pugi::xml_node& parent, const char* name, const std::string& text) {
    pugi::xml_node n = parent.append_child(name);
    if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

std::string Text(const pugi::xml_node& node, const char* name) {
    return node.child(name).text().get();
}

int32_t NumberOrZero(const std::string& text) {
    if (!IsDigits(text)) return 0;
    return static_cast<int32_t>(std::min<long long>(DigitsValue(text), INT32_MAX));
}

} // namespace

TPanelData NewKey(const TSysDefines& defs, int32_t key, int32_t group) {
    TPanelData k;
    k.key = key;
    k.group = group;
    const TType* first = defs.types().empty() ? nullptr : defs.types().front().get();
    k.exeObj = first;
    k.dispObj = first;
    k.idAddr = "1,1";
    k.dispAddr = "1,1";
    k.exeMode = "无";
    k.dispMode = "无";
    return k;
}

void KeysFromRange(const TSysDefines& defs, TPanelNodeData& panel, const std::string& range,
                   int32_t group) {
    for (int k : KeysFromRange(range))
        panel.panels.push_back(NewKey(defs, k, group));
}

const std::string& InputOf(const TDevice& dev, int kind) {
    return kind == 2 ? dev.sensor : dev.key;
}

void SaveKeys(pugi::xml_node& panels, const std::vector<TPanelData>& keys) {
    for (const auto& k : keys) {
        pugi::xml_node p = panels.append_child("panel");
        AddText(p, "key", std::to_string(k.key));
        AddText(p, "group", std::to_string(k.group));
        AddText(p, "exeObj", k.exeObj ? k.exeObj->typeKey : "nil");
        AddText(p, "idAddr", k.idAddr);
        AddText(p, "name", k.name);
        AddText(p, "exeMode", k.exeMode);
        AddText(p, "dispObj", k.dispObj ? k.dispObj->typeKey : "nil");
        AddText(p, "dispAddr", k.dispAddr);
        AddText(p, "dispMode", k.dispMode);
    }
}

std::vector<TPanelData> LoadKeys(const TSysDefines& defs, const pugi::xml_node& panels) {
    std::vector<TPanelData> keys;
    for (pugi::xml_node p : panels.children("panel")) {
        TPanelData k;
        k.key = NumberOrZero(Text(p, "key"));
        k.group = NumberOrZero(Text(p, "group"));
        k.exeObj = defs.FindType(Text(p, "exeObj"));
        k.idAddr = Text(p, "idAddr");
        k.name = Text(p, "name");
        k.exeMode = Text(p, "exeMode");
        k.dispObj = defs.FindType(Text(p, "dispObj"));
        k.dispAddr = Text(p, "dispAddr");
        k.dispMode = Text(p, "dispMode");
        keys.push_back(std::move(k));
    }
    return keys;
}

} // namespace vesk
