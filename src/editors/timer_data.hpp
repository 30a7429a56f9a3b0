#pragma once
// Records of the timer tree: gateway nodes hold TTimerHostNodeData, timer nodes
// TTimerNodeData with their actions, each with its own time specification.
#include "editors/scene_data.hpp"

namespace vesk {

class TTimerHostNodeData : public TItemHostNodeData {};

struct TTimerData {
    const TType* tyObject = nullptr;
    std::string idAddr;
    std::string name;
    std::string timer; // "无" or "每年 每月 每日 周一 7时 30分"
    std::string opt;
};

class TTimerNodeData : public TNodeData {
  public:
    int32_t id = 0;
    std::string name1, name2, name3, name4;
    std::vector<TTimerData> actions;
    TNodeKind Kind() const override { return TNodeKind::Timer; }
    std::optional<int64_t> OrderKey() const override { return id; }
};

} // namespace vesk
