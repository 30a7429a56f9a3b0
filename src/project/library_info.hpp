#pragma once
// The libraries the program is built on, for the "关于" box: name, version, licence.
#include <string>
#include <vector>

namespace vesk {

struct TLibraryInfo {
    std::string name;
    std::string version;
    std::string licence;
};

// The core's own libraries (the GUI adds its toolkit).
std::vector<TLibraryInfo> CoreLibraries();

} // namespace vesk
