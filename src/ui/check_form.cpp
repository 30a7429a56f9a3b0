// "检查工程": a window listing the findings; double-clicking one shows its item and row.
#include "ui/check_form.hpp"

#include "common/grid_model.hpp"
#include "shell/vesk_app.hpp"
#include "tools/commission_check.hpp"
#include "ui/form_util.hpp"
#include "ui/main_window.hpp"

#include <QDialog>
#include <QListWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace vesk::ui {

namespace {

// A dialog kept as a child of the main window and reused by every run. Go maps a double-clicked
// list row back to its finding by index, so the list rows and findings_ must stay in the same
// order.
class TCheckFace : public QDialog {
  public:
    TCheckFace(TfmMain& win, TVeskApp& app) : QDialog(&win), win_(win), app_(app) {
        setObjectName("fmCheck");
        setWindowTitle(QStringLiteral("检查工程"));
        auto* layout = new QVBoxLayout(this);
        list_ = new QListWidget(this);
        list_->setObjectName("FindingList");
        list_->setMinimumSize(520, 300);
        layout->addWidget(list_);
        connect(list_, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem* item) { Go(list_->row(item)); });
    }

    void Run() {
        // The findings are recomputed from the project on each run, so the list shows the project
        // as it was when the command ran.
        findings_ = CheckProject(app_.project);
        list_->clear();
        for (const auto& f : findings_)
            list_->addItem(Q(FindingLine(f)));
        show();
        raise();
    }

  private:
    void Go(int index) {
        // QListWidget::row gives -1 for an item it does not hold; that and any stale index are
        // dropped.
        if (index < 0 || index >= static_cast<int>(findings_.size())) return;
        const TFinding& f = findings_[static_cast<size_t>(index)];
        // A negative category marks a finding tied to no tree, so double-clicking it does nothing.
        if (f.category < 0) return;
        app_.ctl.SwitchCategory(static_cast<TCategory>(f.category));
        int row = 0;
        TTreeNode* node = FindingNode(app_.ws, f, row);
        if (!node) return;
        app_.ws.trees[static_cast<size_t>(f.category)].Select(node);
        // A row of 0 or less leaves only the tree node selected.
        if (row <= 0) return;
        // The grid's current cell carries the view's selection (a single-cell view ignores
        // selectRow).
        TGridModel& grid = *app_.ws.grids[static_cast<size_t>(f.category)];
        // A row past the grid's end is dropped instead of being set as current.
        if (row >= grid.RowCount()) return;
        // The column is FixedCols itself, e.g. with 2 fixed columns the cell goes to column 2; a
        // negative count is clamped to 0.
        grid.SetCurrent(std::max(grid.FixedCols(), 0), row);
        if (QTableView* view = win_.Grid(f.category)) view->scrollTo(view->currentIndex());
    }

    TfmMain& win_;
    TVeskApp& app_;
    QListWidget* list_;
    std::vector<TFinding> findings_;
};

} // namespace

// The face is created once, when the command is made, and parented to the window; each call of the
// returned function reruns Run on it.
std::function<void()> CheckCommand(TfmMain& win, TVeskApp& app) {
    auto* face = new TCheckFace(win, app);
    return [face] { face->Run(); };
}

} // namespace vesk::ui
