#pragma once
// The read-back dialog TfmReadFile ("读取至电脑"): lists the gateway's "/backup" and
// copies one entry into a directory of the computer.
#include "comm/file_manage.hpp"
#include "common/dialog.hpp"
#include "tools/host_choice.hpp"
#include "tools/tool_job.hpp"

#include <atomic>
#include <functional>
#include <string>

namespace vesk {

class TfmReadFile : public TDialog, public THostChoice {
  public:
    static constexpr const char* kCaption = "读取至电脑";
    static constexpr const char* kHostLabel = "主机   ";
    static constexpr const char* kDirLabel = "保存路径  ";
    static constexpr const char* kRemoteLabel = "设备文件   ";
    static constexpr const char* kRefreshCaption = "刷新"; // Button3
    static constexpr const char* kReadCaption = "读取";    // Button1
    static constexpr const char* kBackCaption = "返回";    // Button2
    static constexpr const char* kListPath = "/backup";
    static constexpr const char* kBackupDir = "backup/";
    static constexpr const char* kOverwriteQuestion = "文件已存在，是否覆盖？";

    TfmReadFile();

    // The gateways of the project's device tree.
    THostListFn listHosts;
    // Asked on the GUI thread before an existing file is replaced; default: the prompt.
    std::function<bool(const std::string& path)> confirmOverwrite;
    uint16_t cmdPort = kCommandPort;
    uint16_t filePort = kFilePort;
    tFileManage transfer;
    std::atomic<bool> cancel{false};

    std::string targetDir;
    TStrings remoteItems;
    std::string remoteName;
    // The last listing or read-back ended well.
    bool lastOk = false;

    // FormShow, then ShowModal.
    bool Execute();
    // On show: the hosts refilled; the typed host stays, or the first one is chosen.
    void FormShow();
    // "刷新": the listing of "/backup"; names that could leave the target directory are
    // logged and left out. The first entry is chosen.
    TToolJob RefreshClick();
    // "读取": checks the input and the target here (asking before replacing a file);
    // the job fetches "backup/" + name into the directory.
    TToolJob ReadClick();
    void Cancel() { cancel = true; }

    // A name from the gateway that is safe as one file name in the target directory:
    // not empty, no "/", "\", "..", control character, and one the file service takes.
    static bool IsSafeRemoteName(const std::string& name);
    // The target path: directory + "/" + name.
    static std::string TargetPath(const std::string& dir, const std::string& name);
};

} // namespace vesk
