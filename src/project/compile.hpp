#pragma once
// The compile of one gateway: the saved project file turned into the gateway's object
// files in objs/<ip>/ and packed into objs/<ip>.zip, and the download of that archive
// to the gateway's file service as "vesk.prj".
#include "comm/file_manage.hpp"
#include "common/strings.hpp"
#include "project/application.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesk {

inline constexpr const char* kRemoteArchiveName = "vesk.prj";

std::string ObjectsDir(const std::string& projectDir);
std::string HostObjectsDir(const std::string& projectDir, const std::string& host);
std::string ArchivePath(const std::string& projectDir, const std::string& host);
// Beside the archive while the compile that made it logged a failing line.
std::string FailedMarkerPath(const std::string& projectDir, const std::string& host);

// Removes and returns the first entry of the key file number ("" when there is none).
std::string TakeKeyEntry(TApplicationVesk& app, int number);
// One k<N>.json per key file number in dir, in order of first occurrence, each logged
// "编译k" + N + ".json通过" before it is written; empties the collection. False when a
// file could not be written (logged).
bool WriteKeyFiles(TApplicationVesk& app, const std::string& dir);

// The whole compile of gateway host from the project file at projectPath into the open
// project's objs/. False when it could not run: no open project, a host that is not an
// IPv4 address ("无效网关:"), a missing or unreadable file, a root other than "vesk", a
// number that does not parse in any section (shown; objs/ is left empty) or an objs/
// that cannot be emptied. True otherwise, also when the archive could not be made or
// there was nothing to pack (both reported).
bool Compile(TApplicationVesk& app, const std::string& host, const std::string& projectPath);

// "编译": the trimmed gateway text checked, the project saved as the Save command does
// ("工程保存完毕！"/"工程保存失败！"), then the saved file compiled. Nothing happens
// without an open project; a failed save compiles nothing.
bool SaveAndCompile(TApplicationVesk& app, const std::string& hostText);

enum class TArchiveState { Ready, Missing, Empty, HadErrors };
// What "下载" finds for host in the project: no archive, one without entries (or not
// a ZIP at all), one from a compile that logged a failing line, or one to send.
TArchiveState CheckArchive(const std::string& projectDir, const std::string& host);

// Progress, gauge and cancel of a transfer run on a worker thread.
struct TTransferControl {
    std::function<void(int percent)> onProgress; // 0..100
    std::function<void(bool shown)> onGauge;
    std::atomic<bool>* cancel = nullptr; // read between blocks
};

// Sends archive to host:port as "vesk.prj" with a file transfer object of its own.
bool UploadArchive(const std::string& host, uint16_t port, const std::string& archive,
                   const TFileManageOptions& options, const TTransferControl& control);

// What the compile of one gateway left: ran is false when it could not run at all.
struct THostCompileReport {
    std::string host;
    bool ran = false;
    bool errors = false; // a failing line was logged
    int objectFiles = 0;
    uint64_t archiveBytes = 0; // 0: no archive
    bool failed() const { return !ran || errors || archiveBytes == 0; }
};

// The gateways of the project's device tree, in tree order.
TStrings ProjectHosts(TApplicationVesk& app);
// Every host compiled from one load of projectPath into one emptied objs/ under outDir
// (the project's directory when empty).
std::vector<THostCompileReport> CompileAll(TApplicationVesk& app, const TStrings& hosts,
                                           const std::string& projectPath,
                                           const std::string& outDir = {});
// "全部编译": one save, then CompileAll over ProjectHosts. Empty when nothing was saved.
std::vector<THostCompileReport> SaveAndCompileAll(TApplicationVesk& app);

// Reads "vesk.prj" back from host and compares it byte for byte with archive; logs
// "校验通过" or "校验失败". The file protocol has no acknowledgement: only this shows a
// gateway that stored nothing or a cut file.
bool VerifyArchive(const std::string& host, uint16_t port, const std::string& archive,
                   const TFileManageOptions& options);

struct TDownloadReport {
    std::string host;
    bool started = false; // the transfer was begun
    bool sent = false;
    bool verifyRan = false;
    bool verified = false;
    bool ok = false;
    std::string reason; // why it failed
    uint64_t archiveBytes = 0;
    long long ms = 0;
};

// UploadArchive, then (when verify) VerifyArchive; a mismatch is a failed download.
bool UploadAndVerify(const std::string& host, uint16_t port, const std::string& archive,
                     const TFileManageOptions& options, const TTransferControl& control,
                     bool verify, TDownloadReport* report = nullptr);

struct TDownloadAllOptions {
    uint16_t port = kFilePort;
    TFileManageOptions fileOptions;
    int jobs = 4;
    bool force = false; // send also archives whose compile logged errors
    bool verify = true;
    std::atomic<bool>* cancel = nullptr;
    // Called from worker threads: index into hosts.
    std::function<void(size_t index, int percent)> onProgress;
    std::function<void(size_t index, const TDownloadReport&)> onDone;
};
// "全部下载": every host's archive sent (at most jobs at once) and verified; one failing
// or silent gateway never stops the others. One report per host, in order; a host not
// sent for a cancel says "已取消". The transfers' log lines are headed "<host>: ", as
// several run at once.
std::vector<TDownloadReport> DownloadAll(const std::string& projectDir, const TStrings& hosts,
                                         const TDownloadAllOptions& options);

// One line per gateway: object files, errors, archive size, download result and time.
std::string FormatReport(const std::vector<THostCompileReport>& compiled,
                         const std::vector<TDownloadReport>& downloaded);

// What the compile of host left in projectDir, as a download finds it: the archive's
// entries and size, and whether the compile logged a failing line (ran is false when
// there is no archive).
THostCompileReport ArchiveFacts(const std::string& projectDir, const std::string& host);
// The report of a "全部下载": each gateway's download beside what its compile left.
std::string FormatDownloadReport(const std::string& projectDir,
                                 const std::vector<TDownloadReport>& downloaded);

} // namespace vesk
