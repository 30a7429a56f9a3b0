// vesk discover | serial | import | setip: the gateways of a network by broadcast,
// their device lists, their import into a project and their network settings.
#include "cli/project_file.hpp"
#include "cli/registry.hpp"
#include "comm/udp_link.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "project/application.hpp"
#include "tools/discovery.hpp"
#include "tools/net_settings.hpp"

#include <cstdio>
#include <set>
#include <string>

namespace vesk::cli {

namespace {

struct TUdpOptions : TPorts {
    std::string host;
    std::string broadcast = kBroadcastAll;
};

void AddUdpOptions(CLI::App* sub, TUdpOptions& o, bool needsHost) {
    if (needsHost) sub->add_option("--host", o.host, "Gateway IPv4 address")->required();
    sub->add_option("--broadcast", o.broadcast,
                    "Where searches and setip go: a network's broadcast address, or "
                    "255.255.255.255 for every network")
        ->capture_default_str();
    AddPortOptions(sub, o);
    AddCatalogueOption(sub);
}

// Takes the target; false (logged) for a broadcast address that is not IPv4.
bool UseTarget(const TUdpOptions& o) {
    const std::string address = CanonicalIPv4(Trim(o.broadcast));
    if (address.empty()) {
        LogLine("输入参数非法");
        return false;
    }
    SetUdpTarget({address, static_cast<uint16_t>(o.udpPort)});
    return true;
}

// Log lines of a search go to standard error, so standard output holds only results.
class TStderrLog : public ILogSink {
  public:
    void Line(const std::string& text) override {
        std::fputs(text.c_str(), stderr);
        std::fputc('\n', stderr);
    }
    void Clear() override {}
};

TUdpOptions g_discover;

int Discover() {
    if (!UseTarget(g_discover)) return 1;
    std::set<std::string> seen;
    TStrings order;
    {
        TStderrLog err;
        TLogScope scope(&err);
        SearchReplies(kSearchReplyMs, [&](const std::string& address) {
            if (seen.insert(address).second) {
                order.push_back(address);
                std::printf("%s\n", address.c_str());
                std::fflush(stdout);
            }
        });
    }
    return order.empty() ? 1 : 0;
}

// The host's device list in the discovery window's form, for serial and import.
struct TFetched {
    TVeskApp* app = MakeApp();
    TfmSerial form{app->devices, app->project, app->fileManage};
    TTreeNode* host = nullptr;
};

TUdpOptions g_serial;

// A list that came but holds nothing usable (not JSON, no "serial") is a failure, not an
// empty gateway; a list with some bad entries still shows the good ones.
bool Usable(const TDeviceListResult& result) {
    return result && !(result->entries.empty() && !result->problems.empty());
}

int Serial() {
    TFetched f;
    const std::string host = CanonicalIPv4(Trim(g_serial.host));
    if (host.empty()) {
        LogLine("输入参数非法");
        return 1;
    }
    f.form.filePort = static_cast<uint16_t>(g_serial.filePort);
    f.host = f.form.AddHostNode(host);
    const auto result = TfmSerial::FetchJob(f.app->fileManage, host, f.form.filePort);
    f.form.ShowDeviceList(host, result);
    for (size_t i = 0; i < f.host->Count(); ++i)
        LogLine(EscapeControls(f.host->Child(i)->Caption()));
    return Usable(result) ? 0 : 1;
}

TUdpOptions g_import;
std::string g_importProject;

int Import() {
    const std::string host = CanonicalIPv4(Trim(g_import.host));
    if (host.empty()) {
        LogLine("输入参数非法");
        return 1;
    }
    const std::string path = AbsolutePath(Trim(g_importProject));
    TFetched f;
    TApplicationVesk& project = f.app->project;
    // A missing file starts from the template, as a new project does.
    if (FileExists(path)) {
        if (!project.OpenProject(path, true)) return 1;
    } else {
        if (!project.SetProject(DirOf(path), FileNameOf(path))) return 1;
        project.LoadTemplate();
    }
    f.form.filePort = static_cast<uint16_t>(g_import.filePort);
    f.host = f.form.AddHostNode(host);
    const auto result = TfmSerial::FetchJob(f.app->fileManage, host, f.form.filePort);
    f.form.ShowDeviceList(host, result);
    if (!Usable(result)) return 1;
    f.form.importNode(f.host);
    if (!project.SaveProject(project.ProjectPath())) return 1;
    LogLine("工程保存完毕！");
    return 0;
}

TUdpOptions g_setip;
std::string g_newIp, g_newMask, g_newGateway;
bool g_dhcp = false;

int SetIp() {
    if (!UseTarget(g_setip)) return 1;
    TfmUdpset d;
    d.hostAddress = g_setip.host;
    d.newAddress = g_newIp;
    d.newMask = g_newMask;
    d.newGateway = g_newGateway;
    d.obtainAutomatically = g_dhcp;
    return d.Change() ? 0 : 1;
}

const TRegistrar reg("discover", [](CLI::App& app) {
    auto* discover = app.add_subcommand(
        "discover", "Find gateways by broadcast: each answering address once, in reply order");
    AddUdpOptions(discover, g_discover, false);
    discover->callback([] { SetExitCode(Discover()); });

    auto* serial = app.add_subcommand("serial", "Print a gateway's device list (its serial.json)");
    AddUdpOptions(serial, g_serial, true);
    serial->callback([] { SetExitCode(Serial()); });

    auto* import = app.add_subcommand(
        "import", "Import a gateway with its device list into a project file and save it");
    import->add_option("PROJECT", g_importProject, "Project file (made when missing)")->required();
    AddUdpOptions(import, g_import, true);
    import->callback([] { SetExitCode(Import());
});

auto* setip = app.add_subcommand("setip", "Change a gateway's network settings");
AddUdpOptions(setip, g_setip, true);
setip->add_option("--ip", g_newIp, "New address")->required();
setip->add_option("--mask", g_newMask, "New mask")->required();
setip->add_option("--gateway", g_newGateway, "New gateway")->required();
setip->add_flag("--dhcp", g_dhcp, "Obtain the address automatically");
setip->callback([] { SetExitCode(SetIp()); });
});

} // namespace

} // namespace vesk::cli
