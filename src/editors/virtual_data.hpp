#pragma once
// The record of a gateway node of the virtual key tree: the gateway and its block of
// virtual keys, held like a panel with id 0.
#include "editors/panel_data.hpp"

#include <string>

namespace vesk {

class TVirPanelHostNodeData : public THostData {
  public:
    std::string infor;
    // id 0, model HX300R at creation; panels = the virtual keys in grid order.
    TPanelNodeData block;
};

} // namespace vesk
