/*
 * Builds, saves and loads the key records of panel, sensor and virtual key nodes. A new key starts
 * bound to the first catalogue type on both sides. Saving writes one "panel" element per key, with
 * each type written as its type key or as "nil". Loading reads the texts back and looks the types
 * up again through FindType.
 */
#include "editors/panel_data.hpp"

#include "editors/section_xml.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>

namespace vesk {

namespace {

int32_t NumberOrZero(const std::string& text) {
    // Text that is not all digits, including a signed number, gives 0. Large values are clamped to
    // INT32_MAX rather than wrapping.
    if (!IsDigits(text)) return 0;
    return static_cast<int32_t>(std::min<long long>(DigitsValue(text), INT32_MAX));
}

} // namespace

TPanelData NewKey(const TSysDefines& defs, int32_t key, int32_t group) {
    TPanelData k;
    k.key = key;
    k.group = group;
    // An empty catalogue leaves both objects null, which SaveKeys writes as "nil".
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
    // New keys are appended after the existing ones, in the order KeysFromRange(range) yields
    // them. A number already present is added again, not skipped.
    for (int k : KeysFromRange(range))
        panel.panels.push_back(NewKey(defs, k, group));
}

const std::string& InputOf(const TDevice& dev, int kind) {
    // Any kind other than 2 gives the key input.
    return kind == 2 ? dev.sensor : dev.key;
}

void SaveKeys(pugi::xml_node& panels, const std::vector<TPanelData>& keys) {
    for (const auto& k : keys) {
        pugi::xml_node p = panels.append_child("panel");
        XmlAddText(p, "key", std::to_string(k.key));
        XmlAddText(p, "group", std::to_string(k.group));
        XmlAddText(p, "exeObj", k.exeObj ? k.exeObj->typeKey : "nil");
        XmlAddText(p, "idAddr", k.idAddr);
        XmlAddText(p, "name", k.name);
        XmlAddText(p, "exeMode", k.exeMode);
        XmlAddText(p, "dispObj", k.dispObj ? k.dispObj->typeKey : "nil");
        XmlAddText(p, "dispAddr", k.dispAddr);
        XmlAddText(p, "dispMode", k.dispMode);
    }
}

std::vector<TPanelData> LoadKeys(const TSysDefines& defs, const pugi::xml_node& panels) {
    std::vector<TPanelData> keys;
    for (pugi::xml_node p : panels.children("panel")) {
        TPanelData k;
        k.key = NumberOrZero(XmlText(p, "key"));
        k.group = NumberOrZero(XmlText(p, "group"));
        // Types are looked up by the same type key that SaveKeys writes. Number fields go through
        // NumberOrZero, so a missing or malformed key or group loads as 0.
        k.exeObj = defs.FindType(XmlText(p, "exeObj"));
        k.idAddr = XmlText(p, "idAddr");
        k.name = XmlText(p, "name");
        k.exeMode = XmlText(p, "exeMode");
        k.dispObj = defs.FindType(XmlText(p, "dispObj"));
        k.dispAddr = XmlText(p, "dispAddr");
        k.dispMode = XmlText(p, "dispMode");
        keys.push_back(std::move(k));
    }
    return keys;
}

} // namespace vesk
