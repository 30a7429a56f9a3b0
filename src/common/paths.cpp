#include "common/paths.hpp"

#include "common/prompt.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

std::string ExePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string p(buf, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

std::string DataPath() {
    std::string exe = ExePath();
    if (DirectoryExists(exe + "devices") || FileExists(exe + "init.db")) return exe;
    std::string shared = exe + "../share/vesk/";
    if (DirectoryExists(shared)) return shared;
    return exe;
}

void ListIniFiles(const std::string& dir, TStrings& list) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name.size() < 4) continue;
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != ".ini") continue;
        struct stat st;
        if (stat(JoinPath(dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        list.push_back(name);
    }
    closedir(d);
}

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

bool CheckDirectory(const std::string& path) {
    if (DirectoryExists(Trim(path))) return true;
    Prompt().Message("输入路径不存在。", "警告");
    return false;
}

bool EnsureDir(const std::string& path) {
    std::string p = StripTrailingSlash(path);
    if (p.empty()) p = path; // "/" stays the root
    if (DirectoryExists(p)) return true;
    mkdir(p.c_str(), 0777);
    return DirectoryExists(p);
}

bool DeleteDirTree(const std::string& path) {
    std::string p = StripTrailingSlash(path);
    struct stat st;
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
        if (lstat(child.c_str(), &cs) != 0) continue;
        if (S_ISDIR(cs.st_mode)) {
            chmod(child.c_str(), 0755);
            ok = DeleteDirTree(child);
        } else {
            ok = unlink(child.c_str()) == 0;
        }
        if (!ok) break;
    }
    return rmdir(p.c_str()) == 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string FileNameOf(const std::string& path) {
    auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string DirOf(const std::string& path) {
    auto p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    // A directory opens as a stream on Linux and would read as an empty file.
    if (DirectoryExists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int err = 0;
    std::string bytes;
    if (fd < 0) {
        err = errno;
    } else {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
        char buf[65536];
        while (err == 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
            } else if (n == 0) {
                break;
            } else {
                bytes.append(buf, static_cast<size_t>(n));
            }
        }
        close(fd);
    }
    if (err != 0) {
        if (error) *error = std::strerror(err);
        return std::nullopt;
    }
    return bytes;
}

namespace {
bool WriteAll(int fd, const std::string& bytes) {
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
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok && error) *error = std::strerror(err);
    return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error,
                     bool sync) {
    std::string tmp = JoinPath(DirOf(path), "." + FileNameOf(path) + ".XXXXXX");
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    fchmod(fd, 0644);
    bool ok = WriteAll(fd, bytes) && (!sync || fsync(fd) == 0);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(name.data());
        if (error) *error = std::strerror(err);
    }
    return ok;
}

} // namespace vesk
