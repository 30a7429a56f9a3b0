/*
 * Drives the discovery window's tree. A search adds top-level host nodes labelled address +
 * kHostSuffix. A fetch downloads a gateway's serial.json into a private temporary directory and
 * lists its entries as device nodes. An import copies a host with its devices, or a single device,
 * into the device tree as one change batch. The network steps are static and touch no tree, so
 * they can run off the GUI thread. The tree steps look hosts up again by label, because a node may
 * be gone by then.
 */
#include "tools/discovery.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "editors/app_device_name.hpp"
#include "project/application.hpp"

#include <cstdlib>
#include <unistd.h>

namespace vesk {

namespace {

constexpr const char* kSerialFile = "serial.json";
// Problems named in the log for one file; the rest are counted.
constexpr size_t kProblemLines = 10;

std::string PrivateTempDir() {
    // A non-empty TMPDIR is used, otherwise /tmp. An empty return means mkdtemp failed.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = JoinPath(base && *base ? base : "/tmp", "vesk-serial-XXXXXX");
    // mkdtemp fills in the XXXXXX directly in the string's buffer, so pattern becomes the created
    // path.
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

} // namespace

TfmSerial::TfmSerial(TAppDeviceName& devices, TApplicationVesk& project, tFileManage& files)
    : devices_(devices), project_(project), files_(files) {}

void TfmSerial::BeginSearch() {
    searching_ = true;
    tvDevices.Clear();
}

void TfmSerial::SearchJob(const std::function<void(const std::string&)>& onHost,
                          std::atomic<bool>* cancel, TUdpTarget target) {
    SearchReplies(kSearchReplyMs, onHost, cancel, std::move(target));
}

TTreeNode* TfmSerial::AddHostNode(const std::string& address) {
    const std::string label = address + kHostSuffix;
    // A repeated answer from the same address adds no second node and returns null.
    if (FindRootByText(label, tvDevices)) return nullptr;
    return tvDevices.Append(nullptr, label, nullptr);
}

void TfmSerial::EndSearch() {
    searching_ = false;
}

void TfmSerial::Search(std::atomic<bool>* cancel) {
    BeginSearch();
    // Everything runs on the calling thread, so searching_ is true only while this whole call
    // blocks.
    SearchJob([this](const std::string& a) { AddHostNode(a); }, cancel);
    EndSearch();
}

void TfmSerial::searchHosts(TStrings& list, std::atomic<bool>* cancel) {
    SearchHosts(list, cancel);
}

std::string TfmSerial::NodeAddress(const TTreeNode& hostNode) {
    const std::string& label = hostNode.Caption();
    // Everything before the first space; a label without a space gives the whole label.
    return label.substr(0, label.find(' '));
}

TTreeNode* TfmSerial::HostNode(const std::string& address) const {
    return FindRootByText(address + kHostSuffix, tvDevices);
}

TDeviceListResult TfmSerial::FetchJob(tFileManage& files, const std::string& address,
                                      uint16_t port) {
    // Never the working directory: a file of the same name there stays untouched.
    const std::string dir = PrivateTempDir();
    // Without a directory nothing is downloaded, and the none result is shown as a fetch failure.
    if (dir.empty()) return std::nullopt;
    const std::string local = JoinPath(dir, kSerialFile);
    TDeviceListResult result;
    if (files.download(address, port, kSerialFile, local)) {
        result = ReadSerialFile(local);
    }
    ::unlink(local.c_str());
    ::rmdir(dir.c_str());
    return result;
}

std::string TfmSerial::DeviceLabel(int id, const TDevice* dev) const {
    return "设备" + std::to_string(id) + " - (" + (dev ? dev->display : kUnknownModel) + ")";
}

void TfmSerial::ClearDeviceList(const std::string& address) {
    if (TTreeNode* host = HostNode(address))
        while (host->Count() > 0)
            tvDevices.Remove(host->Child(host->Count() - 1));
}

void TfmSerial::ShowDeviceList(const std::string& address, const TDeviceListResult& result) {
    TTreeNode* host = HostNode(address);
    if (!result) {
        LogLine(kMsgFetchFailed);
        return;
    }
    const auto& problems = result->problems;
    // At most kProblemLines problems are logged one by one. For example, 14 problems log 10 lines
    // plus one line counting the other 4.
    for (size_t i = 0; i < problems.size() && i < kProblemLines; ++i)
        LogLine(address + ": " + problems[i]);
    if (problems.size() > kProblemLines)
        LogLine(address + ": serial.json另有" + std::to_string(problems.size() - kProblemLines) +
                "处错误");
    // The problems are logged even when the host node is gone; only the tree update is skipped.
    if (!host) return;
    ClearDeviceList(address);
    for (const auto& e : result->entries) {
        auto data = std::make_unique<TSerialNodeData>();
        data->info.id = e.id;
        // An unknown model leaves dev null. DeviceLabel then shows kUnknownModel, and ImportDevice
        // refuses the entry.
        data->info.dev = devices_.Defs().FindDevice(e.model);
        data->info.devKey = e.model;
        const std::string label = DeviceLabel(e.id, data->info.dev);
        tvDevices.Append(host, label, std::move(data));
    }
}

void TfmSerial::fetchDeviceList(TTreeNode* hostNode) {
    // Only top-level nodes are hosts; device nodes and null are ignored.
    if (!hostNode || hostNode->Parent()) return;
    const std::string address = NodeAddress(*hostNode);
    ClearDeviceList(address);
    ShowDeviceList(address, FetchJob(files_, address, filePort));
}

bool TfmSerial::DoubleClickFetches(const TTreeNode* node) const {
    return node && !node->Parent();
}

bool TfmSerial::ImportDevice(const std::string& address, TTreeNode* deviceHost,
                             const TTreeNode& entry) {
    const auto* data = entry.DataAs<TSerialNodeData>();
    if (!data) return false;
    // A device already under deviceHost is skipped, so importing twice adds nothing.
    if (FindDeviceChild(data->info, deviceHost)) return false;
    if (!data->info.dev) {
        LogLine("未识别设备:" + entry.Caption());
        return false;
    }
    // Success is judged by the change in child count under deviceHost.
    const size_t before = deviceHost->Count();
    devices_.AddDevice(address, data->info.id, "", data->info.dev->model);
    return deviceHost->Count() != before;
}

void TfmSerial::importNode(TTreeNode* node) {
    if (!project_.IsOpen()) {
        LogLine("请先打开工程！");
        return;
    }
    if (!node || !tvDevices.Contains(node)) {
        LogLine(kMsgNoDevice);
        return;
    }
    // A device node imports only itself under its own host; a host node imports every device
    // listed under it.
    TTreeNode* hostNode = node->Parent() ? node->Parent() : node;
    const std::string address = NodeAddress(*hostNode);
    if (!IsIPv4(address)) return;
    // Every gateway and device added here is one step of the undo ring.
    TApplicationVesk::TChangeBatch batch(project_);
    // A null device-tree host stops the import before any device is added.
    TTreeNode* host = devices_.AddHost(address, kHostModel, "");
    if (!host) return;
    if (node == hostNode) {
        for (size_t i = 0; i < hostNode->Count(); ++i)
            ImportDevice(address, host, *hostNode->Child(i));
    } else {
        ImportDevice(address, host, *node);
    }
    if (onExpand) onExpand(host);
}

} // namespace vesk
