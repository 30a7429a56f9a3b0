/*
 * Holds what the category editors share: a gateway's numeric order key, a generation counter that
 * tells a snapshot which sections changed, the default one-piece section, the reload that keeps
 * the selection across a section load, and the check that item ids parse before anything is
 * loaded. TCompileContext's folder setup is here too; it reports a folder failure once and then
 * refuses without trying again.
 */
#include "editors/editor.hpp"

#include "common/paths.hpp"

#include <atomic>
#include <memory>
#include <pugixml.hpp>

namespace vesk {

std::optional<int64_t> THostData::OrderKey() const {
    uint32_t v;
    if (!TStringLib::IpToInt(ip, v)) return std::nullopt;
    return static_cast<int64_t>(v);
}

TEditor::TEditor(TWorkspace& ws, TTreeModel& tree, TGridModel& grid)
    : ws_(ws), tree_(tree), grid_(grid) {
    // A new editor starts with its whole section marked changed and a generation no other editor
    // has.
    Touch();
}

void TEditor::NextGeneration() {
    static std::atomic<uint64_t> next{0};
    // One counter for all editors, incremented atomically, so each call gets a value never handed
    // out before.
    generation_ = ++next;
}

TPieces TEditor::SectionPieces() {
    auto piece = std::make_shared<TSectionPiece>();
    pugi::xml_node section = piece->Parent();
    SaveSection(section);
    return {std::move(piece)};
}

TPieces TEditor::AdoptSection(const std::shared_ptr<const pugi::xml_document>& owner,
                              const pugi::xml_node& section) {
    return {std::make_shared<TSectionPiece>(owner, section)};
}

void TEditor::ReloadKeepingSelection(const std::function<void()>& fill, bool hostWhenItemGone) {
    // Kept by address and number: fill may reuse, replace or drop every node.
    std::optional<std::string> ip;
    std::optional<int64_t> key;
    if (TTreeNode* sel = tree_.Selected()) {
        // The gateway is the selected node itself at top level, or its parent; an item also
        // remembers its OrderKey.
        TTreeNode* host = sel->Parent() ? sel->Parent() : sel;
        auto* h = host->DataAs<THostData>();
        ip = h ? h->ip : std::string();
        if (sel->Parent() && sel->Data()) key = sel->Data()->OrderKey();
    }
    fill();
    tree_.Sort();

    TTreeNode* sel = ip ? FindHostNode(*ip) : nullptr;
    if (sel && key) {
        TTreeNode* item = nullptr;
        // The first child whose OrderKey equals the remembered key is taken.
        for (size_t i = 0; i < sel->Count() && !item; ++i)
            if (const TNodeData* d = sel->Child(i)->Data(); d && d->OrderKey() == key)
                item = sel->Child(i);
        if (item || !hostWhenItemGone) sel = item;
    }
    // Select is called only when the selection differs, but ShowNode runs every time, so the
    // reloaded records are shown even when the same node stays selected.
    if (tree_.Selected() != sel) tree_.Select(sel);
    ShowNode(sel);
}

TTreeNode* TEditor::FindHostNode(const std::string& ip) const {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        auto* h = tree_.Root(i)->DataAs<THostData>();
        if (h && h->ip == ip) return tree_.Root(i);
    }
    return nullptr;
}

bool TEditor::ValidateSection(const pugi::xml_node& section, std::string& error) const {
    // Every item of a gateway's list carries its number in "id".
    for (pugi::xml_node host = section.first_child(); host; host = host.next_sibling()) {
        if (host.type() != pugi::node_element) continue;
        for (pugi::xml_node item = host.child("list").first_child(); item;
             item = item.next_sibling()) {
            if (item.type() != pugi::node_element) continue;
            std::string text = item.child("id").text().get();
            int32_t id;
            if (!ParseIdNumber(text, id)) {
                error = NotIntegerText(text);
                return false;
            }
        }
    }
    return true;
}

// Editors that compile nothing keep this empty default.
void TEditor::CompileHost(const std::string&, const pugi::xml_node&, TCompileContext&) {}

bool TCompileContext::EnsureHostDir() {
    // After one failure every later call returns false at once, without trying or logging again.
    if (hostDirFailed_) return false;
    if (EnsureDirReported(JoinPath(projectDir, "objs")) && EnsureDirReported(hostDir)) return true;
    // The failure is remembered and counted as a failed line of this compile.
    hostDirFailed_ = true;
    failedLine = true;
    return false;
}

} // namespace vesk
