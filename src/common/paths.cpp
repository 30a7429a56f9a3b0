/*
 * Locates the program and its data directory, lists and tests files and directories, splits and
 * joins "/" paths, and reads or writes whole files with POSIX calls. Reads go through one
 * descriptor that accepts only a regular file and caps the size. Atomic writes resolve symbolic
 * links first, create a uniquely named temporary beside the target with CreateTempBeside, fill it
 * in large chunks, then fsync it, rename it over the target and flush the directory. Temporary
 * names carry the writer's process id, which lets RemoveStaleTempsOf and RemoveStaleTemps delete
 * only what processes that are gone left behind.
 */
#include "common/paths.hpp"

#include "common/log.hpp"
#include "common/prompt.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

// readlink adds no terminating NUL, so the string is built from the returned length. Everything up
// to and including the last "/" is kept, so "/opt/vesk/bin/vesk" gives "/opt/vesk/bin/". Any
// failure falls back to "./".
std::string ExePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string p(buf, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

// The program's own directory counts as the data directory when it holds devices/ or init.db.
// Otherwise ../share/vesk/ relative to the program is tried. The program's directory is the last
// resort even when it holds neither.
std::string DataPath() {
    std::string exe = ExePath();
    if (DirectoryExists(exe + "devices") || FileExists(exe + "init.db")) return exe;
    std::string shared = exe + "../share/vesk/";
    if (DirectoryExists(shared)) return shared;
    return exe;
}

void ListIniFiles(const std::string& dir, TStrings& list) {
    // An empty dir lists the current directory. Names are appended as bare names, not paths, and
    // the list is not cleared first.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Names shorter than four characters cannot end in ".ini". The last four characters are
        // lowered, so "A.INI" matches too.
        if (name.size() < 4) continue;
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != ".ini") continue;
        struct stat st;
        const std::string path = JoinPath(dir, name);
        // stat follows links, so a link to a directory is skipped just like the directory itself.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // A FIFO would block the start-up, a link to a device would never end. A name that
        // cannot be looked at (a dangling link) is listed and reads as an empty file.
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            LogLine("跳过非普通文件:" + path);
            continue;
        }
        list.push_back(name);
    }
    closedir(d);
}

// Only one trailing separator, a slash or a backslash, is dropped: "a//" becomes "a/".
std::string StripTrailingSlash(const std::string& text) {
    if (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        return text.substr(0, text.size() - 1);
    return text;
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool CheckDirectory(const std::string& path) {
    // Blanks around the path are ignored for the test. On failure a warning goes through the
    // process-wide prompt before false is returned.
    if (DirectoryExists(Trim(path))) return true;
    Prompt().Message("输入路径不存在。", "警告");
    return false;
}

// Only the last path component is created. The mkdir result is not checked; success is judged by
// whether a directory stands there afterwards, so one that someone else created meanwhile also
// counts.
bool EnsureDir(const std::string& path) {
    std::string p = StripTrailingSlash(path);
    if (p.empty()) p = path; // "/" stays the root
    if (DirectoryExists(p)) return true;
    mkdir(p.c_str(), 0777);
    return DirectoryExists(p);
}

bool EnsureDirReported(const std::string& path) {
    std::string p = StripTrailingSlash(path);
    if (p.empty()) p = path;
    if (DirectoryExists(p)) return true;
    if (::mkdir(p.c_str(), 0777) == 0 && DirectoryExists(p)) return true;
    // errno is saved at once, before stat can change it. EEXIST with something other than a
    // directory under that name gets its own message instead of the system text.
    const int err = errno;
    struct stat st;
    const std::string why = err == EEXIST && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)
                                ? std::string("已有同名文件")
                                : std::string(std::strerror(err));
    LogLine("无法创建目录 " + p + ": " + why);
    return false;
}

bool DeleteDirTree(const std::string& path) {
    std::string p = StripTrailingSlash(path);
    struct stat st;
    // lstat keeps links from being followed, so a link is unlinked and what it points to stays
    // untouched.
    if (lstat(p.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return unlink(p.c_str()) == 0;
    DIR* d = opendir(p.c_str());
    if (!d) return false;
    // Names first: removing entries while the directory is being read may skip some.
    TStrings names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    bool ok = true;
    for (const auto& name : names) {
        std::string child = p + "/" + name;
        struct stat cs;
        // An entry that has vanished since the listing is skipped.
        if (lstat(child.c_str(), &cs) != 0) continue;
        if (S_ISDIR(cs.st_mode)) {
            // Subdirectories first get owner read, write and search rights, so their entries can
            // be listed and removed.
            chmod(child.c_str(), 0755);
            ok = DeleteDirTree(child);
        } else {
            ok = unlink(child.c_str()) == 0;
        }
        // The first failure stops the loop. The result is then whether p itself could be removed,
        // and that fails while entries remain.
        if (!ok) break;
    }
    return rmdir(p.c_str()) == 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    // An empty dir yields name alone. A dir that already ends in "/" gets no second one.
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string FileNameOf(const std::string& path) {
    auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// DirOf("a") is ".", DirOf("/a") is "/" and DirOf("a/b/") is "a/b". FileNameOf("a/b/") gives an
// empty name.
std::string DirOf(const std::string& path) {
    auto p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::optional<std::string> ReadFileBytes(const std::string& path, size_t maxBytes) {
    // This overload makes the same checks but reports no reason.
    return ReadFileBytes(path, nullptr, maxBytes);
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error,
                                         size_t maxBytes) {
    // Only regular files: a directory reads as empty, a FIFO blocks, /dev/zero never ends.
    // O_NONBLOCK keeps the open itself from waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // err holds the first failure. Once it is set the read loop is skipped and none is returned.
    int err = fd < 0 ? errno : 0;
    std::string bytes;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            err = errno;
        else if (S_ISDIR(st.st_mode))
            err = EISDIR;
        else if (!S_ISREG(st.st_mode))
            err = EINVAL;
        else if (static_cast<uint64_t>(st.st_size) > maxBytes)
            err = EFBIG;
        else
            bytes.reserve(static_cast<size_t>(st.st_size));
        // The fstat size only reserves memory. The loop checks maxBytes again, because a file that
        // grew after fstat could otherwise go past it.
        char buf[65536];
        while (err == 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                // A read interrupted by a signal is retried.
                if (errno == EINTR) continue;
                err = errno;
            } else if (n == 0) {
                break;
            } else if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
                err = EFBIG;
            } else {
                bytes.append(buf, static_cast<size_t>(n));
            }
        }
        ::close(fd);
    }
    if (err != 0) {
        // EINVAL is set here only for a file that is not regular, so it gets its own message
        // rather than the system text.
        if (error) *error = err == EINVAL ? std::string("不是普通文件") : std::strerror(err);
        return std::nullopt;
    }
    return bytes;
}

namespace {
// write may store fewer bytes than asked. The loop continues from where it stopped and retries on
// EINTR; any other error returns false.
bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string* error) {
    // The file is truncated and rewritten in place, with mode 0666 less the umask when it is new.
    // Unlike WriteFileAtomic, a write that fails partway leaves a partial file.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    // errno is kept right after the write, since close may change it. A close error replaces it
    // only when the write itself succeeded.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok && error) *error = std::strerror(err);
    return ok;
}

namespace {

// kTempTag sits between the target's name and the pid. kTempRandom is the count of random
// characters after the dash.
constexpr const char* kTempTag = ".tmp";
constexpr size_t kTempRandom = 6;

// The writer's process id in a temporary name ".<name>.tmp<pid>-<random>"; -1 otherwise.
long TempOwner(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return -1;
    // The last ".tmp" is used. For ".a.xml.tmp1234-abcdef" the tag starts at 6, the digits run
    // from 10 to the dash at 14, and exactly six characters follow the dash, so the result is
    // 1234.
    const size_t tag = name.rfind(kTempTag);
    if (tag == std::string::npos || tag < 2) return -1;
    const size_t from = tag + std::strlen(kTempTag);
    const size_t dash = name.find('-', from);
    if (dash == std::string::npos || name.size() - dash - 1 != kTempRandom) return -1;
    const std::string pid = name.substr(from, dash - from);
    // Allowing at most nine digits keeps stol within the range of long.
    if (pid.empty() || pid.size() > 9 || !IsDigits(pid)) return -1;
    return std::stol(pid);
}

bool WriterAlive(long pid) {
    // Signal 0 only probes. Success means the process exists, and EPERM means it exists but
    // belongs to another user, so both count as alive. The process's own pid is matched before
    // kill is tried.
    return pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
           errno == EPERM;
}

void RemoveStaleTempsOf(const std::string& dir, const std::string& prefix) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    // Entries to delete are gathered first and unlinked only after closedir, so the directory does
    // not change while it is being read.
    TStrings doomed;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // pid > 0 rejects names that are not temporaries at all, for which TempOwner gives -1.
        const long pid = TempOwner(name);
        // Only this target's own: ".a.xml.tmp..." and not ".a.xml.tmp1-abcdef.tmp...".
        if (pid > 0 && name.rfind(kTempTag) + std::strlen(kTempTag) == prefix.size() &&
            !WriterAlive(pid))
            doomed.push_back(JoinPath(dir, name));
    }
    closedir(d);
    for (const auto& p : doomed)
        ::unlink(p.c_str());
}

// lstat keeps links to directories from being followed, and depth bounds the recursion. Each
// directory is closed before its subdirectories are entered, so only one is open at a time.
void RemoveStaleTempsIn(const std::string& dir, int depth) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    TStrings doomed, subdirs;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = JoinPath(dir, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            subdirs.push_back(path);
        else if (S_ISREG(st.st_mode) && IsTempName(name) && !WriterAlive(TempOwner(name)))
            doomed.push_back(path);
    }
    closedir(d);
    for (const auto& p : doomed)
        ::unlink(p.c_str());
    if (depth > 0)
        for (const auto& sub : subdirs)
            RemoveStaleTempsIn(sub, depth - 1);
}

} // namespace

bool IsTempName(const std::string& name) {
    return TempOwner(name) > 0;
}

void RemoveStaleTemps(const std::string& dir) {
    // The search goes down at most 32 levels below dir.
    RemoveStaleTempsIn(dir, 32);
}

std::string ResolveLinks(const std::string& path) {
    std::string p = path;
    // A relative link target is taken relative to the directory of the link itself: "d/l" pointing
    // to "x" continues at "d/x". More than 40 hops counts as a loop and gives an empty string. A
    // link that cannot be read ends the walk at that link.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char buf[PATH_MAX];
        const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return p;
        const std::string to(buf, static_cast<size_t>(n));
        p = to[0] == '/' ? to : JoinPath(DirOf(p), to);
    }
    return {};
}

int CreateTempBeside(const std::string& target, std::string& tempPath) {
    const std::string dir = DirOf(target);
    const std::string prefix = "." + FileNameOf(target) + kTempTag;
    // Stale temporaries of the same target are removed before a new one is made.
    RemoveStaleTempsOf(dir, prefix);
    // sizeof alphabet - 1 leaves out the terminating NUL, so each of the six characters is one of
    // 62.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    // The counter varies the seed between calls within one process.
    std::minstd_rand rng(static_cast<unsigned>(std::random_device{}()) ^ counter++);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + std::to_string(::getpid()) + "-";
        for (size_t i = 0; i < kTempRandom; ++i)
            name.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        tempPath = JoinPath(dir, name);
        // 0666 lets the umask decide, as for any new file of the user's.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash (EEXIST) retries with new random characters. Any other open error
        // returns -1 at once, with errno from open and tempPath cleared.
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) tempPath.clear();
            return fd;
        }
    }
    tempPath.clear();
    // After 100 clashes errno is set to EEXIST for the caller.
    errno = EEXIST;
    return -1;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error,
                     bool sync) {
    // The whole buffer goes to the sink as one piece. A piece of at least the chunk size is
    // written directly.
    return WriteFileAtomicFrom(
        path, [&](const TByteSink& sink) { sink(bytes.data(), bytes.size()); }, error, sync);
}

bool WriteFileAtomicFrom(const std::string& path, const std::function<void(const TByteSink&)>& fill,
                         std::string* error, bool sync) {
    // fail stores the reason when error is given and returns false, so each refusal is a single
    // return.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Replacing a link by a file would cut the user's link; the target is written instead.
    const std::string target = ResolveLinks(path);
    // An empty result from ResolveLinks means the links loop.
    if (target.empty()) return fail(std::strerror(ELOOP));
    struct stat st;
    // A missing target is not an error; a new file is created with the umask's mode.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return fail("不是普通文件");
        // Root passes access(); the permission bits still say the user wants it kept.
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return fail("文件只读，未覆盖");
    }
    std::string temp;
    const int fd = CreateTempBeside(target, temp);
    if (fd < 0) return fail(std::strerror(errno));
    if (exists) {
        // Only root may give the file back to its owner; anyone else keeps their own.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
        ::fchmod(fd, st.st_mode & 07777);
    }
    // Pieces are gathered into large writes; after a failed write the rest is dropped.
    constexpr size_t kChunk = 1 << 18;
    std::string pending;
    bool written = true;
    auto flush = [&] {
        if (written && !pending.empty()) written = WriteAll(fd, pending);
        pending.clear();
    };
    fill([&](const char* data, size_t size) {
        if (!written) return;
        // With the 256 KiB chunk, 200 KiB pending plus a 100 KiB piece goes over the limit, so the
        // pending bytes are written first and the piece starts a new batch. A 300 KiB piece is
        // written directly after that flush, which keeps the bytes in order.
        if (pending.size() + size > kChunk) flush();
        if (size >= kChunk) {
            written = WriteAll(fd, std::string_view(data, size));
            return;
        }
        pending.append(data, size);
    });
    flush();
    // fsync is skipped when sync is false. errno is taken right after, before close can change it.
    bool ok = written && (!sync || fsync(fd) == 0);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // rename replaces the target in one step, so readers see either the old file or the complete
    // new one.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // On any failure the temporary is removed and the target is left as it was.
        unlink(temp.c_str());
        return fail(std::strerror(err));
    }
    if (sync) {
        // The rename itself survives a power cut only once the directory is flushed.
        const int dfd = ::open(DirOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}

} // namespace vesk
