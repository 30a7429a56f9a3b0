// vesk check: what "检查工程" finds, one line per finding. vesk diff: "与网关比较".
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "tools/commission_check.hpp"
#include "tools/gateway_diff.hpp"

#include <cstdio>
#include <string>

namespace vesk::cli {

namespace {

struct TCheckOptions {
    std::string project;
    std::string host;
};
TCheckOptions g_check;

// Exit 2 when the project cannot be opened, 1 when any finding would stop a compile, else 0;
// findings that do not stop a compile are printed but leave the code at 0.
int RunCheck(const TCheckOptions& o) {
    TApplicationVesk* app = OpenProjectReadOnly(o.project);
    if (!app) return 2;
    const auto findings = CheckProject(*app, o.host);
    for (const auto& f : findings)
        std::printf("%s\n", EscapeControls(FindingLine(f)).c_str());
    return AnyFailsCompile(findings) ? 1 : 0;
}

struct TDiffOptions : TPorts {
    std::string project;
    std::string host;
};
TDiffOptions g_diff;

// Exit 2 when the project cannot be opened or the comparison could not run, 1 when any file
// differs, 0 when none does. Compile errors are logged but do not change the code.
int RunDiff(const TDiffOptions& o) {
    TApplicationVesk* app = OpenProjectReadOnly(o.project);
    if (!app) return 2;
    // The file port is narrowed to 16 bits for DiffWithGateway.
    const TGatewayDiff d = DiffWithGateway(*app, o.host, static_cast<uint16_t>(o.filePort), {});
    if (!d.ok) {
        LogLine(d.error);
        return 2;
    }
    if (d.compileErrors) LogLine(TfmGatewayDiff::kCompileErrors);
    std::fputs(FormatDiff(d.files).c_str(), stdout);
    return d.files.empty() ? 0 : 1;
}

const TRegistrar reg("check", [](CLI::App& app) {
    auto* check = app.add_subcommand(
        "check", "Find what a compile would refuse and what would misbehave; writes nothing");
    check->add_option("PROJECT", g_check.project, "Project file")->required();
    // For check --host is optional and narrows the findings to one gateway; diff requires it.
    check->add_option("--host", g_check.host, "Only this gateway");
    AddCatalogueOption(check);
    check->callback([] { SetExitCode(RunCheck(g_check)); });

    auto* diff = app.add_subcommand(
        "diff", "Compare the gateway's vesk.prj with a fresh compile of the project for it");
    diff->add_option("PROJECT", g_diff.project, "Project file")->required();
    diff->add_option("--host", g_diff.host, "Gateway IPv4 address")->required();
    AddPortOptions(diff, g_diff);
    AddCatalogueOption(diff);
    diff->callback([] { SetExitCode(RunDiff(g_diff)); });
});

} // namespace

} // namespace vesk::cli
