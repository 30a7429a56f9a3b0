#pragma once
// The virtual key category: one node per gateway of the device tree, each holding the
// gateway's own block of keys (key codes 0x0EFE0000 + key), the "virtual" section and
// its part of the key files.
#include "editors/app_panel.hpp"
#include "editors/virtual_data.hpp"

#include <string>

namespace vesk {

class TAppVirtual : public TKeyGridEditor {
  public:
    explicit TAppVirtual(TWorkspace& ws);

    void ShowNode(TTreeNode* node) override;
    // Adds a node for every gateway of the device tree; keys come only from "增加".
    void SyncWithDevices() override;
    void AddHost(const std::string& ip) override;
    TTreeNode* AddVirtualHost(const std::string& ip);
    // Logs "已存在IP:" when another node has the new address.
    void RenameHost(const std::string& oldIp, const std::string& newIp) override;
    // Gateways of the device tree only; devices leave the virtual keys alone.
    void DropDevice(TTreeNode* deviceTreeNode) override;
    void DeleteNode(TTreeNode* node) override;

    void SaveSection(pugi::xml_node& section) override;
    void LoadSection(const pugi::xml_node& section) override;
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override;

    std::string Caption(const std::string& ip, const TDevice* dev) const;

  protected:
    // The records of a loaded section, in the tree's reused nodes.
    void FillTree(const pugi::xml_node& section);
    TPanelNodeData* BlockOf(const TTreeNode* node) const override;
    std::string HostOf(const TTreeNode* node) const override;
    const char* Title() const override { return "虚键编辑"; }
};

} // namespace vesk
