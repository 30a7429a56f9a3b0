#include "editors/workspace.hpp"

namespace vesk {

namespace {
std::unique_ptr<TGridModel> KeyGrid() {
    return std::make_unique<TGridModel>(
        std::vector<std::string>{"按键", "编组", "执行对象", "执行地址", "名称", "执行模式",
                                 "显示对象", "显示地址", "显示模式", "同步", "删除"},
        std::vector<int>{60, 60, 90, 90, 200, 90, 90, 90, 90, 60, 60}, 0);
}
} // namespace

TWorkspace::TWorkspace() {
    grids[catDevices] = std::make_unique<TGridModel>(
        std::vector<std::string>{"端口", "类型", "备注1", "备注2", "备注3", "备注4", "操作"},
        std::vector<int>{66, 78, 150, 150, 150, 150, 64}, 1);
    grids[catScenes] = std::make_unique<TGridModel>(
        std::vector<std::string>{"序号", "对象", "地址", "名称", "操作", "延时(秒)", "删除"},
        std::vector<int>{66, 78, 150, 150, 238, 95, 45}, 1);
    grids[catTimers] = std::make_unique<TGridModel>(
        std::vector<std::string>{"序号", "对象", "地址", "名称", "定时时间", "操作", "删除"},
        std::vector<int>{66, 78, 150, 150, 180, 150, 48}, 1);
    grids[catPanels] = KeyGrid();
    grids[catSensors] = KeyGrid();
    grids[catVirtual] = KeyGrid();
}

} // namespace vesk
