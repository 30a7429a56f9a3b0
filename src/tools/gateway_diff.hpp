#pragma once
// "与网关比较": the gateway's present "vesk.prj" against a compile of the project for that
// gateway made in a scratch directory (the project's objs/ is not touched), object file
// by object file; for a changed JSON file, the entries that differ.
#include "comm/file_manage.hpp"
#include "project/application.hpp"

#include <string>
#include <vector>

namespace vesk {

struct TObjectDiff {
    enum TKind { Added, Removed, Changed } kind = Changed;
    std::string file;
    // For a changed JSON file: "第k项: old → new" per entry that differs.
    std::vector<std::string> entries;
};

struct TGatewayDiff {
    bool ok = false; // false: could not read the gateway or compile; see error
    std::string error;
    std::vector<TObjectDiff> files;
};

// The differences between two archives' entries: added = only in project.
std::vector<TObjectDiff> DiffArchives(const std::string& gatewayArchive,
                                      const std::string& projectArchive, std::string& error);
TGatewayDiff DiffWithGateway(TApplicationVesk& app, const std::string& host, uint16_t filePort,
                             const TFileManageOptions& options);
// One line per file ("新增 s3.json", "删除 …", "修改 …") and an indented line per entry.
std::string FormatDiff(const std::vector<TObjectDiff>& files);

} // namespace vesk
