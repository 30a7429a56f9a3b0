/*
 * Checks the upload dialog's input and builds the job that stores a local file on the chosen
 * gateway. OpenUpload records the kind and caption, refills the hosts through FormShow, then shows
 * the dialog modally. UploadClick refuses an empty, missing, directory or wrongly named firmware
 * path by logging why and returning an empty job. Otherwise it copies the host, port, remote name
 * and success text into the job so work can run off the GUI thread; work and done share only a
 * heap result flag, which done copies into lastOk.
 */
#include "tools/upload.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"

#include <memory>

namespace vesk {

namespace {
constexpr const char* kMsgEmpty = "输入不能空！";
constexpr const char* kMsgMissing = "上传文件不存在！";
constexpr const char* kMsgFirmwareName = "固件文件名必须为system.prj！";
} // namespace

const char* TfmUpload::CaptionOf(int k) {
    switch (k) {
    case kFirmware:
        return "更新固件";
    case kApplication:
        return "上传应用";
    default:
        return "上传文件";
    }
}

const char* TfmUpload::SuccessOf(int k) {
    switch (k) {
    case kFirmware:
        return "更新成功等待设备重启！";
    case kApplication:
        return "更新应用等待设备重启！";
    default:
        return "";
    }
}

// Firmware and application get fixed remote names; a plain file keeps its own name under
// kBackupDir, so a local a.csv becomes backup/a.csv.
std::string TfmUpload::RemoteNameOf(int k, const std::string& localFile) {
    switch (k) {
    case kFirmware:
        return kFirmwareName;
    case kApplication:
        return kApplicationName;
    case kFile:
        return kBackupDir + FileNameOf(localFile);
    default:
        return {};
    }
}

bool TfmUpload::OpenUpload(int uploadKind) {
    kind = uploadKind;
    caption = CaptionOf(kind);
    FormShow();
    return ShowModal();
}

void TfmUpload::FormShow() {
    TStrings hosts;
    if (listHosts) listHosts(hosts);
    TakeHosts(std::move(hosts), true);
}

TToolJob TfmUpload::UploadClick() {
    const std::string file = Trim(fileName);
    if (file.empty()) {
        LogLine(kMsgEmpty);
        return {};
    }
    // A path naming a directory is refused even when FileExists accepts it.
    if (!FileExists(file) || DirectoryExists(file)) {
        LogLine(kMsgMissing);
        return {};
    }
    // Firmware is stored under the fixed name system.prj, so only a file already named that way is
    // accepted.
    if (kind == kFirmware && FileNameOf(file) != kFirmwareName) {
        LogLine(kMsgFirmwareName);
        return {};
    }
    const std::string remote = RemoteNameOf(kind, file);
    // An unknown kind gives an empty remote name and is dropped without a log line.
    if (remote.empty()) return {};
    const std::string host = Trim(hostAddress);
    const uint16_t port = filePort;
    const std::string success = SuccessOf(kind);
    tFileManage* fm = &transfer;
    // Reset before each upload so an earlier Cancel does not stop this one; the transfer reads the
    // member through fm->cancel, so Cancel from the GUI thread reaches it.
    cancel = false;
    fm->cancel = &cancel;
    // Cleared now so a refused or still running upload never reports the previous result.
    lastOk = false;
    // work and done run at different times and the job outlives this call, so the result lives on
    // the heap.
    auto ok = std::make_shared<bool>(false);
    TToolJob job;
    job.work = [=] {
        *ok = fm->upload(host, port, remote, file);
        if (*ok && !success.empty()) LogLine(success);
    };
    job.done = [this, ok] { lastOk = *ok; };
    return job;
}

} // namespace vesk
