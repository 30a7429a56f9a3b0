#pragma once
// A built part of a project file section: some of the section's elements in a document of
// their own. Never changed once made, so the snapshot writer's thread reads it while the
// editors go on, and a later snapshot reuses it when that part did not change.
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

class TSectionPiece {
  public:
    // An empty piece: the caller appends the elements to Parent().
    TSectionPiece();
    // Nodes inside owner (a whole project document): the children of node, or node alone.
    TSectionPiece(std::shared_ptr<const pugi::xml_document> owner, pugi::xml_node node,
                  bool alone = false);
    TSectionPiece(const TSectionPiece&) = delete;
    TSectionPiece& operator=(const TSectionPiece&) = delete;

    // Where a piece being built takes its elements.
    pugi::xml_node Parent() const { return node_; }
    template <class F> void ForEachNode(F&& f) const {
        if (alone_)
            f(node_);
        else
            for (const pugi::xml_node& child : node_.children())
                f(child);
    }
    bool Empty() const { return !alone_ && !node_.first_child(); }
    // The content hash of each node, worked out on first use, on whichever thread.
    const std::vector<uint64_t>& Hashes() const;

  private:
    std::shared_ptr<const pugi::xml_document> owner_;
    pugi::xml_node node_;
    bool alone_ = false;
    mutable std::once_flag hashed_;
    mutable std::vector<uint64_t> hashes_;
};

using TPiecePtr = std::shared_ptr<const TSectionPiece>;
using TPieces = std::vector<TPiecePtr>;

// The content hash of a node and everything under it.
uint64_t XmlNodeHash(const pugi::xml_node& node);

// Folds the content key of a project: a section's name, then its children's hashes.
class TKeyFold {
  public:
    void Section(const char* name);
    void Child(uint64_t hash) { Mix(hash); }
    void EndSection() { Mix(0xFFu); }
    // Never 0, top bit clear.
    uint64_t Key() const;

  private:
    void Mix(uint64_t v) { h_ = (h_ ^ v) * 1099511628211ull; }
    uint64_t h_ = 14695981039346656037ull;
};

} // namespace vesk
