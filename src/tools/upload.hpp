#pragma once
// The upload dialog TfmUpload: stores firmware ("system.prj"), the application archive
// ("vesk.prj") or any file ("backup/" + its name) on a gateway of the project.
#include "comm/file_manage.hpp"
#include "common/dialog.hpp"
#include "tools/host_choice.hpp"
#include "tools/tool_job.hpp"

#include <atomic>
#include <string>

namespace vesk {

class TfmUpload : public TDialog, public THostChoice {
  public:
    enum TKind { kFirmware = 1, kApplication = 2, kFile = 3 };
    static constexpr const char* kHostLabel = "主机   ";
    static constexpr const char* kFileLabel = "文件   ";
    static constexpr const char* kUploadCaption = "上传"; // Button1
    static constexpr const char* kBackCaption = "返回";   // Button2
    static constexpr const char* kFirmwareName = "system.prj";
    static constexpr const char* kApplicationName = "vesk.prj";
    static constexpr const char* kBackupDir = "backup/";

    TfmUpload() = default;

    // The gateways of the project's device tree.
    THostListFn listHosts;
    uint16_t filePort = kFilePort;
    // The transfer; the face points its progress at the gauge. Its cancel flag is cancel.
    tFileManage transfer;
    std::atomic<bool> cancel{false};

    int kind = kFile;
    std::string caption;
    std::string fileName;
    // The last upload arrived.
    bool lastOk = false;

    // Remembers the kind, captions the dialog, refills the hosts and shows it.
    bool OpenUpload(int uploadKind);
    // On show: the hosts refilled; the typed host stays, or the first one is chosen.
    void FormShow();
    // "上传": checks the input here; the returned job sends the file (none when refused).
    TToolJob UploadClick();
    // Abandons a running transfer between two blocks.
    void Cancel() { cancel = true; }

    static const char* CaptionOf(int kind);
    static const char* SuccessOf(int kind);
    // The name the gateway stores the file under; empty for an unknown kind.
    static std::string RemoteNameOf(int kind, const std::string& localFile);
};

} // namespace vesk
