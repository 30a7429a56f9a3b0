#pragma once
// Reading and writing the project file's sections: a missing child reads as empty text;
// an empty text is written as an empty element.
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vesk {

std::string XmlText(const pugi::xml_node& node, const char* name);
void XmlAddText(pugi::xml_node& parent, const char* name, const std::string& text);
// The element children of parent, all or those with one name, in file order.
std::vector<pugi::xml_node> XmlElements(const pugi::xml_node& parent);
std::vector<pugi::xml_node> XmlElements(const pugi::xml_node& parent, const char* name);

} // namespace vesk
