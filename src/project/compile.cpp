#include "project/compile.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/editor.hpp"
#include "project/xml_text.hpp"
#include "project/zip_archive.hpp"

#include <algorithm>
#include <cstdio>
#include <pugixml.hpp>
#include <unordered_map>

namespace vesk {

namespace {

constexpr const char* kCrLf = "\r\n";

// What Load would refuse (a number that does not parse) refuses the compile as well:
// checked before anything is written, so no section is left half compiled.
bool SectionsValid(TWorkspace& ws, const pugi::xml_node& root) {
    for (int i = 0; i < kCategoryCount; ++i) {
        TEditor* e = ws.Editor(i);
        pugi::xml_node section = root.child(kSectionNames[i]);
        std::string reason;
        if (e && section && !e->ValidateSection(section, reason)) {
            Prompt().Message(reason, "错误");
            return false;
        }
    }
    return true;
}

} // namespace

std::string ObjectsDir(const std::string& projectDir) {
    return JoinPath(projectDir, "objs");
}

std::string HostObjectsDir(const std::string& projectDir, const std::string& host) {
    return JoinPath(ObjectsDir(projectDir), host);
}

std::string ArchivePath(const std::string& projectDir, const std::string& host) {
    return JoinPath(ObjectsDir(projectDir), host + ".zip");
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

bool Compile(TApplicationVesk& app, const std::string& hostText, const std::string& projectPath) {
    const std::string host = Trim(hostText);
    if (!IsIPv4(host)) {
        LogLine("无效网关:" + host);
        return false;
    }
    if (!app.IsOpen() || !FileExists(projectPath)) return false;

    const std::string objs = ObjectsDir(app.projectDir);
    // Files left from an earlier compile would be packed as if they were current.
    DeleteDirTree(objs);
    if (DirectoryExists(objs) || !EnsureDir(objs)) {
        LogLine("清空目录失败:" + objs);
        return false;
    }

    auto bytes = ReadFileBytes(projectPath);
    if (!bytes) {
        Prompt().Message(projectPath + ": 无法读取", "错误");
        return false;
    }
    pugi::xml_document doc;
    std::string reason;
    if (!ParseXmlBytes(*bytes, doc, reason)) {
        Prompt().Message(reason, "错误");
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "vesk") {
        LogLine("非工程文件,加入失败！");
        return false;
    }
    TWorkspace& ws = app.Workspace();
    if (!SectionsValid(ws, root)) return false;

    app.keyFileNumbers.clear();
    app.keyEntries.clear();
    TCompileContext ctx;
    ctx.projectDir = app.projectDir;
    ctx.hostDir = HostObjectsDir(app.projectDir, host);
    ctx.takeKeyEntry = [&app](int number, const std::string& entry) {
        if (entry.empty()) return;
        app.keyFileNumbers.push_back(number);
        app.keyEntries.push_back(entry);
    };
    for (int i = 0; i < kCategoryCount; ++i)
        if (TEditor* e = ws.Editor(i)) e->CompileHost(host, root.child(kSectionNames[i]), ctx);

    if (!app.keyFileNumbers.empty()) {
        EnsureDir(ctx.hostDir);
        if (!WriteKeyFiles(app, ctx.hostDir)) ctx.failedLine = true;
    }
    app.keyFileNumbers.clear();
    app.keyEntries.clear();

    if (ArchivableFiles(ctx.hostDir).empty()) {
        LogLine("主机" + host + "没有编译内容，未生成压缩文件");
        return true;
    }
    const std::string archive = ArchivePath(app.projectDir, host);
    if (!ZipDirectory(archive, ctx.hostDir)) return true;
    if (ctx.failedLine) {
        std::string error;
        // An archive whose errors cannot be remembered must not be sent unasked.
        if (!WriteFileBytes(FailedMarkerPath(app.projectDir, host), "编译有错误\r\n", &error)) {
            LogLine("写入失败:" + FailedMarkerPath(app.projectDir, host) + " " + error);
            std::remove(archive.c_str());
        }
    }
    return true;
}

bool SaveAndCompile(TApplicationVesk& app, const std::string& hostText) {
    if (!app.IsOpen()) return false;
    const std::string host = Trim(hostText);
    if (!IsIPv4(host)) {
        LogLine("无效网关:" + host);
        return false;
    }
    const bool saved = app.SaveProject(app.ProjectPath());
    LogLine(saved ? "工程保存完毕！" : "工程保存失败！");
    if (!saved) return false;
    return Compile(app, host, app.ProjectPath());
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

} // namespace vesk
