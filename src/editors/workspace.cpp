/*
 * Builds each category's grid model from its column description, in TCategory order. Panels,
 * sensors and virtual keys share the key grid's columns.
 */
#include "editors/workspace.hpp"

#include "editors/device_grid.hpp"
#include "editors/key_grid.hpp"
#include "editors/scene_grid.hpp"
#include "editors/timer_grid.hpp"

namespace vesk {

TWorkspace::TWorkspace()
    : columns{&DeviceGrid(), &SceneGrid(), &TimerGrid(), &KeyGrid(), &KeyGrid(), &KeyGrid()} {
    for (size_t c = 0; c < grids.size(); ++c)
        grids[c] = std::make_unique<TGridModel>(columns[c]->Headers(), columns[c]->Widths(),
                                                columns[c]->fixedCols);
}

} // namespace vesk
