/*
 * Describes the port grid of a device: port and type columns with no in-place editing, four
 * text-edited note columns, and an operation column whose dialog is given the row's type from
 * dcType.
 */
#include "editors/device_grid.hpp"

namespace vesk {

const TGridDescription& DeviceGrid() {
    // Built once on the first call and returned by reference each time; fixedCols = 1 makes the
    // port column the grid's one fixed column.
    static const TGridDescription d{
        .columns =
            {
                {.header = "端口", .width = 66},
                {.header = "类型", .width = 78},
                {.header = "备注1", .width = 150, .edit = TCellEdit::Text},
                {.header = "备注2", .width = 150, .edit = TCellEdit::Text},
                {.header = "备注3", .width = 150, .edit = TCellEdit::Text},
                {.header = "备注4", .width = 150, .edit = TCellEdit::Text},
                // A click (not a double-click) opens the live operation of the row's port.
                {.header = "操作",
                 .width = 64,
                 .dialog = TCellDialog::LiveOperation,
                 .typeColumn = dcType},
            },
        .fixedCols = 1,
    };
    return d;
}

} // namespace vesk
