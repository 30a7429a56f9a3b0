/*
 * Presents a core tree as a one-column Qt item model. Each QModelIndex carries its TTreeNode
 * pointer as the internal pointer, so index, parent and data work straight on nodes, and IndexOf
 * asks the tree for a node's row. The adapter registers as the tree's observer. It turns the
 * tree's paired before and after notices into Qt's begin and end calls for inserts, removals and
 * resets. For a reorder it keeps every persistent index's node, then re-points each one at that
 * node's new row. It also forwards selection moves as a signal.
 */
#include "ui/tree_adapter.hpp"

#include <QApplication>
#include <QStyle>

namespace vesk::ui {

namespace {
// Maps the node's image number to a style icon: 1 network drive, 2 file, 3 right arrow; any other
// number gives no icon.
QIcon ImageIcon(int image) {
    QStyle* s = QApplication::style();
    switch (image) {
    case 1:
        return s->standardIcon(QStyle::SP_DriveNetIcon);
    case 2:
        return s->standardIcon(QStyle::SP_FileIcon);
    case 3:
        return s->standardIcon(QStyle::SP_ArrowRight);
    default:
        return {};
    }
}
} // namespace

TTreeAdapter::TTreeAdapter(TTreeModel& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
    // From here on, every tree change reaches this adapter; the destructor unregisters it.
    tree_.AddObserver(this);
}

TTreeAdapter::~TTreeAdapter() {
    tree_.RemoveObserver(this);
}

QModelIndex TTreeAdapter::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists, and negative rows are invalid.
    if (column != 0 || row < 0) return {};
    TTreeNode* p = NodeOf(parent);
    // An invalid parent means the top level, whose rows are the tree's roots.
    if (!p) {
        if (row >= static_cast<int>(tree_.Count())) return {};
        return createIndex(row, 0, tree_.Root(static_cast<size_t>(row)));
    }
    if (row >= static_cast<int>(p->Count())) return {};
    return createIndex(row, 0, p->Child(static_cast<size_t>(row)));
}

QModelIndex TTreeAdapter::parent(const QModelIndex& child) const {
    TTreeNode* n = NodeOf(child);
    // A root has no parent node, so its parent is the invalid index that stands for the top level.
    if (!n || !n->Parent()) return {};
    return IndexOf(n->Parent());
}

int TTreeAdapter::rowCount(const QModelIndex& parent) const {
    // Following the Qt convention, only column 0 has children.
    if (parent.column() > 0) return 0;
    TTreeNode* p = NodeOf(parent);
    return p ? static_cast<int>(p->Count()) : static_cast<int>(tree_.Count());
}

int TTreeAdapter::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TTreeAdapter::data(const QModelIndex& index, int role) const {
    TTreeNode* n = NodeOf(index);
    if (!n) return {};
    // The tooltip shows the same caption as the text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(n->Caption());
    if (role == Qt::DecorationRole) return ImageIcon(n->ImageIndex());
    return {};
}

QModelIndex TTreeAdapter::IndexOf(TTreeNode* node) const {
    if (!node) return {};
    // A node the tree cannot place gets a row of -1 and so an invalid index.
    int row = tree_.RowOf(node);
    if (row < 0) return {};
    return createIndex(row, 0, node);
}

TTreeNode* TTreeAdapter::NodeOf(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    // The pointer was stored by createIndex in index or IndexOf.
    return static_cast<TTreeNode*>(index.internalPointer());
}

// Each notice covers exactly one row and must be followed by its matching after-notice, which ends
// the insert.
void TTreeAdapter::TreeAboutToInsert(TTreeNode* parent, int row) {
    beginInsertRows(IndexOf(parent), row, row);
}
void TTreeAdapter::TreeInserted(TTreeNode*, int) {
    endInsertRows();
}
void TTreeAdapter::TreeAboutToRemove(TTreeNode* parent, int row) {
    beginRemoveRows(IndexOf(parent), row, row);
}
void TTreeAdapter::TreeRemoved(TTreeNode*, int) {
    endRemoveRows();
}

void TTreeAdapter::TreeNodeChanged(TTreeNode* node) {
    QModelIndex i = IndexOf(node);
    if (i.isValid()) emit dataChanged(i, i);
}

void TTreeAdapter::TreeAboutToReorder() {
    emit layoutAboutToBeChanged();
    // Records every persistent index together with its node before the rows move.
    persistentFrom_ = persistentIndexList();
    persistentNodes_.clear();
    for (const auto& i : persistentFrom_)
        persistentNodes_.push_back(NodeOf(i));
}

void TTreeAdapter::TreeReordered() {
    QModelIndexList to;
    // Each node's index is looked up afresh after the reorder; a node the tree no longer places
    // maps to an invalid index.
    for (TTreeNode* n : persistentNodes_)
        to.push_back(IndexOf(n));
    changePersistentIndexList(persistentFrom_, to);
    persistentFrom_.clear();
    persistentNodes_.clear();
    emit layoutChanged();
}

void TTreeAdapter::TreeAboutToReset() {
    beginResetModel();
}
void TTreeAdapter::TreeReset() {
    endResetModel();
}

// Passes the tree's selection on as an index; a node that cannot be placed sends an invalid one.
void TTreeAdapter::TreeSelectionChanged(TTreeNode* node) {
    emit selectionMoved(IndexOf(node));
}

} // namespace vesk::ui
