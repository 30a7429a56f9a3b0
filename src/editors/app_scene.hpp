#pragma once
// The scene category: gateways with their numbered scenes, the action grid, the "scene"
// section, the compile into s<n>.json and the direct commands "载入", "调用", "删除".
#include "editors/address_dialog.hpp"
#include "editors/editor.hpp"
#include "editors/editor_links.hpp"
#include "editors/option_form.hpp"
#include "editors/scene_data.hpp"
#include "editors/scene_dialogs.hpp"
#include "editors/scene_grid.hpp"
#include "editors/workspace.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

class TAppScene : public TEditor {
  public:
    // Drives the scene tree and grid of ws and registers itself as its scene editor.
    explicit TAppScene(TWorkspace& ws);
    ~TAppScene() override;

    // FindDevice("HX300R") at creation: the model of every gateway this editor creates.
    const TDevice* defaultModel = nullptr;
    TGatewayLink link;
    // The open project's directory (the project manager's projectDir); empty: none.
    std::function<std::string()> projectDir;
    // Whether this category is the visible one; Activate only re-captions then. None:
    // always.
    std::function<bool()> isVisible;

    TTreeNode* CurrentNode() const override { return currentNode_; }
    TSceneNodeData* CurrentScene() const;
    // Address of the gateway above the shown scene; empty when none is shown.
    std::string CurrentHost() const;

    // The editor's own dialogs; the GUI sets their onShowModal.
    TfmSceneName& SceneDialog() { return sceneForm_; }
    TfmNewScene& HostDialog() { return hostForm_; }

    void Activate() override;
    void ShowNode(TTreeNode* node) override;
    void SaveGrid() override;
    void Renumber();
    void AddRow() override;
    void ClearRows() override;
    void ClickCell(int row, int col) override;
    void RefreshActions();
    void AfterAppendImport();

    TTreeNode* FindScene(const std::string& ip, int64_t number) const;
    std::string SceneNameOf(const std::string& ip, int64_t number) const;
    std::string ItemNameOf(const std::string& ip, int64_t number) const override {
        return SceneNameOf(ip, number);
    }

    using TEditor::AddHost;
    using TEditor::RenameHost;
    TTreeNode* AddHost(const std::string& ip, const std::string& infor);
    TTreeNode* RenameHost(const std::string& oldIp, const std::string& newIp,
                          const std::string& infor);
    // Seams the device editor drives.
    void AddHost(const std::string& ip) override { AddHost(ip, ""); }
    void RenameHost(const std::string& oldIp, const std::string& newIp) override {
        RenameHost(oldIp, newIp, "");
    }

    void DeleteNode(TTreeNode* node) override;
    void NewItem(TTreeNode* node) override;
    void EditItem(TTreeNode* node) override;
    TTreeNode* CreateScene(const std::string& ip, int32_t number, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4);
    TTreeNode* ChangeScene(const std::string& ip, int32_t oldNumber, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4, int32_t newNumber);

    void SaveSection(pugi::xml_node& section) override;
    void LoadSection(const pugi::xml_node& section) override;
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override;

    // Direct commands on the shown scene. The Prepare forms do the checks and the file
    // work at once and return the network exchange (empty: nothing to send), which
    // answers whether everything succeeded; the GUI runs it off its thread. The plain
    // forms run it at once. Buttons: 2 "载入", 3 "调用", 4 "删除".
    using TCheckedJob = std::function<bool()>;
    TJob ActionJob(int button) override;
    TCheckedJob PrepareSceneFile();
    TCheckedJob PrepareSceneCommand(uint8_t action);
    bool SendSceneFile();
    bool CallScene();
    bool DeleteSceneOnHost();

    std::string HostLabel(const TItemHostNodeData& host) const;
    static std::string SceneLabel(const TSceneNodeData& scene);

  private:
    void ShowEmptyRow();
    bool FirstRowEmpty() const { return grid_.Cell(scNumber, 1).empty(); }
    int DataRows() const { return grid_.RowCount() - 1; }
    TSceneData ActionFromRow(int row) const;
    std::string TmpDir() const;
    tTcpCmd& Cmd();
    tFileManage& Files();

    TTreeNode* currentNode_ = nullptr;
    std::unique_ptr<tTcpCmd> ownCmd_;
    std::unique_ptr<tFileManage> ownFiles_;
    TfmSceneName sceneForm_;
    TfmNewScene hostForm_;
};

} // namespace vesk
