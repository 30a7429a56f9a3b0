#pragma once
// Reading XML in whatever encoding it declares: pugixml knows the Unicode forms and
// Latin-1; everything else (GBK, GB2312, ...) is converted to UTF-8 first.
#include <string>

namespace pugi {
class xml_document;
}

namespace vesk {

// The encoding named in the XML declaration of 8-bit text ("" when none is declared).
std::string DeclaredEncoding(const std::string& bytes);

// Parses bytes into doc. On failure returns false with a reason fit to show.
bool ParseXmlBytes(const std::string& bytes, pugi::xml_document& doc, std::string& error);

} // namespace vesk
