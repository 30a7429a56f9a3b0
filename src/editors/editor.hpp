#pragma once
// What every category editor offers the main window and the project manager. Each
// editor owns one tree and one grid; operations an editor does not have do nothing.
#include "catalogue/sys_defines.hpp"
#include "common/grid_model.hpp"
#include "common/strings.hpp"
#include "common/tree_model.hpp"
#include "editors/section_piece.hpp"

#include <functional>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
class xml_document;
} // namespace pugi

namespace vesk {

struct TType;
class TSysDefines;
struct TWorkspace;

// What an action button under the grid does; which buttons a category shows, in which
// place, is the main window's business.
enum class TGridAction {
    AddRow,          // "增加"
    ClearRows,       // "清空"
    Load,            // "载入": the shown scene or timer goes to its gateway as a file
    Call,            // "调用" a scene
    SwitchOn,        // "开启" a timer
    SwitchOff,       // "关闭" a timer
    DeleteOnGateway, // "删除" the shown scene or timer from its gateway
    ClearBindings,   // "清除" the shown keys' bindings on the gateway
    SetBindings,     // "设置" the shown keys' bindings on the gateway
};

// Data of a gateway node, in every tree: known by its dotted address.
class THostData : public TNodeData {
  public:
    std::string ip;
    TNodeKind Kind() const override { return TNodeKind::Host; }
    std::optional<int64_t> OrderKey() const override;
};

// A gateway's record in the device, scene, timer, panel and sensor trees.
class TGatewayRecord : public THostData {
  public:
    const TDevice* dev = nullptr;
    // The model key as written in the project file, kept when the catalogue lacks it so
    // saving does not lose it.
    std::string devKey;
    std::string infor;
    std::string ModelKey() const { return dev ? dev->model : devKey; }
};

// What one compile of one gateway shares between the editors.
struct TCompileContext {
    std::string projectDir; // ends without "/"
    std::string hostDir;    // projectDir/objs/<ip>
    // Key entries for k<fileNumber>.json, in the order taken.
    std::function<void(int fileNumber, const std::string& entry)> takeKeyEntry;
    bool failedLine = false; // some line failed and was logged
    // Creates objs/ and hostDir when missing; a folder that cannot be made is logged
    // once by name and counts as a failing line.
    bool EnsureHostDir();

  private:
    bool hostDirFailed_ = false;
};

class TEditor {
  public:
    TEditor(TWorkspace& ws, TTreeModel& tree, TGridModel& grid);
    virtual ~TEditor() = default;
    TEditor(const TEditor&) = delete;
    TEditor& operator=(const TEditor&) = delete;

    TTreeModel& Tree() { return tree_; }
    TGridModel& Grid() { return grid_; }

    bool recording = true;
    // Called by RecordChange while recording (the project manager's TakeSnapshot).
    std::function<void()> onRecordChange;
    // Called by RecordChange while not recording: the project changed all the same
    // (a drop-down pick is stored without a snapshot).
    std::function<void()> onQuietChange;
    void RecordChange() {
        NextGeneration();
        if (recording) {
            if (onRecordChange) onRecordChange();
        } else if (onQuietChange) {
            onQuietChange();
        }
    }

    // Moves on every change to what SaveSection writes (each change recorded, each load,
    // and what other editors make this one do); a snapshot builds again only the
    // sections whose editor's generation moved. Unique across editors.
    uint64_t Generation() const { return generation_; }
    // Anything this editor saves may have changed: the next snapshot builds its whole
    // section again. For whoever changes records without the editor's operations.
    void Touch() {
        wholeChanged_ = true;
        NextGeneration();
    }
    // The section for a snapshot. By default SaveSection into one piece; an editor with
    // large sections gives a piece per gateway and builds again only those that changed.
    virtual TPieces SectionPieces();
    // Takes section of owner, just built from this editor by SaveSection, as the pieces
    // of its present state.
    virtual TPieces AdoptSection(const std::shared_ptr<const pugi::xml_document>& owner,
                                 const pugi::xml_node& section);

    // The tree node whose item the grid shows, or none.
    virtual TTreeNode* CurrentNode() const { return nullptr; }

    virtual void Activate() {}
    virtual void ShowNode(TTreeNode* node) { (void)node; }
    virtual void SaveGrid() {}
    // First top-level node whose gateway address equals ip exactly.
    virtual TTreeNode* FindHostNode(const std::string& ip) const;

    // Project file section. Validate checks what Load would refuse (an item "id" that
    // does not parse) without changing anything, so a load is all or nothing.
    virtual bool ValidateSection(const pugi::xml_node& section, std::string& error) const;
    virtual void SaveSection(pugi::xml_node& section) = 0;
    virtual void LoadSection(const pugi::xml_node& section) = 0;
    virtual void CompileHost(const std::string& ip, const pugi::xml_node& section,
                             TCompileContext& ctx);

    // Commands of the main window; the tables say which editor has which.
    virtual void NewItem(TTreeNode* node) { (void)node; }
    virtual void EditItem(TTreeNode* node) { (void)node; }
    virtual void DeleteNode(TTreeNode* node) { (void)node; }
    virtual void ClickCell(int row, int col) {
        (void)row;
        (void)col;
    }
    // Actions that talk to a gateway. The editor captures what is to be sent on the GUI
    // thread and returns the exchange as a job the GUI runs on a worker thread (the CLI
    // runs it at once). Empty: nothing to do.
    using TJob = std::function<void()>;
    virtual TJob ActionJob(TGridAction action) {
        (void)action;
        return {};
    }

    virtual void AddRow() {}
    virtual void ClearRows() {}
    virtual const TType* RowType(int row) const {
        (void)row;
        return nullptr;
    }

    // Names other editors show for what an action addresses: the notes of a device port
    // (device editor), the name of a numbered item (scene and timer editors). Empty when
    // there is none.
    virtual std::string PortNotes(const std::string& ip, int device, int port) const {
        (void)ip;
        (void)device;
        (void)port;
        return {};
    }
    virtual std::string ItemNameOf(const std::string& ip, int64_t number) const {
        (void)ip;
        (void)number;
        return {};
    }

    // Seams the device editor drives so the other trees follow the device tree.
    virtual void SyncWithDevices() {}
    virtual void DropDevice(TTreeNode* deviceTreeNode) { (void)deviceTreeNode; }
    virtual void AddHost(const std::string& ip) { (void)ip; }
    virtual void RenameHost(const std::string& oldIp, const std::string& newIp) {
        (void)oldIp;
        (void)newIp;
    }
    virtual void ChangePanel(const std::string& ip, int oldId, int newId,
                             const std::string& modelKey) {
        (void)ip;
        (void)oldId;
        (void)newId;
        (void)modelKey;
    }

  protected:
    // The frame of every section load: fill replaces the tree's records, then the tree
    // is sorted and the gateway or item selected before is selected and shown again.
    // An item that is gone leaves its gateway selected with hostWhenItemGone, else
    // nothing.
    void ReloadKeepingSelection(const std::function<void()>& fill, bool hostWhenItemGone);

    TWorkspace& ws_;
    TTreeModel& tree_;
    TGridModel& grid_;

    // Some part changed; an editor with pieces marks which one itself.
    void NextGeneration();
    // Set by Touch; cleared by an editor with pieces once it built them all.
    bool wholeChanged_ = true;

  private:
    uint64_t generation_ = 0;
};

} // namespace vesk
