#pragma once
// The scene category: gateways with their numbered scenes, the action grid, the "scene"
// section, the compile into s<n>.json and the direct commands "载入", "调用", "删除".
#include "editors/item_editor.hpp"

#include <cstdint>
#include <string>

namespace vesk {

extern template class TItemEditor<TSceneKind>;

class TAppScene : public TItemEditor<TSceneKind> {
  public:
    explicit TAppScene(TWorkspace& ws) : TItemEditor(ws) {}

    TSceneNodeData* CurrentScene() const { return CurrentItem(); }
    TfmSceneName& SceneDialog() { return ItemDialog(); }

    using TItemEditor::Renumber;
    void AfterAppendImport();

    TTreeNode* FindScene(const std::string& ip, int64_t number) const {
        return FindItem(ip, number);
    }
    std::string SceneNameOf(const std::string& ip, int64_t number) const {
        return ItemNameOf(ip, number);
    }
    TTreeNode* CreateScene(const std::string& ip, int32_t number, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4) {
        return CreateItem(ip, number, name1, name2, name3, name4);
    }
    TTreeNode* ChangeScene(const std::string& ip, int32_t oldNumber, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4, int32_t newNumber) {
        return ChangeItem(ip, oldNumber, name1, name2, name3, name4, newNumber);
    }

    // Buttons: 2 "载入", 3 "调用" (1), 4 "删除" (5). The plain forms run the exchange at once.
    TCheckedJob PrepareSceneFile() { return PrepareItemFile(); }
    TCheckedJob PrepareSceneCommand(uint8_t action) { return PrepareItemCommand(action); }
    bool SendSceneFile();
    bool CallScene();
    bool DeleteSceneOnHost();

    static std::string SceneLabel(const TSceneNodeData& scene) {
        return ItemLabel(scene, TLabelForm::Created);
    }
};

} // namespace vesk
