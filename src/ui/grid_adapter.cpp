/*
 * Bridges a core grid model to Qt's model/view classes. TGridAdapter maps view rows to grid rows
 * shifted by one, because grid row 0 is the header. It turns the grid's observer calls into Qt
 * reset and dataChanged signals, and keeps the grid's current cell in step with the view's in both
 * directions. TGridDelegate asks the controller which editor each cell takes, and writes a
 * drop-down choice into the model the moment it is picked. TGridView opens a drop-down's list at
 * once when the editor was opened by the mouse.
 */
#include "ui/grid_adapter.hpp"

#include "common/gbk.hpp"

#include <QColor>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QTimer>

namespace vesk::ui {

TGridAdapter::TGridAdapter(TGridModel& grid, TMainController& ctl, TCategory category,
                           QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), ctl_(ctl), category_(category) {
    // Registered here and removed in the destructor, so the grid never calls a destroyed adapter;
    // the grid is held by reference and must outlive the adapter.
    grid_.AddObserver(this);
}

TGridAdapter::~TGridAdapter() {
    grid_.RemoveObserver(this);
}

int TGridAdapter::rowCount(const QModelIndex& parent) const {
    // The header row is no data row: a grid of 5 rows (header plus 4) shows 4 view rows.
    return parent.isValid() ? 0 : grid_.RowCount() - 1;
}

int TGridAdapter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant TGridAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // View row 0 is grid row 1, and columns map one to one.
    int col = index.column(), row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(grid_.Cell(col, row));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        // Columns left of FixedCols are shaded grey; the others keep the view's own background.
        if (col < grid_.FixedCols()) return QColor(0xEE, 0xEE, 0xEE);
        return {};
    default:
        return {};
    }
}

bool TGridAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Typed or pasted control characters are shown as U+FFFD, never stored unseen.
    std::string text = VisibleText(value.toString().toStdString());
    int col = index.column(), row = index.row() + 1;
    // Comparing first means that committing unchanged text, as when an editor is opened and
    // closed, neither touches the grid nor reports a change to the controller.
    if (grid_.Cell(col, row) != text) {
        grid_.SetCell(col, row, text);
        ctl_.EditChanged(category_);
    }
    // An unchanged value still counts as accepted, so the view closes the editor normally.
    return true;
}

QVariant TGridAdapter::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    // The horizontal header reads grid row 0; the vertical header gets no text at all.
    if (o == Qt::Horizontal) return QString::fromStdString(grid_.Cell(section, 0));
    return {};
}

Qt::ItemFlags TGridAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editability comes from the same controller rule that createEditor uses, so a cell whose kind
    // is None can be selected but never opens an editor.
    if (ctl_.CellEditor(category_, index.column(), index.row() + 1).kind != TCellEditorKind::None)
        f |= Qt::ItemIsEditable;
    return f;
}

void TGridAdapter::GridAboutToReset() {
    // The flag pairs each beginResetModel with exactly one endResetModel. A repeated
    // about-to-reset call is ignored, and so is a reset with no announcement before it.
    if (!resetting_) {
        resetting_ = true;
        beginResetModel();
    }
}

void TGridAdapter::GridReset() {
    if (resetting_) {
        resetting_ = false;
        endResetModel();
        // A reset drops the view's current cell; the grid still has one.
        emit currentMoved(grid_.Col(), grid_.Row());
    }
}

void TGridAdapter::ViewCurrentChanged(const QModelIndex& current) {
    // During a reset the view may report its current cell vanishing; ignoring that keeps the
    // grid's own current cell, which GridReset then sends back to the view.
    if (resetting_) return;
    // Set while the grid moves, so the grid's GridCurrentChanged echo is not emitted as
    // currentMoved back to the view that caused it.
    fromView_ = true;
    if (current.isValid())
        grid_.SetCurrent(current.column(), current.row() + 1);
    else
        grid_.SetCurrent(0, 0);
    fromView_ = false;
}

void TGridAdapter::GridCellChanged(int col, int row) {
    QModelIndex i = index(row - 1, col);
    emit dataChanged(i, i);
}

void TGridAdapter::GridCurrentChanged(int col, int row) {
    // Only moves that start in the grid itself reach the view.
    if (!fromView_) emit currentMoved(col, row);
}

TGridDelegate::TGridDelegate(TMainController& ctl, TCategory category, QObject* parent)
    : QStyledItemDelegate(parent), ctl_(ctl), category_(category) {}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
    // Row is turned back into a grid row before the controller is asked.
    TCellEditor e = ctl_.CellEditor(category_, index.column(), index.row() + 1);
    switch (e.kind) {
    case TCellEditorKind::Text:
        return new QLineEdit(parent);
    case TCellEditorKind::Number: {
        auto* ed = new QLineEdit(parent);
        // Only whole numbers from 0 up to the largest int are accepted; no sign can be typed.
        ed->setValidator(new QIntValidator(0, 2147483647, ed));
        return ed;
    }
    case TCellEditorKind::Pick: {
        auto* box = new QComboBox(parent);
        for (const auto& item : e.items)
            box->addItem(QString::fromStdString(item));
        int row = index.row() + 1, col = index.column();
        // activated fires only on a user's choice, not on the setCurrentIndex in setEditorData, so
        // filling the editor commits nothing.
        connect(box, &QComboBox::activated, this, [this, box, index, row, col](int) {
            // Commit the choice, then let the main window store the row.
            auto* model = const_cast<QAbstractItemModel*>(index.model());
            model->setData(index, box->currentText(), Qt::EditRole);
            // row and col were captured in grid coordinates, so the receiver gets the grid row,
            // not the view row.
            emit pickChanged(row, col);
        });
        return box;
    }
    default:
        return nullptr;
    }
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for text that is not in the list, which leaves the box with no
        // selection.
        box->setCurrentIndex(box->findText(text));
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(text);
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
    // A drop-down's value was already written by its activated handler.
    if (qobject_cast<QComboBox*>(editor)) return; // stored when picked
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Tells a freshly created editor apart from one already open, for which the base call also
    // returns true.
    const bool wasOpen = indexWidget(index) != nullptr;
    const bool ok = QTableView::edit(index, trigger, event);
    QWidget* editor = ok && !wasOpen ? indexWidget(index) : nullptr;
    if (!editor) {
        // A click on the selected cell returns true but creates the editor later, through another
        // call to edit. The flag carries "opened by mouse" to that call, and any other call that
        // creates no editor resets it.
        listOnOpen_ = ok && !wasOpen && trigger == SelectedClicked;
        return ok;
    }
    const bool byMouse = listOnOpen_ || trigger == DoubleClicked;
    listOnOpen_ = false;
    if (auto* box = qobject_cast<QComboBox*>(editor); box && byMouse)
        QTimer::singleShot(0, box, &QComboBox::showPopup);
    return true;
}

} // namespace vesk::ui
