/*
 * Headers and Widths return each column's header and width in column order, for building the grid
 * and for exports.
 */
#include "editors/grid_columns.hpp"

namespace vesk {

std::vector<std::string> TGridDescription::Headers() const {
    std::vector<std::string> out;
    for (const auto& c : columns)
        out.emplace_back(c.header);
    return out;
}

std::vector<int> TGridDescription::Widths() const {
    std::vector<int> out;
    for (const auto& c : columns)
        out.push_back(c.width);
    return out;
}

} // namespace vesk
