/*
 * Describes the eleven columns of the key grids: each column's header, width and way of editing a
 * cell, which list a pick column offers, and which column an address dialog takes its type from.
 */
#include "editors/key_grid.hpp"

namespace vesk {

const TGridDescription& KeyGrid() {
    // A function-local static, so it is built once on the first call and then returned by
    // reference. The column order must match TKeyColumn, because kcExeObj and kcDispObj serve as
    // typeColumn here, and kcKey serves as the sort column.
    static const TGridDescription d{
        .columns =
            {
                {.header = "按键", .width = 60, .edit = TCellEdit::Number},
                {.header = "编组", .width = 60, .edit = TCellEdit::Number},
                {.header = "执行对象",
                 .width = 90,
                 .edit = TCellEdit::Pick,
                 .pick = TPickList::TypeNames,
                 .editNeedsKey = true},
                {.header = "执行地址",
                 .width = 90,
                 .dialog = TCellDialog::Address,
                 .typeColumn = kcExeObj,
                 .after = TAfterEdit::SaveAndShow},
                {.header = "名称", .width = 200},
                {.header = "执行模式",
                 .width = 90,
                 .edit = TCellEdit::Pick,
                 .pick = TPickList::FeedbackModes,
                 .editNeedsKey = true},
                {.header = "显示对象",
                 .width = 90,
                 .edit = TCellEdit::Pick,
                 .pick = TPickList::TypeNames,
                 .editNeedsKey = true},
                {.header = "显示地址",
                 .width = 90,
                 .dialog = TCellDialog::Address,
                 .typeColumn = kcDispObj},
                {.header = "显示模式",
                 .width = 90,
                 .edit = TCellEdit::Pick,
                 .pick = TPickList::DisplayModes,
                 .editNeedsKey = true},
                {.header = "同步", .width = 60},
                {.header = "删除", .width = 60},
            },
        .fixedCols = 0,
        // Keys stay in key order after an in-place edit.
        .sortOnEdit = kcKey,
    };
    return d;
}

} // namespace vesk
