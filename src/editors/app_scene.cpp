/*
 * Tidies the scene grid after an appended import and runs scene jobs at once. Each runner returns
 * false when preparation yields no job.
 */
#include "editors/app_scene.hpp"

namespace vesk {

void TAppScene::AfterAppendImport() {
    // Drops a blank first data row only while other rows remain, then the first row whose
    // operation cell reads "操作".
    if (DataRows() > 1 && Trim(grid_.Cell(scDelete, 1)).empty()) grid_.RemoveRow(1);
    for (int r = 1; r <= DataRows(); ++r)
        if (grid_.Cell(scOperation, r) == "操作") {
            grid_.RemoveRow(r);
            break;
        }
}

bool TAppScene::SendSceneFile() {
    auto job = PrepareSceneFile();
    return job && job();
}

bool TAppScene::CallScene() {
    auto job = PrepareSceneCommand(1);
    return job && job();
}

bool TAppScene::DeleteSceneOnHost() {
    auto job = PrepareSceneCommand(5);
    return job && job();
}

} // namespace vesk
