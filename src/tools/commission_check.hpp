#pragma once
// "检查工程": every problem a compile of the project would hit, found by compiling the
// project as it is in memory into a scratch directory (the compilers' own rules and
// texts), plus what would make the installation misbehave: actions and key bindings
// addressing devices the device tree does not have or ports their model lacks, scenes or
// timers called that the gateway does not have, duplicate scene or timer numbers,
// gateways whose text is not an address.
// Nothing of the project is written.
#include "common/tree_model.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"

#include <string>
#include <vector>

namespace vesk {

struct TFinding {
    std::string gateway;
    int category = -1; // TCategory; -1 when the finding belongs to no category
    std::string item;  // scene/timer/panel number
    std::string row;   // action row from 1, or a key
    std::string problem;
    bool failsCompile = false;
};

std::string CategoryName(int category);
// "网关 / 类别 / 项 / 行: 问题"; places that do not apply are left empty.
std::string FindingLine(const TFinding& f);
bool AnyFailsCompile(const std::vector<TFinding>& findings);

// The tree node of a finding's item (a scene or timer of its gateway); null when the
// finding has no such place or the item is gone. row: the grid row (1 = first action),
// 0 when the finding names no row.
TTreeNode* FindingNode(TWorkspace& ws, const TFinding& f, int& row);

// The findings of the open project (only those of host when it is not empty).
std::vector<TFinding> CheckProject(TApplicationVesk& app, const std::string& host = {});

} // namespace vesk
