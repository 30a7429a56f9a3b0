#pragma once
// The compile dialog TCompileDialog ("编译主机"): the gateway drop-down ComboBox1 with "编译",
// "下载" and "返回". The GUI shows the list and text, copies typed text back into
// hostAddress and runs the download job on a worker thread.
#include "common/dialog.hpp"
#include "common/strings.hpp"
#include "project/compile.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vesk {

class TCompileDialog : public TDialog {
  public:
    static constexpr const char* kCaption = "编译主机";
    static constexpr const char* kHostLabel = "主机   ";
    static constexpr const char* kCompileCaption = "编译";  // Button1
    static constexpr const char* kDownloadCaption = "下载"; // Button3
    static constexpr const char* kBackCaption = "返回";     // Button2 closes the dialog
    static constexpr const char* kCompileAllCaption = "全部编译";
    static constexpr const char* kDownloadAllCaption = "全部下载";

    explicit TCompileDialog(TApplicationVesk& app);

    TStrings hostItems;
    std::string hostAddress;

    // Where "下载" sends the archive; the defaults are the product's.
    uint16_t filePort = kFilePort;
    TFileManageOptions fileOptions;
    // Handed to every download job; the GUI points them at GGProcess and its Cancel.
    TTransferControl transfer;
    // "下载" reads the archive back and compares it.
    bool verify = true;
    int jobs = 4;
    // The report of the last "全部编译"/"全部下载", one line per gateway (kept on the
    // dialog's own thread).
    std::string lastReport;

    // On showing: the list refilled with the device tree's gateways in tree order; the
    // last text stays, or the first gateway is chosen when there was none.
    void FormShow();
    // FormShow, then ShowModal.
    bool Execute();

    // "编译": saves and compiles for the trimmed text; the dialog stays open.
    bool CompileClick();

    // "下载", on the GUI thread: trims the text and writes it back, checks the archive
    // ("工程编译文件不存在!" when there is none) and asks "编译有错误，确定要下载吗？"
    // for one whose compile logged a failing line. Returns the transfer to run on a
    // worker thread (true when the archive arrived), or none when nothing is to be sent.
    using TDownloadJob = std::function<bool()>;
    TDownloadJob DownloadClick();

    // "全部编译": one save, every gateway of the device tree compiled; the report is logged
    // and kept in lastReport. False when any gateway failed.
    bool CompileAllClick();
    // "全部下载": the job sending every gateway's archive (jobs at once) with
    // verification; onProgress(index, percent) per gateway. The job logs the report, leaves
    // it in *report for the caller to take once the job has ended, and returns false when
    // any gateway failed. None without an open project or gateways.
    using TProgressFn = std::function<void(size_t index, int percent)>;
    TDownloadJob DownloadAllClick(TProgressFn onProgress, std::shared_ptr<std::string> report);

  private:
    TApplicationVesk& app_;
};

} // namespace vesk
