#pragma once
// The compile of one gateway: the saved project file turned into the gateway's object
// files in objs/<ip>/ and packed into objs/<ip>.zip, and the download of that archive
// to the gateway's file service as "vesk.prj".
#include "comm/file_manage.hpp"
#include "project/application.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

inline constexpr const char* kRemoteArchiveName = "vesk.prj";
inline constexpr uint16_t kArchiveFilePort = 6001;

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

} // namespace vesk
