/*
 * Provides pieces of project sections that are never changed once made, with per-node content
 * hashes worked out on first use. It also folds section names and child hashes into one project
 * key. Both use the same multiply-xor mixing over 64-bit words.
 */
#include "editors/section_piece.hpp"

#include <cstring>
#include <utility>

namespace vesk {

namespace {

// FNV-1a over words: walking the tree costs less than serialising it.
struct THasher {
    uint64_t h = 14695981039346656037ull;
    void Mix(uint64_t v) { h = (h ^ v) * 1099511628211ull; }
    // Reads eight bytes at a time and zero-pads the tail. The length is mixed in last, so each
    // text is delimited within the stream.
    void Text(const char* s) {
        const size_t n = std::strlen(s);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            Mix(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, s + i, n - i);
        Mix(tail);
        Mix(n);
    }
    void Node(const pugi::xml_node& node) {
        Mix(static_cast<uint64_t>(node.type()));
        Text(node.name());
        for (const pugi::xml_attribute& a : node.attributes()) {
            Text(a.name());
            Text(a.value());
        }
        Text(node.value());
        for (const pugi::xml_node& child : node.children())
            Node(child);
        // An end marker after the children, so moving a node between a parent and its next sibling
        // changes the hash.
        Mix(0xFFu);
    }
};

} // namespace

uint64_t XmlNodeHash(const pugi::xml_node& node) {
    THasher h;
    h.Node(node);
    return h.h;
}

TSectionPiece::TSectionPiece() {
    auto doc = std::make_shared<pugi::xml_document>();
    node_ = doc->append_child("piece");
    owner_ = std::move(doc);
}

TSectionPiece::TSectionPiece(std::shared_ptr<const pugi::xml_document> owner, pugi::xml_node node,
                             bool alone)
    : owner_(std::move(owner)), node_(node), alone_(alone) {}

const std::vector<uint64_t>& TSectionPiece::Hashes() const {
    // The first caller on any thread fills hashes_ while other callers wait. There is one hash per
    // node, in ForEachNode order.
    std::call_once(hashed_, [this] {
        ForEachNode([this](const pugi::xml_node& n) { hashes_.push_back(XmlNodeHash(n)); });
    });
    return hashes_;
}

void TKeyFold::Section(const char* name) {
    THasher h;
    h.Text(name);
    Mix(h.h);
}

uint64_t TKeyFold::Key() const {
    // 0 marks an unknown snapshot; provisional revisions have the top bit.
    const uint64_t key = h_ & ~(uint64_t{1} << 63);
    return key == 0 ? 1 : key;
}

} // namespace vesk
