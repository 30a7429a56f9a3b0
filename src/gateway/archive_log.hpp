#pragma once
// What the virtual gateway says about a stored object archive ("vesk.prj"): each object
// file it holds with its size, as a real gateway would unpack them.
#include <string>
#include <vector>

namespace vesk::gw {

// Log lines for a file stored under remoteName at path: none unless it is the object
// archive; one line per entry, or one line saying it is not a ZIP archive.
std::vector<std::string> ArchiveLogLines(const std::string& remoteName, const std::string& path);

} // namespace vesk::gw
