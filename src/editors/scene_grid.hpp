#pragma once
// gridScence: the actions of the shown scene.
#include "editors/grid_columns.hpp"

namespace vesk {

enum TSceneColumn {
    scNumber = 0,
    scObject = 1,
    scAddress = 2,
    scName = 3,
    scOperation = 4,
    scDelay = 5,
    scDelete = 6
};

const TGridDescription& SceneGrid();

} // namespace vesk
