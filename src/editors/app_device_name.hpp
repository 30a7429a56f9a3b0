#pragma once
// The device category: the master list of gateways with their bus devices and ports,
// the port grid, the "devName" section and the per-gateway "name.cvs".
#include "editors/dev_name_dialog.hpp"
#include "editors/dev_node_data.hpp"
#include "editors/device_grid.hpp"
#include "editors/editor.hpp"
#include "editors/workspace.hpp"

#include <functional>
#include <string>

namespace vesk {

class TAppDeviceName : public TEditor {
  public:
    // Drives the devices tree and grid of ws and registers itself as its device editor.
    explicit TAppDeviceName(TWorkspace& ws);
    ~TAppDeviceName() override;

    // The record shown in the grid, or none while a gateway or nothing is shown.
    TDevNodeData* currentNode = nullptr;
    TTreeNode* CurrentNode() const override { return currentTreeNode_; }

    // Whether the devices tree is the visible one; Activate sets the title "设备编辑"
    // only then. Unset: always.
    std::function<bool()> isVisible;

    TfmDevName& Dialog() { return dialog_; }
    const TSysDefines& Defs() const { return ws_.defs; }

    void Activate() override;
    void ShowNode(TTreeNode* node) override;
    void SaveGrid() override;
    // Only the four name columns of data rows take in-place edits.
    bool CanEditCell(int col, int row) const;

    void NewItem(TTreeNode* node) override;
    void EditItem(TTreeNode* node) override;
    void DeleteNode(TTreeNode* node) override;

    // Device IDs name bus addresses of 16 bits; anything else never reaches a file.
    static constexpr int kMaxDeviceId = 65535;

    void SaveSection(pugi::xml_node& section) override;
    void LoadSection(const pugi::xml_node& section) override;
    // The base checks, and every device ID within 0..kMaxDeviceId.
    bool ValidateSection(const pugi::xml_node& section, std::string& error) const override;
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override;

    using TEditor::AddHost;
    // The gateway node of ip, created with the model and notes when missing.
    TTreeNode* AddHost(const std::string& ip, const std::string& modelKey,
                       const std::string& notes);
    // An ID already used, -1, or outside 0..kMaxDeviceId (logged) adds nothing.
    void AddDevice(const std::string& ip, int id, const std::string& notes,
                   const std::string& modelKey);
    void ChangeHost(const std::string& oldIp, const std::string& newIp, const std::string& notes,
                    const std::string& modelKey);
    void ChangeDevice(const std::string& ip, int oldId, const std::string& notes,
                      const std::string& modelKey, int newId);

    // First device node under host whose record has that id; none for no host.
    TTreeNode* FindDeviceNode(const TTreeNode* host, int id) const;
    void ListHosts(TStrings& list) const;
    // Type name of the port at the 1-based list position; empty when anything is missing.
    std::string PortTypeName(const std::string& ip, int id, int position) const;
    // JoinedNotes of the port with that port number; empty when missing.
    std::string PortNotes(const std::string& ip, int id, int portNumber) const override;

    std::string HostLabel(const TDevHostNodeData& host) const;
    // fromFile: a model key not in the catalogue reads "未识别设备", else "无效型号" + key.
    std::string DeviceLabel(int id, const TDevice* dev, const std::string& modelKey,
                            bool fromFile) const;

    // The name.cvs text of one gateway (UTF-8, CR LF).
    std::string NameFileText(const TTreeNode* host) const;

  private:
    // The records of a loaded section, in the tree's reused nodes.
    void FillTree(const pugi::xml_node& section);
    void ClearGrid();
    TTreeNode* HostFor(const std::string& ip, bool& made);
    void ShowRecordInfo(const TDevice* dev, const std::string& notes);

    TfmDevName dialog_;
    TTreeNode* currentTreeNode_ = nullptr;
};

// First device node under gatewayNode whose record has the same ID and model.
TTreeNode* FindDeviceChild(const TDevInfor& device, const TTreeNode* gatewayNode);

} // namespace vesk
