#pragma once
// gridTimer: the actions of the shown timer.
#include "editors/grid_columns.hpp"

namespace vesk {

enum TTimerColumn {
    tcNumber = 0,
    tcObject = 1,
    tcAddress = 2,
    tcName = 3,
    tcTime = 4,
    tcOperation = 5,
    tcDelete = 6
};

const TGridDescription& TimerGrid();

} // namespace vesk
