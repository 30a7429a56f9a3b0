#pragma once
#include "editors/section_xml.hpp"
// Records of the scene tree: a gateway node holds TSceneHostNodeData, a scene node
// TSceneNodeData with its actions. The timer tree has the same shape (timer_data.hpp).
#include "catalogue/sys_defines.hpp"
#include "editors/editor.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace vesk {

// Gateway data of the scene and timer trees.
class TItemHostNodeData : public TGatewayRecord {};

class TSceneHostNodeData : public TItemHostNodeData {};

struct TSceneData {
    const TType* tyObject = nullptr;
    std::string idAddr;
    std::string name;
    std::string opt;
    std::string delay;
};

class TSceneNodeData : public TNodeData {
  public:
    int32_t id = 0;
    std::string name1, name2, name3, name4;
    std::vector<TSceneData> actions;
    TNodeKind Kind() const override { return TNodeKind::Scene; }
    std::optional<int64_t> OrderKey() const override { return id; }
};

// The four name parts joined by single blanks, each step trimmed.
std::string JoinedName(const std::string& n1, const std::string& n2, const std::string& n3,
                       const std::string& n4);

// Address advance of "增加": n -> n+1, d,p -> d,p+1, anything else -> 0.
std::string NextAddress(const std::string& address);

} // namespace vesk
