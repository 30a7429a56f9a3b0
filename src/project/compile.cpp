#include "project/compile.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/app_device_name.hpp"
#include "editors/editor.hpp"
#include "project/xml_text.hpp"
#include "project/zip_archive.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <pugixml.hpp>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace vesk {

namespace {

constexpr const char* kCrLf = "\r\n";

// A worker's lines, headed by its gateway, on to the process's log.
class THostLog : public ILogSink {
  public:
    explicit THostLog(std::string head) : head_(std::move(head)) {}
    void Line(const std::string& text) override {
        if (ILogSink* s = CurrentLogSink()) s->Line(head_ + text);
    }
    void Clear() override {}

  private:
    std::string head_;
};

// What Load would refuse (a number that does not parse) refuses the compile as well:
// checked before anything is written, so no section is left half compiled.
// False with the first section's refusal when the editors would not take root.
bool SectionsValid(TWorkspace& ws, const pugi::xml_node& root, std::string& reason) {
    for (TCategory i : kAllCategories) {
        TEditor* e = ws.Editor(i);
        pugi::xml_node section = root.child(kSectionNames[i]);
        if (e && section && !e->ValidateSection(section, reason)) return false;
    }
    return true;
}

bool SectionsValid(TWorkspace& ws, const pugi::xml_node& root) {
    std::string reason;
    if (SectionsValid(ws, root, reason)) return true;
    Prompt().Message(reason, "错误");
    return false;
}

// Empties objs/ so that a kill at any moment leaves no archive without the failure
// mark it had: the archives go first, their marks and object folders after them.
bool EmptyObjects(const std::string& objs) {
    if (DIR* d = opendir(objs.c_str())) {
        TStrings archives;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0)
                archives.push_back(JoinPath(objs, name));
        }
        closedir(d);
        for (const auto& a : archives)
            ::unlink(a.c_str());
    }
    DeleteDirTree(objs);
    return !DirectoryExists(objs) && EnsureDir(objs);
}

} // namespace

std::string ObjectsDir(const std::string& projectDir) {
    return JoinPath(projectDir, "objs");
}

namespace {
// However the address was typed, its folder and archive have one name.
std::string HostName(const std::string& host) {
    const std::string canonical = CanonicalIPv4(Trim(host));
    return canonical.empty() ? host : canonical;
}
} // namespace

std::string HostObjectsDir(const std::string& projectDir, const std::string& host) {
    return JoinPath(ObjectsDir(projectDir), HostName(host));
}

std::string ArchivePath(const std::string& projectDir, const std::string& host) {
    return JoinPath(ObjectsDir(projectDir), HostName(host) + ".zip");
}

std::string FailedMarkerPath(const std::string& projectDir, const std::string& host) {
    return ArchivePath(projectDir, host) + ".failed";
}

std::string TakeKeyEntry(TApplicationVesk& app, int number) {
    for (size_t i = 0; i < app.keyFileNumbers.size(); ++i) {
        if (app.keyFileNumbers[i] != number) continue;
        std::string entry = std::move(app.keyEntries[i]);
        app.keyFileNumbers.erase(app.keyFileNumbers.begin() + static_cast<ptrdiff_t>(i));
        app.keyEntries.erase(app.keyEntries.begin() + static_cast<ptrdiff_t>(i));
        return entry;
    }
    return {};
}

bool WriteKeyFiles(TApplicationVesk& app, const std::string& dir) {
    // One pass instead of taking entries one by one: the same files in the same order.
    std::vector<int> order;
    std::unordered_map<int, std::vector<size_t>> byNumber;
    const size_t n = std::min(app.keyFileNumbers.size(), app.keyEntries.size());
    for (size_t i = 0; i < n; ++i) {
        auto& list = byNumber[app.keyFileNumbers[i]];
        if (list.empty()) order.push_back(app.keyFileNumbers[i]);
        list.push_back(i);
    }
    bool ok = true;
    for (int number : order) {
        std::string name = "k" + std::to_string(number) + ".json";
        LogLine("编译" + name + "通过");
        std::string text =
            std::string("{") + kCrLf + "\t\"type\":\"key\"," + kCrLf + "\t\"key\":[" + kCrLf;
        bool first = true;
        for (size_t i : byNumber[number]) {
            text += (first ? "\t\t " : "\t\t,") + app.keyEntries[i] + kCrLf;
            first = false;
        }
        text += std::string("]}") + kCrLf;
        std::string path = JoinPath(dir, name);
        std::string error;
        if (!WriteFileBytes(path, text, &error)) {
            LogLine("写入失败:" + path + " " + error);
            ok = false;
        }
    }
    app.keyFileNumbers.clear();
    app.keyEntries.clear();
    return ok;
}

namespace {

// Empties objs/ once for a compile run: files left from an earlier compile would be
// packed as if they were current.
bool ClearObjects(const std::string& projectDir) {
    const std::string objs = ObjectsDir(projectDir);
    if (!EmptyObjects(objs)) {
        LogLine("清空目录失败:" + objs);
        return false;
    }
    return true;
}

// The saved project read and checked as a compile needs it; false (shown) when it cannot.
bool LoadForCompile(TApplicationVesk& app, const std::string& projectPath,
                    pugi::xml_document& doc) {
    auto bytes = ReadFileBytes(projectPath);
    if (!bytes) {
        Prompt().Message(projectPath + ": 无法读取", "错误");
        return false;
    }
    std::string reason;
    if (!ParseXmlBytes(*bytes, doc, reason)) {
        Prompt().Message("工程文件 " + FileNameOf(projectPath) + " 无法解析：" + reason, "错误");
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "vesk") {
        LogLine("非工程文件,加入失败！");
        return false;
    }
    return SectionsValid(app.Workspace(), root);
}

// True when a value reads back from the saved file exactly as it is in memory: the
// reader turns carriage returns into line feeds, control characters into U+FFFD and
// refuses what is not UTF-8.
bool ReadsBack(const char* text) {
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
        const unsigned c = *p;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return false;
            ++p;
            continue;
        }
        size_t len = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += len;
    }
    return true;
}

bool TreeReadsBack(const pugi::xml_node& node) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        const pugi::xml_node_type type = n.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            if (!ReadsBack(n.value())) return false;
            continue;
        }
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (!ReadsBack(a.value())) return false;
        if (!TreeReadsBack(n)) return false;
    }
    return true;
}

// The document saved to the project file, and what the compile must know of it: found
// while the file is written.
struct TSaved {
    pugi::xml_document doc;
    bool readsBack = false;
    bool valid = false;
    std::string reason;
    void Check(TWorkspace& ws) {
        readsBack = TreeReadsBack(doc);
        if (readsBack) valid = SectionsValid(ws, doc.document_element(), reason);
    }
};

// The document just saved to projectPath, as the compile would read that file: used as
// it is when reading it back changes nothing, read back otherwise.
bool SavedForCompile(TApplicationVesk& app, const std::string& projectPath, TSaved& saved) {
    if (!saved.readsBack) return LoadForCompile(app, projectPath, saved.doc);
    if (!saved.valid) Prompt().Message(saved.reason, "错误");
    return saved.valid;
}

// One gateway's object files and archive from a loaded project, beside those of others.
THostCompileReport CompileLoaded(TApplicationVesk& app, const std::string& host,
                                 const pugi::xml_node& root, const std::string& outDir) {
    THostCompileReport report;
    report.host = host;
    report.ran = true;
    TWorkspace& ws = app.Workspace();
    app.keyFileNumbers.clear();
    app.keyEntries.clear();
    TCompileContext ctx;
    ctx.projectDir = outDir;
    ctx.hostDir = HostObjectsDir(outDir, host);
    ctx.takeKeyEntry = [&app](int number, const std::string& entry) {
        if (entry.empty()) return;
        app.keyFileNumbers.push_back(number);
        app.keyEntries.push_back(entry);
    };
    // Two items of one number would write one object file over the other.
    const TStrings duplicates = DuplicateLines(root, host);
    for (const auto& line : duplicates)
        LogLine(line);
    ctx.failedLine = !duplicates.empty();
    for (TCategory i : kAllCategories)
        if (TEditor* e = ws.Editor(i)) e->CompileHost(host, root.child(kSectionNames[i]), ctx);

    if (!app.keyFileNumbers.empty()) {
        if (!ctx.EnsureHostDir() || !WriteKeyFiles(app, ctx.hostDir)) ctx.failedLine = true;
    }
    app.keyFileNumbers.clear();
    app.keyEntries.clear();
    report.errors = ctx.failedLine;

    const auto files = ArchivableFiles(ctx.hostDir);
    report.objectFiles = static_cast<int>(files.size());
    if (files.empty()) {
        LogLine("主机" + host + "没有编译内容，未生成压缩文件");
        return report;
    }
    const std::string archive = ArchivePath(outDir, host);
    if (ctx.failedLine) {
        // The mark goes first: a kill between the two steps leaves a mark without an
        // archive, never an archive whose errors are forgotten.
        std::string error;
        const std::string marker = FailedMarkerPath(outDir, host);
        if (!WriteFileBytes(marker, "编译有错误\r\n", &error)) {
            // An archive whose errors cannot be remembered must not be sent unasked.
            LogLine("写入失败:" + marker + " " + error);
            return report;
        }
    }
    if (!ZipDirectory(archive, ctx.hostDir)) return report;
    report.archiveBytes = FileSize(archive).value_or(0);
    // The compile's last line: which archive a download will send, and how big it is.
    // Named within the project, so the line reads the same wherever the project lies.
    LogLine("已生成压缩文件 objs/" + host + ".zip（" + std::to_string(report.archiveBytes) +
            " 字节）");
    return report;
}

// Compile, from the document saved to projectPath when there is one.
bool CompileSaved(TApplicationVesk& app, const std::string& hostText,
                  const std::string& projectPath, TSaved* saved) {
    // Only the dotted form names a folder: "127..0.0.1" must not become a second one.
    const std::string host = CanonicalIPv4(Trim(hostText));
    if (host.empty()) {
        LogLine("无效网关:" + Trim(hostText));
        return false;
    }
    if (!app.IsOpen() || !FileExists(projectPath)) return false;
    if (!ClearObjects(app.projectDir)) return false;
    pugi::xml_document local;
    pugi::xml_document& doc = saved ? saved->doc : local;
    if (saved ? !SavedForCompile(app, projectPath, *saved) : !LoadForCompile(app, projectPath, doc))
        return false;
    CompileLoaded(app, host, doc.document_element(), app.projectDir);
    return true;
}

std::vector<THostCompileReport> CompileAllSaved(TApplicationVesk& app, const TStrings& hostTexts,
                                                const std::string& projectPath,
                                                const std::string& outDirOrEmpty, TSaved* saved) {
    const std::string outDir = outDirOrEmpty.empty() ? app.projectDir : outDirOrEmpty;
    std::vector<THostCompileReport> reports;
    for (const auto& text : hostTexts) {
        THostCompileReport r;
        r.host = Trim(text);
        reports.push_back(r);
    }
    if (!app.IsOpen() || !FileExists(projectPath) || !ClearObjects(outDir)) return reports;
    pugi::xml_document local;
    pugi::xml_document& doc = saved ? saved->doc : local;
    if (saved ? !SavedForCompile(app, projectPath, *saved) : !LoadForCompile(app, projectPath, doc))
        return reports;
    for (auto& r : reports) {
        const std::string host = CanonicalIPv4(r.host);
        if (host.empty()) {
            LogLine("无效网关:" + r.host);
            continue;
        }
        LogLine("编译主机" + host);
        r = CompileLoaded(app, host, doc.document_element(), outDir);
    }
    return reports;
}

// Saves the project and, while its file is written, checks what the compile will read.
bool SaveForCompile(TApplicationVesk& app, TSaved& saved) {
    const bool written =
        app.SaveProject(app.ProjectPath(), &saved.doc, [&] { saved.Check(app.Workspace()); });
    LogLine(written ? "工程保存完毕！" : "工程保存失败！");
    return written;
}

} // namespace

bool Compile(TApplicationVesk& app, const std::string& hostText, const std::string& projectPath) {
    return CompileSaved(app, hostText, projectPath, nullptr);
}

std::vector<THostCompileReport> CompileAll(TApplicationVesk& app, const TStrings& hostTexts,
                                           const std::string& projectPath,
                                           const std::string& outDir) {
    return CompileAllSaved(app, hostTexts, projectPath, outDir, nullptr);
}

std::vector<THostCompileReport> SaveAndCompileAll(TApplicationVesk& app) {
    if (!app.IsOpen()) return {};
    TSaved saved;
    if (!SaveForCompile(app, saved)) return {};
    return CompileAllSaved(app, ProjectHosts(app), app.ProjectPath(), {}, &saved);
}

TStrings ProjectHosts(TApplicationVesk& app) {
    TStrings hosts;
    if (auto* dev = dynamic_cast<TAppDeviceName*>(app.Workspace().Editor(catDevices)))
        dev->ListHosts(hosts);
    return hosts;
}

bool SaveAndCompile(TApplicationVesk& app, const std::string& hostText) {
    if (!app.IsOpen()) return false;
    const std::string host = CanonicalIPv4(Trim(hostText));
    if (host.empty()) {
        LogLine("无效网关:" + Trim(hostText));
        return false;
    }
    TSaved saved;
    if (!SaveForCompile(app, saved)) return false;
    return CompileSaved(app, host, app.ProjectPath(), &saved);
}

TArchiveState CheckArchive(const std::string& projectDir, const std::string& host) {
    const std::string archive = ArchivePath(projectDir, host);
    if (!FileExists(archive)) return TArchiveState::Missing;
    std::vector<TArchiveEntry> entries;
    if (!ListArchive(archive, entries) || entries.empty()) return TArchiveState::Empty;
    if (FileExists(FailedMarkerPath(projectDir, host))) return TArchiveState::HadErrors;
    return TArchiveState::Ready;
}

bool UploadArchive(const std::string& host, uint16_t port, const std::string& archive,
                   const TFileManageOptions& options, const TTransferControl& control) {
    tFileManage files(options);
    files.onProgress = control.onProgress;
    files.onGauge = control.onGauge;
    files.cancel = control.cancel;
    return files.upload(host, port, kRemoteArchiveName, archive);
}

bool VerifyArchive(const std::string& host, uint16_t port, const std::string& archive,
                   const TFileManageOptions& options) {
    auto sent = ReadFileBytes(archive);
    char tmpl[] = "/tmp/vesk-verify-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (!sent || fd < 0) {
        if (fd >= 0) ::close(fd);
        LogLine("校验失败");
        return false;
    }
    ::close(fd);
    bool same = false;
    {
        tFileManage files(options);
        if (files.download(host, port, kRemoteArchiveName, tmpl)) {
            auto back = ReadFileBytes(tmpl);
            same = back && *back == *sent;
        }
    }
    ::unlink(tmpl);
    LogLine(same ? "校验通过" : "校验失败");
    return same;
}

bool UploadAndVerify(const std::string& host, uint16_t port, const std::string& archive,
                     const TFileManageOptions& options, const TTransferControl& control,
                     bool verify, TDownloadReport* report) {
    TDownloadReport local;
    TDownloadReport& r = report ? *report : local;
    r.host = host;
    r.started = true;
    const auto start = std::chrono::steady_clock::now();
    r.sent = UploadArchive(host, port, archive, options, control);
    if (r.sent && verify) {
        r.verifyRan = true;
        r.verified = VerifyArchive(host, port, archive, options);
    }
    r.ok = r.sent && (!verify || r.verified);
    if (!r.sent)
        r.reason = control.cancel && control.cancel->load() ? "已取消" : "上传失败";
    else if (verify && !r.verified)
        r.reason = "校验失败";
    r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
               .count();
    return r.ok;
}

std::vector<TDownloadReport> DownloadAll(const std::string& projectDir, const TStrings& hostTexts,
                                         const TDownloadAllOptions& o) {
    std::vector<TDownloadReport> reports(hostTexts.size());
    std::vector<size_t> toSend;
    for (size_t i = 0; i < hostTexts.size(); ++i) {
        TDownloadReport& r = reports[i];
        r.host = Trim(hostTexts[i]);
        if (!IsIPv4(r.host)) {
            r.reason = "无效网关";
            continue;
        }
        r.host = CanonicalIPv4(r.host);
        switch (CheckArchive(projectDir, r.host)) {
        case TArchiveState::Missing:
            r.reason = "工程编译文件不存在";
            continue;
        case TArchiveState::Empty:
            r.reason = "工程编译文件为空";
            continue;
        case TArchiveState::HadErrors:
            if (!o.force) {
                r.reason = "编译有错误";
                continue;
            }
            break;
        case TArchiveState::Ready:
            break;
        }
        r.archiveBytes = FileSize(ArchivePath(projectDir, r.host)).value_or(0);
        toSend.push_back(i);
    }
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (;;) {
            if (o.cancel && o.cancel->load()) return;
            const size_t k = next.fetch_add(1);
            if (k >= toSend.size()) return;
            const size_t i = toSend[k];
            TDownloadReport& r = reports[i];
            TTransferControl control;
            control.cancel = o.cancel;
            if (o.onProgress) control.onProgress = [&o, i](int p) { o.onProgress(i, p); };
            // Lines of several gateways interleave: each says whose it is.
            THostLog named(r.host + ": ");
            TThreadLogScope scope(&named);
            const uint64_t bytes = r.archiveBytes;
            UploadAndVerify(r.host, o.port, ArchivePath(projectDir, r.host), o.fileOptions, control,
                            o.verify, &r);
            r.archiveBytes = bytes;
            if (o.onDone) o.onDone(i, r);
        }
    };
    const size_t n = std::min<size_t>(toSend.size(), static_cast<size_t>(std::max(1, o.jobs)));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < n; ++t)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();
    // A worker may take a host and then see the cancel: every host not begun is cancelled.
    for (size_t i : toSend)
        if (!reports[i].started) reports[i].reason = "已取消";
    return reports;
}

std::string FormatReport(const std::vector<THostCompileReport>& compiled,
                         const std::vector<TDownloadReport>& downloaded) {
    TStrings hosts;
    for (const auto& c : compiled)
        hosts.push_back(c.host);
    for (const auto& d : downloaded)
        if (std::find(hosts.begin(), hosts.end(), d.host) == hosts.end()) hosts.push_back(d.host);
    std::string out;
    for (const auto& h : hosts) {
        std::string line = h + ":";
        for (const auto& c : compiled)
            if (c.host == h) {
                if (!c.ran)
                    line += " 未编译";
                else
                    line += " 对象文件 " + std::to_string(c.objectFiles) + "，" +
                            (c.errors ? "有错误" : "无错误") + "，压缩文件 " +
                            std::to_string(c.archiveBytes) + " 字节";
            }
        for (const auto& d : downloaded)
            if (d.host == h) {
                if (d.ok)
                    line += std::string(" 下载成功") + (d.verifyRan ? "（校验通过）" : "");
                else
                    line += " 下载失败：" + d.reason;
                if (d.started) line += "，" + std::to_string(d.ms) + " ms";
            }
        out += line + "\n";
    }
    return out;
}

THostCompileReport ArchiveFacts(const std::string& projectDir, const std::string& host) {
    THostCompileReport r;
    r.host = host;
    if (!IsIPv4(host)) return r;
    const std::string archive = ArchivePath(projectDir, host);
    const auto bytes = FileSize(archive);
    if (!bytes) return r;
    r.ran = true;
    r.archiveBytes = *bytes;
    std::vector<TArchiveEntry> entries;
    if (ListArchive(archive, entries)) r.objectFiles = static_cast<int>(entries.size());
    r.errors = FileExists(FailedMarkerPath(projectDir, host));
    return r;
}

std::string FormatDownloadReport(const std::string& projectDir,
                                 const std::vector<TDownloadReport>& downloaded) {
    std::vector<THostCompileReport> compiled;
    for (const auto& d : downloaded)
        compiled.push_back(ArchiveFacts(projectDir, d.host));
    return FormatReport(compiled, downloaded);
}

} // namespace vesk
