#pragma once
// One editor for the numbered items of a gateway, scenes and timers alike: the tree of
// gateways and items, the action grid, the section of the project file, the compile and
// the direct commands. What differs is the kind (editors/item_kinds.hpp).
#include "editors/editor.hpp"
#include "editors/editor_links.hpp"
#include "editors/item_kinds.hpp"
#include "editors/workspace.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vesk {

class tTcpCmd;
class tFileManage;

template <class K> class TItemEditor : public TEditor {
  public:
    using TLabelForm = TItemLabelForm;
    using TNode = typename K::TNode;
    using TAction = typename K::TAction;
    using THost = typename K::THost;
    using TCheckedJob = std::function<bool()>;

    // Drives the kind's tree and grid of ws and registers itself as its editor.
    explicit TItemEditor(TWorkspace& ws);
    ~TItemEditor() override;

    // FindDevice(kHostModel) at creation: the model of every gateway this editor creates.
    const TDevice* defaultModel = nullptr;
    TGatewayLink link;
    // The open project's directory (the project manager's projectDir); empty: none.
    std::function<std::string()> projectDir;
    // Whether this category is the visible one; Activate only re-captions then. None:
    // always.
    std::function<bool()> isVisible;

    TTreeNode* CurrentNode() const override { return currentNode_; }
    TNode* CurrentItem() const;
    // Address of the gateway above the shown item; empty when none is shown.
    std::string CurrentHost() const;

    // The editor's own dialogs; the GUI sets their onShowModal.
    typename K::TItemDialog& ItemDialog() { return itemForm_; }
    typename K::THostDialog& HostDialog() { return hostForm_; }

    void Activate() override;
    void ShowNode(TTreeNode* node) override;
    void SaveGrid() override;
    void AddRow() override;
    void ClearRows() override;
    void ClickCell(int row, int col) override;
    void RefreshActions();

    TTreeNode* FindItem(const std::string& ip, int64_t number) const;
    std::string ItemNameOf(const std::string& ip, int64_t number) const override;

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
    TTreeNode* CreateItem(const std::string& ip, int32_t number, const std::string& name1,
                          const std::string& name2, const std::string& name3,
                          const std::string& name4);
    TTreeNode* ChangeItem(const std::string& ip, int32_t oldNumber, const std::string& name1,
                          const std::string& name2, const std::string& name3,
                          const std::string& name4, int32_t newNumber);

    void SaveSection(pugi::xml_node& section) override;
    void LoadSection(const pugi::xml_node& section) override;
    // A piece per gateway; only the gateways changed since the last call are built again.
    TPieces SectionPieces() override;
    TPieces AdoptSection(const std::shared_ptr<const pugi::xml_document>& owner,
                         const pugi::xml_node& section) override;
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override;

    // Direct commands on the shown item. The Prepare forms do the checks and the file
    // work at once and return the network exchange (empty: nothing to send), which
    // answers whether everything succeeded; the GUI runs it off its thread. "载入"
    // sends the item's file, the other gateway actions the kind's commands.
    TJob ActionJob(TGridAction action) override;
    TCheckedJob PrepareItemFile();
    TCheckedJob PrepareItemCommand(uint8_t code);

    std::string HostLabel(const TItemHostNodeData& host) const;
    static std::string ItemLabel(const TNode& item, TLabelForm form) {
        return K::Label(item, form);
    }

  protected:
    // The records of a loaded section, in the tree's reused nodes.
    void FillTree(const pugi::xml_node& section);
    void SaveHost(const TTreeNode* hostNode, pugi::xml_node& section) const;
    // What the gateway above node (or node itself) saves has changed.
    void HostChanged(const TTreeNode* node);
    void ShowEmptyRow() { grid_.Clear(); }
    bool FirstRowEmpty() const { return grid_.Cell(K::kNumber, 1).empty(); }
    int DataRows() const { return grid_.RowCount() - 1; }
    // Numbers the rows 1..n again and records the change.
    void Renumber();
    // Records a change, renumbering first when the kind keeps its rows numbered.
    void Changed();
    TAction ActionFromRow(int row) const { return K::ActionFromRow(grid_, row, ws_.defs); }
    std::string TmpDir() const;
    tTcpCmd& Cmd();
    tFileManage& Files();

    TTreeNode* currentNode_ = nullptr;
    std::unique_ptr<tTcpCmd> ownCmd_;
    std::unique_ptr<tFileManage> ownFiles_;
    typename K::TItemDialog itemForm_;
    typename K::THostDialog hostForm_;
    // The piece of each gateway node as SectionPieces last gave it, and the gateways
    // changed since (every one after a Touch, as a load does).
    std::unordered_map<const TTreeNode*, TPiecePtr> hostPieces_;
    std::unordered_set<const TTreeNode*> changedHosts_;
};

} // namespace vesk
