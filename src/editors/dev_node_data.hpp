#pragma once
// Records of the device tree: a gateway node holds TDevHostNodeData, a device node
// TDevNodeData with its TDevInfor and ports.
#include "catalogue/sys_defines.hpp"
#include "editors/editor.hpp"

#include <string>
#include <vector>

namespace vesk {

class TDevHostNodeData : public TGatewayRecord {};

struct TDevInfor {
    int id = 0;
    const TDevice* dev = nullptr;
    std::string notes;
    std::string devKey; // as for TDevHostNodeData
    std::string ModelKey() const { return dev ? dev->model : devKey; }
};

struct TDevPortData {
    int port = 0;
    const TType* type = nullptr;
    std::string name1, name2, name3, name4;
};

class TDevNodeData : public TNodeData {
  public:
    TDevInfor info;
    std::vector<TDevPortData> ports;
    TNodeKind Kind() const override { return TNodeKind::Device; }
    std::optional<int64_t> OrderKey() const override { return info.id; }
};

// Replaces the ports by the model's defaults: one per [ports] line, numbered from 1.
void BuildPorts(TDevNodeData& record, const TSysDefines& defs);

// The four name parts joined by blanks; empty parts add no blanks.
std::string JoinedNotes(const TDevPortData& port);

} // namespace vesk
