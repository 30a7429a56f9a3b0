/*
 * Returns one shared description of the scene actions grid, built on the first call. The column
 * order follows TSceneColumn, and the row number column is the only fixed one. The address and
 * operation dialogs read the object type from the scObject column, and the address edit is
 * followed by the port-type step.
 */
#include "editors/scene_grid.hpp"

namespace vesk {

const TGridDescription& SceneGrid() {
    static const TGridDescription d{
        .columns =
            {
                {.header = "序号", .width = 66},
                {.header = "对象",
                 .width = 78,
                 .edit = TCellEdit::Pick,
                 .pick = TPickList::TypeNames,
                 .editNeedsKey = true},
                {.header = "地址",
                 .width = 150,
                 .dialog = TCellDialog::Address,
                 .typeColumn = scObject,
                 .dialogNeedsKey = true,
                 .after = TAfterEdit::PortTypeAndShow},
                {.header = "名称", .width = 150},
                {.header = "操作",
                 .width = 238,
                 .dialog = TCellDialog::Operation,
                 .typeColumn = scObject,
                 .dialogNeedsKey = true},
                {.header = "延时(秒)", .width = 95, .edit = TCellEdit::Number},
                {.header = "删除", .width = 45},
            },
        .fixedCols = 1,
    };
    return d;
}

} // namespace vesk
