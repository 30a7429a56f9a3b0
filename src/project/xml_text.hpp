#pragma once
// Reading XML in whatever encoding it declares: pugixml knows the Unicode forms and
// Latin-1; everything else (GBK, GB2312, ...) is converted to UTF-8 first.
#include "common/strings.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace vesk {

// The encoding named in the XML declaration of 8-bit text ("" when none is declared).
std::string DeclaredEncoding(const std::string& bytes);

// Parses bytes into doc. On failure returns false with a reason fit to show, in Chinese
// with the line where the text goes wrong ("第12行，…"); callers add the file's name.
// What was replaced on the way (control characters) is logged, or added to notes when
// given, for a caller that tells it later.
bool ParseXmlBytes(const std::string& bytes, pugi::xml_document& doc, std::string& error,
                   TStrings* notes = nullptr);
// The same for a file's bytes that are not needed afterwards (they may be handed to the
// parser); again reads them once more to tell what is wrong with them.
bool ParseXmlFileBytes(std::string&& bytes, pugi::xml_document& doc, std::string& error,
                       const std::function<std::optional<std::string>()>& again,
                       TStrings* notes = nullptr);

// What a project file holds twice: a gateway within one section, an item number under
// one gateway ("scene: 网关 1.2.3.4 编号 5 重复"). host: only that gateway's; empty: all.
TStrings DuplicateLines(const pugi::xml_node& root, const std::string& host = {});
// How many elements and attributes a tree holds at each path ("/a/b", "/a/b@c").
using TPathCounts = std::map<std::string, int>;
TPathCounts CountPaths(const pugi::xml_node& node);
// What the editors did not keep of a file: element and attribute paths of the original
// that occur fewer times in saved, the same project written back ("未知内容 vesk/x 将被
// 丢弃"); only the outermost of nested ones.
TStrings DroppedLines(const TPathCounts& original, const TPathCounts& saved);

} // namespace vesk
