#pragma once
// The tree an editor drives: nodes with caption, image, owned data and children, kept
// in tree order. The Qt window shows it through an item-model adapter; tests read it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Kinds of node data; nodes compare only with data of the same kind.
enum class TNodeKind { Host, Device, Scene, Timer, Panel, Other };

class TNodeData {
  public:
    virtual ~TNodeData() = default;
    virtual TNodeKind Kind() const = 0;
    // Key of the tree order (an address as a number, an ID); none: compares equal.
    virtual std::optional<int64_t> OrderKey() const = 0;
};

class TTreeNode {
  public:
    const std::string& Caption() const { return caption_; }
    int ImageIndex() const { return image_; }
    TNodeData* Data() const { return data_.get(); }
    template <class T> T* DataAs() const { return dynamic_cast<T*>(data_.get()); }
    TTreeNode* Parent() const { return parent_; }
    int Level() const { return parent_ ? parent_->Level() + 1 : 0; }
    size_t Count() const { return children_.size(); }
    TTreeNode* Child(size_t i) const { return children_[i].get(); }
    int IndexInParent() const;
    bool HasChildren() const { return !children_.empty(); }

  private:
    friend class TTreeModel;
    std::string caption_;
    int image_ = -1;
    std::unique_ptr<TNodeData> data_;
    TTreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children_;
};

class ITreeObserver {
  public:
    virtual ~ITreeObserver() = default;
    virtual void TreeAboutToInsert(TTreeNode* parent, int row) = 0;
    virtual void TreeInserted(TTreeNode* parent, int row) = 0;
    virtual void TreeAboutToRemove(TTreeNode* parent, int row) = 0;
    virtual void TreeRemoved(TTreeNode* parent, int row) = 0;
    virtual void TreeNodeChanged(TTreeNode* node) = 0;
    // Rows may have moved (sorting); persistent positions must be remapped.
    virtual void TreeAboutToReorder() = 0;
    virtual void TreeReordered() = 0;
    virtual void TreeAboutToReset() = 0;
    virtual void TreeReset() = 0;
    virtual void TreeSelectionChanged(TTreeNode* node) = 0;
};

// -1, 0, 1: the tree order of two sibling nodes.
int CompareNodes(const TTreeNode& a, const TTreeNode& b);

class TTreeModel {
  public:
    TTreeModel() = default;
    TTreeModel(const TTreeModel&) = delete;
    TTreeModel& operator=(const TTreeModel&) = delete;

    size_t Count() const { return roots_.size(); }
    TTreeNode* Root(size_t i) const { return roots_[i].get(); }
    // Every node in tree order (parents before their children).
    std::vector<TTreeNode*> AllNodes() const;
    bool Contains(const TTreeNode* node) const;
    // Row of a node among its siblings (roots included); -1 when not in the tree.
    int RowOf(const TTreeNode* node) const;

    // Inserts at the node's place in tree order (after nodes that compare equal).
    TTreeNode* Add(TTreeNode* parent, const std::string& caption, std::unique_ptr<TNodeData> data,
                   int image = -1);
    // Appends without sorting (loading keeps file order until Sort).
    TTreeNode* Append(TTreeNode* parent, const std::string& caption,
                      std::unique_ptr<TNodeData> data, int image = -1);
    void Remove(TTreeNode* node);
    void Clear();

    void SetCaption(TTreeNode* node, const std::string& caption);
    void SetImage(TTreeNode* node, int image);
    void SetData(TTreeNode* node, std::unique_ptr<TNodeData> data);
    // Sorts every level in tree order (stable).
    void Sort();

    TTreeNode* Selected() const { return selected_; }
    void Select(TTreeNode* node);

    void AddObserver(ITreeObserver* o);
    void RemoveObserver(ITreeObserver* o);

    // Called by Select with the newly selected node (the owning editor's ShowNode).
    std::function<void(TTreeNode*)> onSelectionChanged;

  private:
    std::vector<std::unique_ptr<TTreeNode>>& ListOf(TTreeNode* parent);
    void Notify(const std::function<void(ITreeObserver*)>& f);
    bool SortLevel(std::vector<std::unique_ptr<TTreeNode>>& list);
    bool ContainsIn(const std::vector<std::unique_ptr<TTreeNode>>& list,
                    const TTreeNode* node) const;

    std::vector<std::unique_ptr<TTreeNode>> roots_;
    TTreeNode* selected_ = nullptr;
    std::vector<ITreeObserver*> observers_;
};

// Loading reuses nodes in order so a view keeps its shape: makes parent (none: the
// top level) hold exactly count nodes, removing from the end or appending nodes with a
// fresh T and the image.
template <class T> void FitChildren(TTreeModel& tree, TTreeNode* parent, size_t count, int image) {
    auto size = [&] { return parent ? parent->Count() : tree.Count(); };
    while (size() > count)
        tree.Remove(parent ? parent->Child(size() - 1) : tree.Root(size() - 1));
    while (size() < count)
        tree.Append(parent, "", std::make_unique<T>(), image);
}

// The node's data as T; data of another kind (or none) is replaced by a fresh T.
template <class T> T& DataOrNew(TTreeModel& tree, TTreeNode* node) {
    if (!node->DataAs<T>()) tree.SetData(node, std::make_unique<T>());
    return *node->DataAs<T>();
}

// Root nodes get rootImage, the current node currentImage, other nodes otherImage.
void SetTreeImages(TTreeModel& tree, const TTreeNode* current, int rootImage, int currentImage,
                   int otherImage);

// First top-level node whose caption equals text.
TTreeNode* FindRootByText(const std::string& text, const TTreeModel& tree);

} // namespace vesk
