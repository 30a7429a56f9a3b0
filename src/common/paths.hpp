#pragma once
// Paths, directories and whole-file I/O. Paths use "/".
#include "common/strings.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vesk {

// Directory of the running program, ending in "/".
std::string ExePath();
// Where the catalogue (devices/, types/) and init.db are: beside the program, or
// <prefix>/share/vesk/ for an installed build. Ends in "/".
std::string DataPath();

// Appends the names of the "*.ini" files in dir (case-insensitive match).
void ListIniFiles(const std::string& dir, TStrings& list);
std::string StripTrailingSlash(const std::string& text);
// True if the trimmed path is a directory; otherwise warns "输入路径不存在。".
bool CheckDirectory(const std::string& path);
// Creates one missing directory level.
bool EnsureDir(const std::string& path);
// EnsureDir that logs "无法创建目录 " + path and the reason when it fails.
bool EnsureDirReported(const std::string& path);
// Removes a directory with its contents; a symbolic link is removed, never followed.
bool DeleteDirTree(const std::string& path);

bool DirectoryExists(const std::string& path);
// The size of a regular file; none when there is none.
std::optional<uint64_t> FileSize(const std::string& path);
bool FileExists(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
std::string FileNameOf(const std::string& path);
std::string DirOf(const std::string& path);

// The contents of a regular file (a link to one counts) of at most maxBytes; none for
// anything else (missing, unreadable, a directory, FIFO or device, too large). On
// failure error, when given, holds the reason.
constexpr size_t kMaxReadBytes = size_t{1} << 30;
std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes = kMaxReadBytes);
std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error,
                                         size_t maxBytes = kMaxReadBytes);
// Writes through a temporary file in the same directory, flushed and renamed, so the
// previous file survives any failure. A symbolic link is written through to its target
// (the link stays); an existing file keeps its permissions and owner, a new one gets
// the umask's. A read-only file (no write permission bit, or not writable by us) is
// refused. On failure returns false and sets error.
// sync = false skips the flush to disk (scratch files that may be lost in a crash).
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error,
                     bool sync = true);
// The same, with the bytes handed over piece by piece as fill produces them, so a large
// file never sits whole in memory. fill calls its sink with each piece.
using TByteSink = std::function<void(const char* data, size_t size)>;
bool WriteFileAtomicFrom(const std::string& path, const std::function<void(const TByteSink&)>& fill,
                         std::string* error, bool sync = true);

// The file a path finally names after following symbolic links (the path itself when it
// is not a link or does not exist). Empty when the links loop.
std::string ResolveLinks(const std::string& path);
// Creates a new temporary file beside target (".<name>.tmp<pid>-<random>", mode 0666
// less the umask), first removing such files that crashed writers of target left.
// Returns the descriptor (-1 with errno set on failure) and sets tempPath.
int CreateTempBeside(const std::string& target, std::string& tempPath);
// True for a name CreateTempBeside makes for some target in its directory.
bool IsTempName(const std::string& name);
// Removes the temporary files under dir (recursively) whose writer has died.
void RemoveStaleTemps(const std::string& dir);
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string* error);

} // namespace vesk
