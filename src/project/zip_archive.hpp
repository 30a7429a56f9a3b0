#pragma once
// The object archive: the plain files of one directory packed under their bare names.
#include "common/strings.hpp"

#include <string>

namespace vesk {

// Plain files directly in dir whose names hold no "..", in byte order of their names.
TStrings ArchivableFiles(const std::string& dir);

// Packs the files of ArchivableFiles(dir) into a new archive at archivePath (replacing
// an older one), after clearing their attributes so a later compile can remove them.
// Entries carry a fixed time, so the same files always make the same bytes. A failure
// shows "压缩文件失败" (caption "错误") and returns false; so does a directory with
// nothing to pack, which leaves no archive.
bool ZipDirectory(const std::string& archivePath, const std::string& dir);

// Names and sizes of an archive's entries; false when it does not open as a ZIP.
struct TArchiveEntry {
    std::string name;
    uint64_t size = 0;
};
bool ListArchive(const std::string& archivePath, std::vector<TArchiveEntry>& entries);

// The plain entries of an archive with their contents, in archive order. An entry larger
// than maxEntryBytes, past maxEntries or damaged comes back with `problem` said and no
// contents.
struct TArchiveFile {
    std::string name;
    std::string bytes;
    std::string problem;
};
bool ReadArchiveFiles(const std::string& archivePath, std::vector<TArchiveFile>& files,
                      uint64_t maxEntryBytes, size_t maxEntries);

} // namespace vesk
