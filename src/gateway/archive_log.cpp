/*
 * Turns a stored file into gateway log lines. Only a file whose name is vesk.prj is listed: first
 * a count line, then each entry's name and size, every line prefixed with the remote name.
 */
#include "gateway/archive_log.hpp"

#include "common/paths.hpp"
#include "project/zip_archive.hpp"

namespace vesk::gw {

std::vector<std::string> ArchiveLogLines(const std::string& remoteName, const std::string& path) {
    std::vector<std::string> lines;
    if (FileNameOf(remoteName) != "vesk.prj") return lines;
    const std::string head = "archive " + remoteName + ": ";
    std::vector<TArchiveEntry> entries;
    if (!ListArchive(path, entries)) {
        lines.push_back(head + "not a ZIP archive");
        return lines;
    }
    lines.push_back(head + std::to_string(entries.size()) + " object files");
    for (const auto& e : entries)
        lines.push_back(head + e.name + " " + std::to_string(e.size) + " bytes");
    return lines;
}

} // namespace vesk::gw
