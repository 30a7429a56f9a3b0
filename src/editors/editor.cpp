#include "editors/editor.hpp"

#include <pugixml.hpp>

namespace vesk {

std::optional<int64_t> THostData::OrderKey() const {
    uint32_t v;
    if (!TStringLib::IpToInt(ip, v)) return std::nullopt;
    return static_cast<int64_t>(v);
}

TEditor::TEditor(TWorkspace& ws, TTreeModel& tree, TGridModel& grid)
    : ws_(ws), tree_(tree), grid_(grid) {}

TTreeNode* TEditor::FindHostNode(const std::string& ip) const {
    for (size_t i = 0; i < tree_.Count(); ++i) {
        auto* h = tree_.Root(i)->DataAs<THostData>();
        if (h && h->ip == ip) return tree_.Root(i);
    }
    return nullptr;
}

bool TEditor::ValidateSection(const pugi::xml_node&, std::string&) const {
    return true;
}

void TEditor::CompileHost(const std::string&, const pugi::xml_node&, TCompileContext&) {}

} // namespace vesk
