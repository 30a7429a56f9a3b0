#pragma once
// TfmMain: the single main window. It shows the core's trees, grids and log and
// forwards every event to TMainController; it holds no rules of its own.
#include "common/log.hpp"
#include "common/prompt.hpp"
#include "editors/workspace.hpp"
#include "shell/main_controller.hpp"

#include <QMainWindow>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTreeView;
class QMenu;
class QAction;
class QSplitter;

namespace vesk::ui {

class TTreeAdapter;
class TGridAdapter;
class TMemoLog;
class TQtPrompt;

class TfmMain : public QMainWindow {
    Q_OBJECT
  public:
    TfmMain(TWorkspace& ws, TMainController& ctl, QWidget* parent = nullptr);
    ~TfmMain() override;

    QTreeView* Tree(int category) const { return trees_[static_cast<size_t>(category)]; }
    QTableView* Grid(int category) const { return grids_[static_cast<size_t>(category)]; }
    QPushButton* CategoryButton(int category) const {
        return categoryButtons_[static_cast<size_t>(category)];
    }
    QPushButton* ActionButton(int index) const {
        return actionButtons_[static_cast<size_t>(index)];
    }
    QLabel* Caption() const { return pnName_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QProgressBar* Gauge() const { return gauge_; }
    QAction* FindAction(const QString& objectName) const;

    // Runs a gateway exchange off the GUI thread; refuses a second one while it runs.
    // done runs on the GUI thread afterwards; what says in the status bar what runs.
    bool RunJob(std::function<void()> job, std::function<void()> done = {},
                const QString& what = {});
    // The status bar's note of a running gateway exchange (empty: none).
    void ShowActivity(const QString& what);
    QLabel* StatusProject() const { return statusProject_; }
    QLabel* StatusActivity() const { return statusActivity_; }
    QMenu* RecentMenu() const { return recentMenu_; }
    // Geometry of the last run (QSettings); false when there is none.
    bool RestoreGeometry();
    bool Busy() const { return busy_; }
    // Runs work on a worker thread and returns when it is done; meanwhile the window
    // repaints and its timers run, it takes no input, and a close asked for waits until
    // the work is done. What work throws comes out here.
    void RunAside(const std::function<void()>& work);
    // Ends every in-place cell edit as if Return had been pressed, so nothing that reads
    // the project misses typed text.
    void CommitGridEdits();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenus();
    void BuildLayout();
    void RefreshCategory();
    void ShowTreePopup(TCategory category, const QPoint& pos);
    // A menu item or toolbar button running the command table's entry of that name.
    QAction* AddCommand(QMenu* menu, const char* objectName, const QString& caption);
    void RefreshCommands();
    void RefreshProjectState();
    void FillRecentMenu();
    void OpenRecent(const QString& path);
    void SaveLayout();
    void RestoreLayout();
    // Delete on a grid: empties the selected plain-text cells as one change.
    void ClearSelectedCells(TCategory category);

    TWorkspace& ws_;
    TMainController& ctl_;
    std::array<QTreeView*, kCategoryCount> trees_{};
    std::array<QTableView*, kCategoryCount> grids_{};
    std::array<TTreeAdapter*, kCategoryCount> treeModels_{};
    std::array<TGridAdapter*, kCategoryCount> gridModels_{};
    std::array<QPushButton*, kCategoryCount> categoryButtons_{};
    std::array<QPushButton*, 6> actionButtons_{};
    QLabel* pnName_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QLabel* statusProject_ = nullptr;
    QLabel* statusActivity_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QSplitter* navSplit_ = nullptr;
    QSplitter* remarksSplit_ = nullptr;
    QMenu* popup_ = nullptr;
    QAction* popupNew_ = nullptr;
    QAction* popupEdit_ = nullptr;
    QAction* popupDelete_ = nullptr;
    std::unique_ptr<TMemoLog> log_;
    std::unique_ptr<TQtPrompt> prompt_;
    ILogSink* previousLog_ = nullptr;
    IPrompt* previousPrompt_ = nullptr;
    std::vector<QAction*> commandActions_;
    std::atomic<bool> busy_{false};
    int asideDepth_ = 0;
    bool closeWaiting_ = false;
};

} // namespace vesk::ui
