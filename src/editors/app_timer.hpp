#pragma once
// The timer category: gateways with their numbered timers, the action grid with time
// specifications, the "timer" section, the compile into t<n>.json and the direct
// commands "载入", "开启", "关闭", "删除".
#include "editors/editor.hpp"
#include "editors/editor_links.hpp"
#include "editors/timer_data.hpp"
#include "editors/timer_dialogs.hpp"
#include "editors/timer_grid.hpp"

namespace vesk {

class TAppTimer : public TEditor {
  public:
    // Drives the timer tree and grid of ws and registers itself as its timer editor.
    explicit TAppTimer(TWorkspace& ws);
    ~TAppTimer() override;

    const TDevice* defaultModel = nullptr;
    TGatewayLink link;
    std::function<std::string()> projectDir;
    // Whether this category is the visible one; Activate only re-captions then. None:
    // always.
    std::function<bool()> isVisible;

    TTreeNode* CurrentNode() const override { return currentNode_; }
    TTimerNodeData* CurrentTimer() const;
    std::string CurrentHost() const;
    // Timer 0 takes only the object "定时" and fires every hour and minute.
    bool CurrentIsTimerZero() const;

    TfmNewTimerContext& TimerDialog() { return timerForm_; }
    TfmNewTimerHost& HostDialog() { return hostForm_; }

    void Activate() override;
    void ShowNode(TTreeNode* node) override;
    void SaveGrid() override;
    void AddRow() override;
    void ClearRows() override;
    void ClickCell(int row, int col) override;
    void RefreshActions();

    TTreeNode* FindTimer(const std::string& ip, int64_t number) const;
    std::string TimerNameOf(const std::string& ip, int64_t number) const;
    std::string ItemNameOf(const std::string& ip, int64_t number) const override {
        return TimerNameOf(ip, number);
    }

    using TEditor::AddHost;
    using TEditor::RenameHost;
    TTreeNode* AddHost(const std::string& ip, const std::string& infor);
    TTreeNode* RenameHost(const std::string& oldIp, const std::string& newIp,
                          const std::string& infor);
    void AddHost(const std::string& ip) override { AddHost(ip, ""); }
    void RenameHost(const std::string& oldIp, const std::string& newIp) override {
        RenameHost(oldIp, newIp, "");
    }

    void DeleteNode(TTreeNode* node) override;
    void NewItem(TTreeNode* node) override;
    void EditItem(TTreeNode* node) override;
    TTreeNode* CreateTimer(const std::string& ip, int32_t number, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4);
    TTreeNode* ChangeTimer(const std::string& ip, int32_t oldNumber, const std::string& name1,
                           const std::string& name2, const std::string& name3,
                           const std::string& name4, int32_t newNumber);

    void SaveSection(pugi::xml_node& section) override;
    void LoadSection(const pugi::xml_node& section) override;
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override;

    // As in TAppScene. Buttons: 2 "载入", 3 "开启" (1), 4 "关闭" (0), 5 "删除" (5).
    using TCheckedJob = std::function<bool()>;
    TJob ActionJob(int button) override;
    TCheckedJob PrepareTimerFile();
    TCheckedJob PrepareTimerCommand(uint8_t state);
    bool SendTimerFile();
    bool SendTimerCommand(uint8_t state);

    std::string HostLabel(const TItemHostNodeData& host) const;
    // The three label forms: after CreateTimer, after ChangeTimer, after LoadSection.
    enum class TLabelForm { Created, Changed, Loaded };
    static std::string TimerLabel(const TTimerNodeData& timer, TLabelForm form);

  private:
    void ShowEmptyRow() { grid_.Clear(); }
    bool FirstRowEmpty() const { return grid_.Cell(tcNumber, 1).empty(); }
    int DataRows() const { return grid_.RowCount() - 1; }
    TTimerData ActionFromRow(int row) const;
    std::string TmpDir() const;
    tTcpCmd& Cmd();
    tFileManage& Files();

    TTreeNode* currentNode_ = nullptr;
    TfmNewTimerContext timerForm_;
    TfmNewTimerHost hostForm_;
    std::unique_ptr<tTcpCmd> ownCmd_;
    std::unique_ptr<tFileManage> ownFiles_;
};

} // namespace vesk
