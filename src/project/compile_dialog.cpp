/*
 * Turns the compile dialog's buttons into calls of the compile.hpp functions and fills its gateway
 * list from the device editor. Each download is checked on the calling thread first: the address,
 * the open project, the archive state, and a prompt when the compile logged errors. It is then
 * returned as a job holding copies of the dialog's settings, so the worker thread that runs it
 * never reads the dialog. LogLines splits the multi-line all-gateway reports for the log.
 */
#include "project/compile_dialog.hpp"

#include "common/log.hpp"
#include "common/prompt.hpp"
#include "editors/app_device_name.hpp"

namespace vesk {

namespace {

// Logs one line per '\n'-separated piece. A trailing newline adds no empty line because the loop
// ends once start passes the end, but an empty line between two newlines is logged: "a\n\nb\n"
// logs "a", "" and "b".
void LogLines(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        LogLine(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

TCompileDialog::TCompileDialog(TApplicationVesk& app) : app_(app) {}

void TCompileDialog::FormShow() {
    // The typed text is saved before the refill so that an existing choice survives it; without a
    // TAppDeviceName editor the list stays empty.
    const std::string remembered = hostAddress;
    hostItems.clear();
    if (auto* dev = dynamic_cast<TAppDeviceName*>(app_.Workspace().Editor(catDevices)))
        dev->ListHosts(hostItems);
    if (!remembered.empty())
        hostAddress = remembered;
    else if (!hostItems.empty())
        hostAddress = hostItems.front();
}

bool TCompileDialog::Execute() {
    FormShow();
    return ShowModal();
}

bool TCompileDialog::CompileClick() {
    return SaveAndCompile(app_, hostAddress);
}

TCompileDialog::TDownloadJob TCompileDialog::DownloadClick() {
    hostAddress = Trim(hostAddress);
    const std::string host = hostAddress;
    if (!IsIPv4(host)) {
        LogLine("无效网关:" + host);
        return {};
    }
    if (!app_.IsOpen()) {
        LogLine("请先打开工程！");
        return {};
    }
    switch (CheckArchive(app_.projectDir, host)) {
    case TArchiveState::Missing:
        LogLine("工程编译文件不存在!");
        return {};
    case TArchiveState::Empty:
        LogLine("工程编译文件为空，未下载");
        return {};
    case TArchiveState::HadErrors:
        // Only an explicit Yes sends an archive whose compile logged errors; any other answer
        // returns no job.
        if (Prompt().Ask("编译有错误，确定要下载吗？", false) != TAnswer::Yes) return {};
        break;
    case TArchiveState::Ready:
        break;
    }
    // Everything the job needs is copied here and captured by value, because the job runs on a
    // worker thread after this call returns; control still carries the same cancel pointer.
    const std::string archive = ArchivePath(app_.projectDir, host);
    const uint16_t port = filePort;
    const TFileManageOptions options = fileOptions;
    const TTransferControl control = transfer;
    const bool check = verify;
    return [=] { return UploadAndVerify(host, port, archive, options, control, check); };
}

bool TCompileDialog::CompileAllClick() {
    if (!app_.IsOpen()) {
        LogLine("请先打开工程！");
        return false;
    }
    const auto reports = SaveAndCompileAll(app_);
    lastReport = FormatReport(reports, {});
    LogLines(lastReport);
    // An empty list, meaning nothing was saved, counts as failure, as does any gateway whose
    // report says failed().
    if (reports.empty()) return false;
    for (const auto& r : reports)
        if (r.failed()) return false;
    return true;
}

TCompileDialog::TDownloadJob TCompileDialog::DownloadAllClick(TProgressFn onProgress,
                                                              std::shared_ptr<std::string> report) {
    if (!app_.IsOpen()) {
        LogLine("请先打开工程！");
        return {};
    }
    const TStrings hosts = ProjectHosts(app_);
    if (hosts.empty()) {
        LogLine("工程编译文件不存在!");
        return {};
    }
    // The prompt is asked at most once for all gateways; its answer becomes force, which
    // DownloadAll applies to every archive that had errors.
    bool anyErrors = false;
    for (const auto& h : hosts)
        if (CheckArchive(app_.projectDir, Trim(h)) == TArchiveState::HadErrors) anyErrors = true;
    bool force = false;
    if (anyErrors) force = Prompt().Ask("编译有错误，确定要下载吗？", false) == TAnswer::Yes;
    TDownloadAllOptions o;
    o.port = filePort;
    o.fileOptions = fileOptions;
    o.jobs = jobs;
    o.force = force;
    o.verify = verify;
    o.cancel = transfer.cancel;
    o.onProgress = std::move(onProgress);
    const std::string dir = app_.projectDir;
    // report is a shared_ptr so the caller can read the text after the job ends; a null report
    // only skips storing it. The job fails when any host's report is not ok.
    return [dir, hosts, o, report] {
        const auto reports = DownloadAll(dir, hosts, o);
        const std::string text = FormatDownloadReport(dir, reports);
        LogLines(text);
        if (report) *report = text;
        for (const auto& r : reports)
            if (!r.ok) return false;
        return true;
    };
}

} // namespace vesk
