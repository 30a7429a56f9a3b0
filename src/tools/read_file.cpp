/*
 * Lists the gateway's backup directory and downloads one entry of it into a local directory. Each
 * is a TToolJob: its work runs the transfer, and its done writes the outcome into the dialog's
 * fields. Both jobs clear the dialog's cancel flag and hand it to transfer, so Cancel sets the
 * flag that the running transfer holds. Names from the gateway pass IsSafeRemoteName twice: once
 * when the listing arrives and again just before a read.
 */
#include "tools/read_file.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"

#include <memory>
#include <sys/stat.h>

namespace vesk {

namespace {

constexpr const char* kMsgEmpty = "输入不能空！";
constexpr const char* kMsgBadName = "设备文件名非法，已拒绝: ";

// The name as a log line can show it: control characters become "?".
std::string Printable(const std::string& name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // A name holding a newline is logged with "?" in its place, so the entry stays on one log
        // line.
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return out;
}

bool PathTaken(const std::string& path) {
    struct stat st;
    // lstat, not stat, so a symbolic link at the target counts as taken even when it points
    // nowhere, and the question is asked.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TfmReadFile::TfmReadFile() {
    confirmOverwrite = [](const std::string&) {
        return Prompt().Ask(kOverwriteQuestion, false) == TAnswer::Yes;
    };
}

bool TfmReadFile::IsSafeRemoteName(const std::string& name) {
    // ".." is refused anywhere in the name, even inside a longer one such as "a..b".
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\') return false;
    // Control characters, "$" and names the wire cannot carry.
    return tFileManage::IsValidRemoteName(name);
}

std::string TfmReadFile::TargetPath(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

bool TfmReadFile::Execute() {
    FormShow();
    return ShowModal();
}

void TfmReadFile::FormShow() {
    TStrings hosts;
    if (listHosts) listHosts(hosts);
    TakeHosts(std::move(hosts), true);
}

TToolJob TfmReadFile::RefreshClick() {
    remoteItems.clear();
    remoteName.clear();
    auto list = std::make_shared<TStrings>();
    tFileManage* fm = &transfer;
    cancel = false;
    fm->cancel = &cancel;
    const std::string host = Trim(hostAddress);
    const uint16_t port = cmdPort;
    lastOk = false;
    auto ok = std::make_shared<bool>(false);
    TToolJob job;
    job.work = [fm, list, host, port, ok] {
        *ok = fm->listDirectory(host, port, std::string(kListPath) + '\0', *list);
    };
    job.done = [this, list, ok] {
        lastOk = *ok;
        remoteItems.clear();
        for (const auto& name : *list) {
            if (IsSafeRemoteName(name))
                remoteItems.push_back(name);
            else
                LogLine(kMsgBadName + Printable(name));
        }
        remoteName = remoteItems.empty() ? std::string() : remoteItems.front();
    };
    return job;
}

TToolJob TfmReadFile::ReadClick() {
    const std::string dir = StripTrailingSlash(Trim(targetDir));
    const std::string name = remoteName;
    // Emptiness is judged on the trimmed text before the slash is stripped. A directory that is
    // empty only after stripping is taken as "/" when the target is built.
    if (Trim(targetDir).empty() || name.empty()) {
        LogLine(kMsgEmpty);
        return {};
    }
    if (!IsSafeRemoteName(name)) {
        LogLine(kMsgBadName + Printable(name));
        return {};
    }
    const std::string target = TargetPath(dir.empty() ? "/" : dir, name);
    // An existing target is replaced only when confirmOverwrite is set and agrees; with none set,
    // the read is dropped.
    if (PathTaken(target) && !(confirmOverwrite && confirmOverwrite(target))) return {};
    tFileManage* fm = &transfer;
    cancel = false;
    fm->cancel = &cancel;
    const std::string host = Trim(hostAddress);
    const uint16_t port = filePort;
    lastOk = false;
    auto ok = std::make_shared<bool>(false);
    TToolJob job;
    job.work = [fm, host, port, name, target, ok] {
        *ok = fm->download(host, port, kBackupDir + name, target);
    };
    job.done = [this, ok] { lastOk = *ok; };
    return job;
}

} // namespace vesk
