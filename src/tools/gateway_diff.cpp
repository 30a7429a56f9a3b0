#include "tools/gateway_diff.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "project/compile.hpp"
#include "project/zip_archive.hpp"

#include <cstdlib>
#include <map>

namespace vesk {

namespace {

constexpr uint64_t kMaxEntryBytes = 64ull << 20;
constexpr size_t kMaxEntries = 100000;

struct TScratch {
    std::string path;
    TScratch() {
        char tmpl[] = "/tmp/vesk-diff-XXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) path = made;
    }
    ~TScratch() {
        if (!path.empty()) DeleteDirTree(path);
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(Trim(line));
        start = end + 1;
    }
    return out;
}

// The entries of an object file: its lines that are objects ("{"obj":…}" and the like).
std::vector<std::string> Entries(const std::string& text) {
    std::vector<std::string> out;
    for (auto line : Lines(text)) {
        if (!line.empty() && line.front() == ',') line.erase(0, 1);
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (line.size() > 1 && line.front() == '{' && line.back() == '}') out.push_back(line);
    }
    return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::vector<TObjectDiff> DiffArchives(const std::string& gatewayArchive,
                                      const std::string& projectArchive, std::string& error) {
    std::vector<TObjectDiff> out;
    std::vector<TArchiveFile> theirs, ours;
    if (!ReadArchiveFiles(gatewayArchive, theirs, kMaxEntryBytes, kMaxEntries)) {
        error = "网关文件不是有效的压缩文件";
        return out;
    }
    if (!projectArchive.empty() &&
        !ReadArchiveFiles(projectArchive, ours, kMaxEntryBytes, kMaxEntries)) {
        error = "工程编译文件无效";
        return out;
    }
    std::map<std::string, const TArchiveFile*> onGateway;
    for (const auto& f : theirs)
        onGateway[f.name] = &f;
    for (const auto& f : ours) {
        auto it = onGateway.find(f.name);
        if (it == onGateway.end()) {
            out.push_back({TObjectDiff::Added, f.name, {}});
            continue;
        }
        const TArchiveFile& g = *it->second;
        onGateway.erase(it);
        if (g.bytes == f.bytes && g.problem.empty() && f.problem.empty()) continue;
        TObjectDiff d{TObjectDiff::Changed, f.name, {}};
        if (EndsWith(f.name, ".json")) {
            const auto a = Entries(g.bytes), b = Entries(f.bytes);
            const size_t n = std::max(a.size(), b.size());
            for (size_t k = 0; k < n; ++k) {
                const std::string before = k < a.size() ? a[k] : "无";
                const std::string after = k < b.size() ? b[k] : "无";
                if (before != after)
                    d.entries.push_back("第" + std::to_string(k + 1) + "项: " + before + " → " +
                                        after);
            }
        }
        out.push_back(d);
    }
    for (const auto& [name, f] : onGateway)
        out.push_back({TObjectDiff::Removed, name, {}});
    return out;
}

TGatewayDiff DiffWithGateway(TApplicationVesk& app, const std::string& hostText, uint16_t filePort,
                             const TFileManageOptions& options) {
    TGatewayDiff r;
    const std::string host = Trim(hostText);
    if (!IsIPv4(host)) {
        r.error = "无效网关:" + host;
        return r;
    }
    if (!app.IsOpen()) {
        r.error = "请先打开工程！";
        return r;
    }
    TScratch scratch;
    if (scratch.path.empty()) {
        r.error = "无法创建临时目录";
        return r;
    }
    const std::string fromGateway = JoinPath(scratch.path, "gateway.prj");
    {
        // The transfer's own lines ("读取完毕") are not part of the comparison.
        TCapturingLog readLog;
        TLogScope scope(&readLog);
        tFileManage files(options);
        if (!files.download(host, filePort, kRemoteArchiveName, fromGateway)) {
            const auto lines = readLog.Lines();
            r.error = "读取网关文件失败" + (lines.empty() ? std::string() : ": " + lines.back());
            return r;
        }
    }
    const std::string file = JoinPath(scratch.path, app.projectFile);
    std::string error;
    if (!WriteFileBytes(file, app.ProjectBytes(app.projectFile), &error)) {
        r.error = error;
        return r;
    }
    // The compile's own lines belong to a compile, not to a comparison.
    TCapturingLog compileLog;
    std::vector<THostCompileReport> reports;
    {
        TLogScope scope(&compileLog);
        reports = CompileAll(app, {host}, file, scratch.path);
    }
    if (reports.empty() || !reports.front().ran) {
        r.error = "编译失败";
        return r;
    }
    const std::string ours = ArchivePath(scratch.path, host);
    r.files = DiffArchives(fromGateway, FileExists(ours) ? ours : std::string(), r.error);
    r.ok = r.error.empty();
    return r;
}

std::string FormatDiff(const std::vector<TObjectDiff>& files) {
    std::string out;
    for (const auto& f : files) {
        const char* kind = f.kind == TObjectDiff::Added
                               ? "新增 "
                               : (f.kind == TObjectDiff::Removed ? "删除 " : "修改 ");
        out += kind + f.file + "\n";
        for (const auto& e : f.entries)
            out += "    " + e + "\n";
    }
    return out;
}

} // namespace vesk
