/*
 * Small pugixml helpers for the project file sections: reading a child's text, adding a text
 * element, and listing element children.
 */
#include "editors/section_xml.hpp"

#include "common/gbk.hpp"

namespace vesk {

std::string XmlText(const pugi::xml_node& node, const char* name) {
    return node.child(name).text().get();
}

void XmlAddText(pugi::xml_node& parent, const char* name, const std::string& text) {
    pugi::xml_node n = parent.append_child(name);
    // The file never holds what would read back differently (a NUL cuts a text).
    if (text.empty()) return;
    pugi::xml_node value = n.append_child(pugi::node_pcdata);
    // Text that IsVisibleText rejects is written through VisibleText instead, so what is saved
    // reads back the same.
    value.set_value(IsVisibleText(text) ? text.c_str() : VisibleText(text).c_str());
}

std::vector<pugi::xml_node> XmlElements(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> out;
    // Comments, text and other non-element nodes are skipped.
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element) out.push_back(n);
    return out;
}

std::vector<pugi::xml_node> XmlElements(const pugi::xml_node& parent, const char* name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : parent.children(name))
        out.push_back(n);
    return out;
}

} // namespace vesk
