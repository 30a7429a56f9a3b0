/*
 * Keeps an ordered tree whose nodes own their children through unique_ptr, with the model holding
 * the top level, and reports every change to registered observers. Insertions and removals are
 * announced before and after with the parent and row, so an attached view can keep its own indices
 * in step. Sibling order follows CompareNodes, which ranks nodes of the same kind by their order
 * key; Add keeps that order as it inserts, and Sort restores it over the whole tree. The model
 * also tracks one selected node and clears it when a removal takes that node out of the tree.
 */
#include "common/tree_model.hpp"

#include <algorithm>

namespace vesk {

int TTreeNode::IndexInParent() const {
    // Roots answer through the model; a node only knows its siblings via its parent.
    if (!parent_) return -1;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return -1;
}

int CompareNodes(const TTreeNode& a, const TTreeNode& b) {
    const TNodeData* da = a.Data();
    const TNodeData* db = b.Data();
    // Nodes without data, of different kinds or without a key compare equal, so their relative
    // order is left to insertion.
    if (!da || !db || da->Kind() != db->Kind()) return 0;
    auto ka = da->OrderKey();
    auto kb = db->OrderKey();
    if (!ka || !kb) return 0;
    return *ka > *kb ? 1 : (*ka < *kb ? -1 : 0);
}

std::vector<std::unique_ptr<TTreeNode>>& TTreeModel::ListOf(TTreeNode* parent) {
    // A null parent stands for the top level.
    return parent ? parent->children_ : roots_;
}

void TTreeModel::Notify(const std::function<void(ITreeObserver*)>& f) {
    for (auto* o : observers_)
        f(o);
}

std::vector<TTreeNode*> TTreeModel::AllNodes() const {
    // The walk is pre-order: each node comes before its children.
    std::vector<TTreeNode*> out;
    std::function<void(const std::vector<std::unique_ptr<TTreeNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<TTreeNode>>& list) {
            for (const auto& n : list) {
                out.push_back(n.get());
                walk(n->children_);
            }
        };
    walk(roots_);
    return out;
}

bool TTreeModel::ContainsIn(const std::vector<std::unique_ptr<TTreeNode>>& list,
                            const TTreeNode* node) const {
    for (const auto& n : list)
        if (n.get() == node || ContainsIn(n->children_, node)) return true;
    return false;
}

bool TTreeModel::Contains(const TTreeNode* node) const {
    return node && ContainsIn(roots_, node);
}

int TTreeModel::RowOf(const TTreeNode* node) const {
    if (!node) return -1;
    // Top-level nodes have no parent, so their row is searched among the roots. The result is -1
    // for null or for a node that is not found.
    if (node->parent_) return node->IndexInParent();
    for (size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].get() == node) return static_cast<int>(i);
    return -1;
}

TTreeNode* TTreeModel::Add(TTreeNode* parent, const std::string& caption,
                           std::unique_ptr<TNodeData> data, int image) {
    auto node = std::make_unique<TTreeNode>();
    node->caption_ = caption;
    node->image_ = image;
    node->data_ = std::move(data);
    node->parent_ = parent;
    auto& list = ListOf(parent);
    size_t row = list.size();
    // After the last sibling that is not greater than the new node.
    while (row > 0 && CompareNodes(*list[row - 1], *node) > 0)
        --row;
    TTreeNode* raw = node.get();
    Notify([&](ITreeObserver* o) { o->TreeAboutToInsert(parent, static_cast<int>(row)); });
    list.insert(list.begin() + static_cast<long>(row), std::move(node));
    Notify([&](ITreeObserver* o) { o->TreeInserted(parent, static_cast<int>(row)); });
    return raw;
}

TTreeNode* TTreeModel::Append(TTreeNode* parent, const std::string& caption,
                              std::unique_ptr<TNodeData> data, int image) {
    auto node = std::make_unique<TTreeNode>();
    node->caption_ = caption;
    node->image_ = image;
    node->data_ = std::move(data);
    node->parent_ = parent;
    auto& list = ListOf(parent);
    // Append ignores the order and always takes the last row.
    int row = static_cast<int>(list.size());
    TTreeNode* raw = node.get();
    Notify([&](ITreeObserver* o) { o->TreeAboutToInsert(parent, row); });
    list.push_back(std::move(node));
    Notify([&](ITreeObserver* o) { o->TreeInserted(parent, row); });
    return raw;
}

void TTreeModel::Remove(TTreeNode* node) {
    if (!node) return;
    auto& list = ListOf(node->parent_);
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == node; });
    // A node that is not found under its recorded parent is left alone.
    if (it == list.end()) return;
    // A selection anywhere inside the removed subtree is cleared and announced first, so observers
    // are never left holding a selected node that is about to be destroyed.
    bool selectionGone = selected_ && (selected_ == node || ContainsIn(node->children_, selected_));
    int row = static_cast<int>(it - list.begin());
    TTreeNode* parent = node->parent_;
    if (selectionGone) {
        selected_ = nullptr;
        Notify([&](ITreeObserver* o) { o->TreeSelectionChanged(nullptr); });
    }
    Notify([&](ITreeObserver* o) { o->TreeAboutToRemove(parent, row); });
    std::unique_ptr<TTreeNode> doomed = std::move(*it);
    list.erase(it);
    Notify([&](ITreeObserver* o) { o->TreeRemoved(parent, row); });
    // The subtree is destroyed only after TreeRemoved, so observers can still read it during that
    // call.
    doomed.reset();
}

void TTreeModel::Clear() {
    Notify([](ITreeObserver* o) { o->TreeAboutToReset(); });
    // selected_ is dropped here without a TreeSelectionChanged notification.
    selected_ = nullptr;
    roots_.clear();
    Notify([](ITreeObserver* o) { o->TreeReset(); });
}

void TTreeModel::SetCaption(TTreeNode* node, const std::string& caption) {
    // An unchanged caption sends no notification, whereas SetData always notifies.
    if (!node || node->caption_ == caption) return;
    node->caption_ = caption;
    Notify([&](ITreeObserver* o) { o->TreeNodeChanged(node); });
}

void TTreeModel::SetImage(TTreeNode* node, int image) {
    if (!node || node->image_ == image) return;
    node->image_ = image;
    Notify([&](ITreeObserver* o) { o->TreeNodeChanged(node); });
}

void TTreeModel::SetData(TTreeNode* node, std::unique_ptr<TNodeData> data) {
    if (!node) return;
    node->data_ = std::move(data);
    Notify([&](ITreeObserver* o) { o->TreeNodeChanged(node); });
}

bool TTreeModel::SortLevel(std::vector<std::unique_ptr<TTreeNode>>& list) {
    bool moved = false;
    // Insertion sort: stable, and well defined even where nodes without data compare
    // equal to everything.
    for (size_t i = 1; i < list.size(); ++i) {
        size_t j = i;
        // list[i] stays in place while the insertion point is searched. The scan stops at the
        // first sibling that is not greater, which keeps equal nodes in their order.
        while (j > 0 && CompareNodes(*list[j - 1], *list[i]) > 0)
            --j;
        if (j != i) {
            auto node = std::move(list[i]);
            list.erase(list.begin() + static_cast<long>(i));
            list.insert(list.begin() + static_cast<long>(j), std::move(node));
            moved = true;
        }
    }
    for (auto& n : list)
        moved = SortLevel(n->children_) || moved;
    return moved;
}

void TTreeModel::Sort() {
    // Sorting large levels node by node is quadratic only when far out of order;
    // loading appends in file order, which is usually already tree order.
    bool needed = false;
    std::function<bool(const std::vector<std::unique_ptr<TTreeNode>>&)> check =
        [&](const std::vector<std::unique_ptr<TTreeNode>>& list) {
            for (size_t i = 1; i < list.size(); ++i)
                if (CompareNodes(*list[i - 1], *list[i]) > 0) return true;
            for (const auto& n : list)
                if (check(n->children_)) return true;
            return false;
        };
    // The tree is first searched for a pair out of order, so an already ordered tree sends no
    // reorder notifications.
    needed = check(roots_);
    if (!needed) return;
    Notify([](ITreeObserver* o) { o->TreeAboutToReorder(); });
    SortLevel(roots_);
    Notify([](ITreeObserver* o) { o->TreeReordered(); });
}

void TTreeModel::Select(TTreeNode* node) {
    // A node that is not in this model counts as no selection. Observers and onSelectionChanged
    // are told even when the selection is unchanged.
    if (node && !Contains(node)) node = nullptr;
    selected_ = node;
    Notify([&](ITreeObserver* o) { o->TreeSelectionChanged(node); });
    if (onSelectionChanged) onSelectionChanged(node);
}

void TTreeModel::AddObserver(ITreeObserver* o) {
    // The same observer may be added twice and is then notified twice; RemoveObserver drops every
    // copy.
    observers_.push_back(o);
}

void TTreeModel::RemoveObserver(ITreeObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void SetTreeImages(TTreeModel& tree, const TTreeNode* current, int rootImage, int currentImage,
                   int otherImage) {
    for (TTreeNode* n : tree.AllNodes()) {
        // Top-level nodes always get rootImage, even when one of them is current.
        int img = !n->Parent() ? rootImage : (n == current ? currentImage : otherImage);
        tree.SetImage(n, img);
    }
}

TTreeNode* FindRootByText(const std::string& text, const TTreeModel& tree) {
    // Only top-level captions are compared, and they must match exactly; the first match wins.
    for (size_t i = 0; i < tree.Count(); ++i)
        if (tree.Root(i)->Caption() == text) return tree.Root(i);
    return nullptr;
}

} // namespace vesk
