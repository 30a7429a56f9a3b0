#pragma once
// A loaded project as text: the device tree as the window labels it, each device's
// ports, then one line per other category whose editor exists.
#include "editors/workspace.hpp"

#include <string>

namespace vesk {

std::string ProjectReport(const TWorkspace& ws);

} // namespace vesk
