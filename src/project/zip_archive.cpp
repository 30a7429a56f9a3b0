/*
 * Packs a directory's regular files into a zip and reads archives back through libzip.
 * ArchivableFiles lists the plain files, sorted by name. ZipDirectory sets their mode and hands
 * the list to Pack, which gives every entry the same timestamp and Unix attributes, so the
 * entries' metadata does not depend on when the files were made. ListArchive reports each entry's
 * name and size. ReadArchiveFiles also reads the contents, marking each entry it could not read
 * with a problem string.
 */
#include "project/zip_archive.hpp"

#include "common/paths.hpp"
#include "common/prompt.hpp"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

namespace vesk {

namespace {

// 1980-01-01 00:00 local time, the first moment an entry's DOS time can hold; libzip
// stores the local time of what it is given.
time_t FixedEntryTime() {
    // tm_year counts from 1900, so 80 is 1980; tm_isdst = -1 lets mktime decide daylight saving.
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The top 16 bits of the external attributes carry the Unix mode: a regular file, rw-r--r--.
constexpr zip_uint32_t kPlainFileAttributes = (S_IFREG | 0644u) << 16;

bool Pack(const std::string& archivePath, const std::string& dir, const TStrings& names) {
    int err = 0;
    // ZIP_TRUNCATE replaces an existing archive instead of adding to it.
    zip_t* za = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    const time_t when = FixedEntryTime();
    for (const auto& name : names) {
        std::string path = JoinPath(dir, name);
        zip_source_t* src = zip_source_file(za, path.c_str(), 0, -1);
        if (!src) {
            // libzip writes only on close, so discarding leaves no output from this call.
            zip_discard(za);
            return false;
        }
        // ZIP_FL_OVERWRITE replaces a same-named entry; ZIP_FL_ENC_UTF_8 marks the name as UTF-8.
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // A source that failed to be added still belongs to the caller; once it is added, the
            // archive owns it.
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        const auto i = static_cast<zip_uint64_t>(idx);
        if (zip_file_set_mtime(za, i, when, 0) != 0 ||
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kPlainFileAttributes) != 0) {
            zip_discard(za);
            return false;
        }
    }
    // libzip writes a temporary file beside the archive and renames it on success.
    if (zip_close(za) != 0) {
        zip_discard(za);
        return false;
    }
    return true;
}

} // namespace

TStrings ArchivableFiles(const std::string& dir) {
    TStrings names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Any name containing ".." is skipped: ".." itself, and also a name such as "a..b".
        if (name.find("..") != std::string::npos || name == ".") continue;
        struct stat st;
        // Symbolic links are not plain files: packing one would pull in whatever it names.
        if (lstat(JoinPath(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(d);
    // Sorted so that the entries' order does not depend on readdir's order.
    std::sort(names.begin(), names.end());
    return names;
}

bool ZipDirectory(const std::string& archivePath, const std::string& dir) {
    TStrings names = ArchivableFiles(dir);
    for (const auto& name : names)
        chmod(JoinPath(dir, name).c_str(), 0644);
    // A directory with no plain files counts as a failure and shows the prompt.
    if (names.empty() || !Pack(archivePath, dir, names)) {
        Prompt().Information("压缩文件失败", "错误");
        return false;
    }
    return true;
}

bool ListArchive(const std::string& archivePath, std::vector<TArchiveEntry>& entries) {
    entries.clear();
    int err = 0;
    zip_t* za = zip_open(archivePath.c_str(), ZIP_RDONLY, &err);
    if (!za) return false;
    // An error gives -1, so the loop does not run.
    zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // Entries that cannot be stat'ed are skipped; a missing name becomes "".
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        entries.push_back({st.name ? st.name : "", st.size});
    }
    zip_close(za);
    return true;
}

bool ReadArchiveFiles(const std::string& archivePath, std::vector<TArchiveFile>& files,
                      uint64_t maxEntryBytes, size_t maxEntries) {
    files.clear();
    int err = 0;
    zip_t* za = zip_open(archivePath.c_str(), ZIP_RDONLY, &err);
    if (!za) return false;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const auto idx = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(za, idx, 0, &st) != 0 || !st.name) continue;
        TArchiveFile f;
        f.name = st.name;
        // Names ending in '/' are directory entries and are skipped.
        if (!f.name.empty() && f.name.back() == '/') continue;
        // The limit counts every entry recorded, including those with problems. The first entry
        // over it is recorded as "too many entries" and reading stops, so files holds at most
        // maxEntries + 1.
        if (files.size() >= maxEntries) {
            f.problem = "too many entries";
            files.push_back(std::move(f));
            break;
        }
        // An unknown size is treated as too large; such an entry keeps no bytes.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > maxEntryBytes) {
            f.problem = "too large";
            files.push_back(std::move(f));
            continue;
        }
        zip_file_t* zf = zip_fopen_index(za, idx, 0);
        if (zf) {
            f.bytes.resize(static_cast<size_t>(st.size));
            const zip_int64_t got = zip_fread(zf, f.bytes.data(), st.size);
            zip_fclose(zf);
            // zf is already closed; nulling it sends a short read down the "damaged" path.
            if (got != static_cast<zip_int64_t>(st.size)) zf = nullptr;
        }
        if (!zf) {
            f.bytes.clear();
            f.problem = "damaged";
        }
        files.push_back(std::move(f));
    }
    zip_close(za);
    // True even when some entries have problems; callers check each entry's problem.
    return true;
}

} // namespace vesk
