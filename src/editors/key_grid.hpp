#pragma once
// gridPanel, gridSence, gridVirtual: the keys of the shown panel, sensor or virtual block.
#include "editors/grid_columns.hpp"

namespace vesk {

enum TKeyColumn {
    kcKey = 0,
    kcGroup = 1,
    kcExeObj = 2,
    kcExeAddr = 3,
    kcName = 4,
    kcExeMode = 5,
    kcDispObj = 6,
    kcDispAddr = 7,
    kcDispMode = 8,
    kcSync = 9,
    kcDelete = 10
};

const TGridDescription& KeyGrid();

} // namespace vesk
