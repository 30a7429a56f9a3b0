/*
 * Declares the adapter that lets a QTreeView show a core tree model. It observes the tree
 * privately and turns each change into the item model's notifications. IndexOf and NodeOf convert
 * between nodes and indexes, and selectionMoved reports the tree's selection.
 */
#pragma once
// Shows a core TTreeModel in a QTreeView.
#include "common/tree_model.hpp"

#include <QAbstractItemModel>
#include <QIcon>

namespace vesk::ui {

// The observer base is private, so only the tree calls the notification methods.
class TTreeAdapter : public QAbstractItemModel, private ITreeObserver {
    Q_OBJECT
  public:
    explicit TTreeAdapter(TTreeModel& tree, QObject* parent = nullptr);
    ~TTreeAdapter() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Invalid for null or for a node the tree gives no row.
    QModelIndex IndexOf(TTreeNode* node) const;
    TTreeNode* NodeOf(const QModelIndex& index) const;
    TTreeModel& Tree() { return tree_; }

  signals:
    // Emitted when the tree's selection moves, with the index of the newly selected node.
    void selectionMoved(const QModelIndex& index);

  private:
    void TreeAboutToInsert(TTreeNode* parent, int row) override;
    void TreeInserted(TTreeNode* parent, int row) override;
    void TreeAboutToRemove(TTreeNode* parent, int row) override;
    void TreeRemoved(TTreeNode* parent, int row) override;
    void TreeNodeChanged(TTreeNode* node) override;
    void TreeAboutToReorder() override;
    void TreeReordered() override;
    void TreeAboutToReset() override;
    void TreeReset() override;
    void TreeSelectionChanged(TTreeNode* node) override;

    TTreeModel& tree_;
    // Hold the indexes and their nodes from TreeAboutToReorder to TreeReordered; they are empty
    // otherwise.
    QModelIndexList persistentFrom_;
    QList<TTreeNode*> persistentNodes_;
};

} // namespace vesk::ui
