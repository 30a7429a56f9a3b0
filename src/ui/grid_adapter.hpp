#pragma once
// Shows a core TGridModel in a QTableView: the header row becomes the horizontal
// header, data rows are rows 0.. of the view (grid row = view row + 1).
#include "common/grid_model.hpp"
#include "shell/main_controller.hpp"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vesk::ui {

class TGridAdapter : public QAbstractTableModel, private IGridObserver {
    Q_OBJECT
  public:
    TGridAdapter(TGridModel& grid, TMainController& ctl, TCategory category,
                 QObject* parent = nullptr);
    ~TGridAdapter() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    TGridModel& Grid() { return grid_; }
    TCategory Category() const { return category_; }
    // The view's current cell becomes the grid's (no cell: row 0), so every rule that
    // reads the current row sees the row the user chose.
    void ViewCurrentChanged(const QModelIndex& current);

  signals:
    void currentMoved(int col, int row);

  private:
    void GridAboutToReset() override;
    void GridReset() override;
    void GridCellChanged(int col, int row) override;
    void GridCurrentChanged(int col, int row) override;

    TGridModel& grid_;
    TMainController& ctl_;
    TCategory category_;
    bool resetting_ = false;
    bool fromView_ = false;
};

// In-place editors as the main window's cell rules say: plain text, whole number,
// drop-down list. A drop-down change is reported at once (it commits the row).
class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    TGridDelegate(TMainController& ctl, TCategory category, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  signals:
    void pickChanged(int row, int col) const;

  private:
    TMainController& ctl_;
    TCategory category_;
};

// The grids' view: a drop-down cell opened with the mouse (a click on the selected
// cell, a double-click) shows its list at once, not only after a further click.
class TGridView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

  private:
    // A click on the selected cell opens its editor only after the double-click interval.
    bool listOnOpen_ = false;
};

} // namespace vesk::ui
