// vesk compile / vesk download: what "编译" and "下载" of the compile dialog do, for a
// project file given on the command line.
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "editors/app_virtual.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace vesk::cli {

namespace {

struct TCompileOptions {
    std::string project;
    std::string host;
    bool all = false;
};
TCompileOptions g_compile;

// With --all the host is not checked. A single host succeeds only when SaveAndCompile reports
// success and the archive file exists afterwards.
int RunCompile(const TCompileOptions& o) {
    const std::string host = Trim(o.host);
    if (!o.all && !IsIPv4(host)) {
        LogLine("无效网关:" + host);
        return 1;
    }
    // Trimmed and made absolute, so a relative path resolves against the working directory.
    const std::string path = AbsolutePath(Trim(o.project));
    if (!FileExists(path)) {
        LogLine("工程文件不存在:" + path);
        return 1;
    }
    auto e = MakeApp();
    TApplicationVesk& app = e->project;
    // As Open does: a file that does not load is refused before it becomes the project.
    if (!app.OpenProject(path)) return 1;
    if (o.all) {
        const auto reports = SaveAndCompileAll(app);
        std::fputs(FormatReport(reports, {}).c_str(), stdout);
        // A run that produced no report counts as failed, as does any single failed gateway.
        if (reports.empty()) return 1;
        for (const auto& r : reports)
            if (r.failed()) return 1;
        return 0;
    }
    if (!SaveAndCompile(app, host)) return 1;
    // A compile that reports success but leaves no archive still gives exit 1.
    return FileExists(ArchivePath(app.projectDir, host)) ? 0 : 1;
}

// A bar on the terminal while the archive goes out; nothing when stderr is not one.
TTransferControl TerminalProgress() {
    TTransferControl c;
    if (!::isatty(2)) return c;
    c.onProgress = [](int percent) {
        // Example: 75% gives 30 '#' and 10 spaces.
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(40 - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    };
    c.onGauge = [](bool shown) {
        if (shown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    };
    return c;
}

struct TDownloadOptions : TPorts {
    std::string project;
    std::string host;
    bool force = false;
    bool all = false;
    bool noVerify = false;
    int jobs = 4;
};
TDownloadOptions g_download;

int RunDownloadAll(const TDownloadOptions& o) {
    const std::string path = AbsolutePath(Trim(o.project));
    if (!FileExists(path)) {
        LogLine("工程文件不存在:" + path);
        return 1;
    }
    auto e = MakeApp();
    TApplicationVesk& app = e->project;
    if (!app.OpenProject(path, true)) return 1;
    // The gateways come from the opened project; a project without any gives exit 1.
    const TStrings hosts = ProjectHosts(app);
    if (hosts.empty()) {
        LogLine("工程没有网关");
        return 1;
    }
    TDownloadAllOptions d;
    d.port = static_cast<uint16_t>(o.filePort);
    d.jobs = o.jobs;
    d.force = o.force;
    d.verify = !o.noVerify;
    // Downloads run several at once, so the mutex keeps their progress lines from interleaving.
    // The lambda captures mutex and hosts by reference, and both outlive DownloadAll.
    std::mutex mutex;
    if (::isatty(2))
        d.onProgress = [&](size_t i, int percent) {
            std::lock_guard lock(mutex);
            std::fprintf(stderr, "%s %3d%%\n", hosts[i].c_str(), percent);
        };
    const auto reports = DownloadAll(app.projectDir, hosts, d);
    std::fputs(FormatDownloadReport(app.projectDir, reports).c_str(), stdout);
    // One failed gateway makes the whole run exit 1, after the full report is printed.
    for (const auto& r : reports)
        if (!r.ok) return 1;
    return 0;
}

int RunDownload(const TDownloadOptions& o) {
    if (o.all) return RunDownloadAll(o);
    const std::string host = Trim(o.host);
    if (!IsIPv4(host)) {
        LogLine("无效网关:" + host);
        return 1;
    }
    const std::string dir = DirOf(AbsolutePath(Trim(o.project)));
    // Missing and empty archives are always refused; one whose compile logged errors goes out only
    // with --force.
    switch (CheckArchive(dir, host)) {
    case TArchiveState::Missing:
        LogLine("工程编译文件不存在!");
        return 1;
    case TArchiveState::Empty:
        LogLine("工程编译文件为空，未下载");
        return 1;
    case TArchiveState::HadErrors:
        if (!o.force) {
            LogLine("编译有错误，未下载（确定要下载请加 --force）");
            return 1;
        }
        break;
    case TArchiveState::Ready:
        break;
    }
    // The file is read back and compared unless --no-verify is given.
    return UploadAndVerify(host, static_cast<uint16_t>(o.filePort), ArchivePath(dir, host), {},
                           TerminalProgress(), !o.noVerify)
               ? 0
               : 1;
}

const TRegistrar reg("compile", [](CLI::App& app) {
    auto* compile = app.add_subcommand(
        "compile", "Save a project through the editors and compile one gateway into objs/");
    compile->add_option("PROJECT", g_compile.project, "Project file")->required();
    auto* compileHost = compile->add_option("--host", g_compile.host, "Gateway IPv4 address");
    auto* compileAll =
        compile->add_flag("--all", g_compile.all, "Compile every gateway of the device tree");
    compileHost->excludes(compileAll);
    compile->callback([compileHost, compileAll] {
        // Throwing RequiredError from the callback lets CLI11 report it like a missing required
        // option.
        if (compileHost->count() == 0 && compileAll->count() == 0)
            throw CLI::RequiredError("--host or --all");
        SetExitCode(RunCompile(g_compile));
    });
    AddCatalogueOption(compile);

    auto* download = app.add_subcommand(
        "download", "Send a gateway's compiled archive objs/HOST.zip to it as vesk.prj");
    download->add_option("PROJECT", g_download.project, "Project file")->required();
    auto* downloadHost = download->add_option("--host", g_download.host, "Gateway IPv4 address");
    auto* downloadAll = download->add_flag(
        "--all", g_download.all, "Send every gateway's archive, several at once, with a report");
    downloadHost->excludes(downloadAll);
    // --jobs is limited to 1..64 downloads at once.
    download->add_option("--jobs", g_download.jobs, "Downloads at once with --all")
        ->check(CLI::Range(1, 64));
    download->add_flag("--no-verify", g_download.noVerify,
                       "Do not read vesk.prj back to compare it with what was sent");
    AddPortOptions(download, g_download);
    AddCatalogueOption(download);
    download->add_flag("--force", g_download.force,
                       "Send also an archive whose compile logged errors");
    download->callback([downloadHost, downloadAll] {
        // Same rule as compile: exactly one of --host and --all must be given.
        if (downloadHost->count() == 0 && downloadAll->count() == 0)
            throw CLI::RequiredError("--host or --all");
        SetExitCode(RunDownload(g_download));
    });
});

} // namespace

} // namespace vesk::cli
