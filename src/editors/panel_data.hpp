#pragma once
// Records of the panel and sensor trees: a gateway node holds TPanelHostNodeData, a
// panel node TPanelNodeData with its keys. The virtual key editor keeps its keys in a
// TPanelNodeData too.
#include "catalogue/sys_defines.hpp"
#include "editors/editor.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace vesk {

// One key (or sensor input) and its binding.
struct TPanelData {
    int32_t key = 0;
    int32_t group = 0;
    const TType* exeObj = nullptr;
    std::string idAddr;
    std::string name;
    std::string exeMode;
    const TType* dispObj = nullptr;
    std::string dispAddr;
    std::string dispMode;
};

class TPanelHostNodeData : public TGatewayRecord {};

class TPanelNodeData : public TNodeData {
  public:
    int32_t id = 0;
    const TDevice* dev = nullptr;
    std::string devKey; // as for TPanelHostNodeData
    std::vector<TPanelData> panels;
    std::string ModelKey() const { return dev ? dev->model : devKey; }
    TNodeKind Kind() const override { return TNodeKind::Panel; }
    std::optional<int64_t> OrderKey() const override { return id; }
};

// Groups of new keys: the key file each kind fills by default.
constexpr int32_t kPanelGroup = 1;
constexpr int32_t kSensorGroup = 100;
constexpr int32_t kVirtualGroup = 200;

// A new key: first catalogue type on both sides, address "1,1", modes "无".
TPanelData NewKey(const TSysDefines& defs, int32_t key, int32_t group);

// Appends one new key per number of an input range ("1-4,7").
void KeysFromRange(const TSysDefines& defs, TPanelNodeData& panel, const std::string& range,
                   int32_t group);

// The model input that makes a device a panel (kind 1: key) or a sensor (kind 2).
const std::string& InputOf(const TDevice& dev, int kind);

// The keys as the project file holds them: one "panel" element each, in list order.
void SaveKeys(pugi::xml_node& panels, const std::vector<TPanelData>& keys);
std::vector<TPanelData> LoadKeys(const TSysDefines& defs, const pugi::xml_node& panels);

} // namespace vesk
