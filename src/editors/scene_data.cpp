/*
 * Helpers for scene records: joining name parts and advancing an address.
 */
#include "editors/scene_data.hpp"

#include "common/strings.hpp"

#include <pugixml.hpp>

namespace vesk {

std::string JoinedName(const std::string& n1, const std::string& n2, const std::string& n3,
                       const std::string& n4) {
    std::string t = Trim(n1 + " " + n2);
    t = Trim(t + " " + n3);
    return Trim(t + " " + n4);
}

std::string NextAddress(const std::string& address) {
    int d = -1, p = -1;
    TStringLib::ParseAddress(address, d, p);
    // With no port, d alone advances, so "5" gives "6". An unparsed address leaves d at -1 and
    // gives "0".
    if (p < 0) return std::to_string(static_cast<long long>(d) + 1);
    return std::to_string(d) + "," + std::to_string(static_cast<long long>(p) + 1);
}

} // namespace vesk
