#pragma once
// gridDevName: the ports of the shown device.
#include "editors/grid_columns.hpp"

namespace vesk {

enum TDeviceColumn {
    dcPort = 0,
    dcType = 1,
    dcNotes1 = 2,
    dcNotes2 = 3,
    dcNotes3 = 4,
    dcNotes4 = 5,
    dcOperation = 6
};

const TGridDescription& DeviceGrid();

} // namespace vesk
