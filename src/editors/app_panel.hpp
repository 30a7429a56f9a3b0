#pragma once
// The key binding editors: panels (kind 1, "panel" section) and sensors (kind 2,
// "sence" section) follow the device tree with one node per gateway and one per panel
// device; the virtual key editor (kind 3, app_virtual.hpp) shares the key grid, its
// rules and the "设置"/"清除" commands through TKeyGridEditor.
#include "editors/editor.hpp"
#include "editors/editor_links.hpp"
#include "editors/key_grid.hpp"
#include "editors/panel_data.hpp"
#include "editors/workspace.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

struct TKeyRow;

constexpr int kPanelKind = 1;
constexpr int kSensorKind = 2;
constexpr int kVirtualKind = 3;

class TKeyGridEditor : public TEditor {
  public:
    // kind 1, 2, 3 drive the trees and grids of categories 3, 4, 5 and register there.
    TKeyGridEditor(TWorkspace& ws, int kind);
    ~TKeyGridEditor() override;

    const int kind;
    // FindDevice(kHostModel) at creation: the model of the gateways this editor creates.
    const TDevice* defaultModel = nullptr;
    // Command port, reply time-out and shared client, as for the scene editor.
    TGatewayLink link;
    // Whether this editor's tree is the visible one; Activate sets the title only then.
    // Unset: always.
    std::function<bool()> isVisible;
    // Names of the objects keys address. Unset: asked of the device, scene and timer
    // editors of the workspace.
    std::function<std::string(const std::string& ip, int device, int port)> portNotes;
    std::function<std::string(const std::string& ip, int64_t number)> sceneNameOf;
    std::function<std::string(const std::string& ip, int64_t number)> timerNameOf;

    TTreeNode* CurrentNode() const override { return currentNode_; }
    // The keys shown in the grid and the address of their gateway; none/empty when no
    // key block is shown.
    TPanelNodeData* CurrentBlock() const;
    std::string CurrentHost() const;
    // Group of the keys this editor creates: 1, 100 or 200.
    int32_t NewGroup() const;
    bool IsVirtual() const { return kind == kVirtualKind; }

    void Activate() override;
    // Stores the rows that hold a key number, in grid order, as the shown keys.
    void SaveGrid() override;
    void ClickCell(int row, int col) override;
    void AddRow() override;
    void ClearRows() override;
    const TType* RowType(int row) const override;
    // Completes addresses and fills the name column of the shown keys.
    void RefreshKeys();
    // The key cell of data row 1 is not empty.
    bool HoldsKeys() const;

    // "清除" and "设置" on the shown keys.
    TJob ActionJob(TGridAction action) override;
    // The frames are made now from the keys; the job sends them. Empty: nothing to send.
    TJob SetOnHostJob(const std::string& ip, const TPanelNodeData& block) const;
    TJob ClearOnHostJob(const std::string& ip, const TPanelNodeData& block) const;
    // Run at once; false when the exchange stopped early.
    bool SetOnHost(const std::string& ip, const TPanelNodeData& block) const;
    bool ClearOnHost(const std::string& ip, const TPanelNodeData& block) const;

    // A key record as grid texts (objects by type name).
    static TKeyRow RowOfKey(const TPanelData& key);

  protected:
    virtual TPanelNodeData* BlockOf(const TTreeNode* node) const = 0;
    virtual std::string HostOf(const TTreeNode* node) const = 0;
    virtual const char* Title() const = 0;

    void EmptyGrid();
    // One grid row per key; keys without a type get the first catalogue type.
    void ShowKeys(TPanelNodeData& block);
    void FillRow(int row, TPanelData& key);
    // Forgets the shown node when it is node or lies under it.
    void ForgetShown(const TTreeNode* node);
    std::vector<std::string> SetFrames(const TPanelNodeData& block) const;
    std::vector<std::string> ClearFrames(const TPanelNodeData& block) const;
    TJob SendJob(std::vector<std::string> frames, const std::string& ip, bool set) const;

    TTreeNode* currentNode_ = nullptr;
};

class TAppPanel : public TKeyGridEditor {
  public:
    // kind 1: panels ("按钮编辑", section "panel"); kind 2: sensors ("感应编辑", "sence").
    TAppPanel(TWorkspace& ws, int kind);

    const char* SectionName() const { return kind == kSensorKind ? "sence" : "panel"; }

    void ShowNode(TTreeNode* node) override;
    void SyncWithDevices() override;
    // The gateway node of ip; made when missing.
    void AddHost(const std::string& ip) override;
    TTreeNode* AddPanelHost(const std::string& ip);
    // A panel node under ip with the model's caption and no keys; none when the gateway
    // already has a panel with this id.
    TTreeNode* AddPanel(const std::string& ip, int32_t id, const std::string& modelKey);
    TTreeNode* FindPanelNode(const std::string& ip, int32_t id) const;
    void RenameHost(const std::string& oldIp, const std::string& newIp) override;
    void ChangePanel(const std::string& ip, int oldId, int newId,
                     const std::string& modelKey) override;
    void DropDevice(TTreeNode* deviceTreeNode) override;
    void DeleteNode(TTreeNode* node) override;

    void SaveSection(pugi::xml_node& section) override;
    void LoadSection(const pugi::xml_node& section) override;
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override;

    std::string HostCaption(const TPanelHostNodeData& host) const;

  protected:
    // The records of a loaded section, in the tree's reused nodes.
    void FillTree(const pugi::xml_node& section);
    TPanelNodeData* BlockOf(const TTreeNode* node) const override;
    std::string HostOf(const TTreeNode* node) const override;
    const char* Title() const override { return kind == kSensorKind ? "感应编辑" : "按钮编辑"; }
};

} // namespace vesk
