#pragma once
// "与网关比较": the gateway's present "vesk.prj" against a compile of the project for that
// gateway made in a scratch directory (the project's objs/ is not touched), object file
// by object file; for a changed object file, the entries that differ, said as the
// editor says them ("场景3 动作2: 值 0,0,0,50 → 0,0,0,80").
#include "comm/file_manage.hpp"
#include "common/tree_model.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "tools/host_choice.hpp"
#include "tools/tool_job.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct TObjectDiff {
    enum TKind { Added, Removed, Changed } kind = Changed;
    std::string file;
    // For a changed file: one line per entry that differs, gateway → project.
    std::vector<std::string> entries;
};

struct TGatewayDiff {
    bool ok = false; // false: could not read the gateway or compile; see error
    std::string error;
    bool compileErrors = false; // the project's side lacks what its compile refused
    std::vector<TObjectDiff> files;
};

// The entries of object file name that differ between the gateway's bytes and the
// project's (empty when they are the same).
std::vector<std::string> DiffObjectFile(const std::string& name, const std::string& gatewayBytes,
                                        const std::string& projectBytes);
// The differences between two archives' entries: added = only in project. An empty
// projectArchive path: the project has no object files for the gateway.
std::vector<TObjectDiff> DiffArchives(const std::string& gatewayArchive,
                                      const std::string& projectArchive, std::string& error);

// The project's side, made on the thread that owns the project (the compile reads the
// editors): the project compiled for host into a scratch directory removed with it.
class TDiffPreparation {
  public:
    TDiffPreparation();
    ~TDiffPreparation();
    TDiffPreparation(const TDiffPreparation&) = delete;
    TDiffPreparation& operator=(const TDiffPreparation&) = delete;

    std::string host;
    std::string error;          // not empty: nothing to compare
    std::string scratch;        // the scratch directory
    std::string projectArchive; // empty: the project has nothing for the gateway
    bool compileErrors = false;
};
std::unique_ptr<TDiffPreparation> PrepareGatewayDiff(TApplicationVesk& app,
                                                     const std::string& host);
// The gateway's side and the comparison; any thread (it waits on the network).
TGatewayDiff FetchAndDiff(const TDiffPreparation& prepared, uint16_t filePort,
                          const TFileManageOptions& options);
// Both, on the calling thread.
TGatewayDiff DiffWithGateway(TApplicationVesk& app, const std::string& host, uint16_t filePort,
                             const TFileManageOptions& options);
// One line per file ("新增 s3.json", "删除 …", "修改 …") and an indented line per entry.
std::vector<std::string> DiffReport(const std::vector<TObjectDiff>& files);
std::string FormatDiff(const std::vector<TObjectDiff>& files);

// The window of "与网关比较": the gateway to compare (the gateway of the selection by
// default), then the result as lines, "相同" when there is no difference, or the error.
class TfmGatewayDiff : public THostChoice {
  public:
    static constexpr const char* kCaption = "与网关比较";
    static constexpr const char* kHostLabel = "网关";
    static constexpr const char* kCompareCaption = "比较";
    static constexpr const char* kCloseCaption = "关闭";
    static constexpr const char* kSame = "相同";
    static constexpr const char* kRunning = "正在比较…";
    static constexpr const char* kCompileErrors = "工程编译有错误，未编译的行不在比较之内";

    explicit TfmGatewayDiff(TApplicationVesk& app);

    // The gateway of the selected node of the category shown (or of the project's first
    // gateway); fills hostItems with the project's gateways.
    void Execute(std::optional<TCategory> shown);
    // Compiles on the calling thread, reads and compares in work.
    TToolJob CompareClick();

    std::vector<std::string> lines; // the result as shown
    uint16_t filePort = kFilePort;
    TFileManageOptions fileOptions;
    std::function<void()> onShowModal;
    std::function<void()> onResult;

  private:
    TApplicationVesk& app_;
};

// The gateway a tree node belongs to ("" when none).
std::string GatewayOfNode(const TTreeNode* node);

} // namespace vesk
