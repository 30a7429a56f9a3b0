#include "editors/section_xml.hpp"

namespace vesk {

std::string XmlText(const pugi::xml_node& node, const char* name) {
    return node.child(name).text().get();
}

void XmlAddText(pugi::xml_node& parent, const char* name, const std::string& text) {
    pugi::xml_node n = parent.append_child(name);
    if (!text.empty()) n.append_child(pugi::node_pcdata).set_value(text.c_str());
}

std::vector<pugi::xml_node> XmlElements(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> out;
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
