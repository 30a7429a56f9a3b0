/*
 * Describes the seven columns of the timer actions grid, with the first column fixed.
 */
#include "editors/timer_grid.hpp"

namespace vesk {

const TGridDescription& TimerGrid() {
    static const TGridDescription d{
        .columns =
            {
                {.header = "序号", .width = 66},
                // Another object makes the old operation meaningless.
                {.header = "对象",
                 .width = 78,
                 .edit = TCellEdit::Pick,
                 .pick = TPickList::TimerObjects,
                 .editNeedsKey = true,
                 .pickResets = tcOperation},
                {.header = "地址",
                 .width = 150,
                 .dialog = TCellDialog::Address,
                 .typeColumn = tcObject,
                 .dialogNeedsKey = true,
                 .after = TAfterEdit::SaveAndShow},
                {.header = "名称", .width = 150},
                {.header = "定时时间",
                 .width = 180,
                 .dialog = TCellDialog::Time,
                 .typeColumn = tcObject,
                 .dialogNeedsKey = true},
                {.header = "操作",
                 .width = 150,
                 .dialog = TCellDialog::Operation,
                 .typeColumn = tcObject,
                 .dialogNeedsKey = true},
                {.header = "删除", .width = 48},
            },
        .fixedCols = 1,
    };
    // d is static, so it is built on the first call and the returned reference stays valid.
    // TWorkspace keeps a pointer to it.
    return d;
}

} // namespace vesk
