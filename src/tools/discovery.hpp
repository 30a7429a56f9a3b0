#pragma once
// The discovery window TfmSerial ("在线搜索"): the gateways that answer "search all",
// each one's device list from its "serial.json", and their import into the device
// tree. Network waits are split from the tree work so the GUI can run them on a
// worker thread and apply the results on its own; the synchronous forms serve the CLI
// and tests.
#include "comm/file_manage.hpp"
#include "comm/serial_list.hpp"
#include "comm/udp_link.hpp"
#include "common/tree_model.hpp"
#include "editors/dev_node_data.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace vesk {

class TAppDeviceName;
class TApplicationVesk;

// Data of a device node of the discovery tree.
class TSerialNodeData : public TNodeData {
  public:
    TDevInfor info;
    TNodeKind Kind() const override { return TNodeKind::Other; }
    std::optional<int64_t> OrderKey() const override { return std::nullopt; }
};

// What a device-list fetch brought: none when the file did not arrive.
using TDeviceListResult = std::optional<TSerialList>;

class TfmSerial {
  public:
    static constexpr const char* kCaption = "在线搜索";
    static constexpr const char* kSearchCaption = "搜索";
    static constexpr const char* kImportCaption = "导入";
    static inline const std::string kHostSuffix = std::string(" - (") + kHostModel + ")";
    static constexpr const char* kUnknownModel = "未设别设备";
    static constexpr const char* kMsgFetchFailed = "读取失败！！";
    static constexpr const char* kMsgNoDevice = "请选择设备！";

    TfmSerial(TAppDeviceName& devices, TApplicationVesk& project, tFileManage& files);

    // The discovery tree tvDevices: hosts at the top, their devices below.
    TTreeModel tvDevices;
    // Where device lists are fetched (the file service).
    uint16_t filePort = kFilePort;
    // Asked to show a device-tree node expanded with all its children.
    std::function<void(TTreeNode* deviceTreeNode)> onExpand;

    // "搜索" is enabled unless a search runs.
    bool SearchEnabled() const { return !searching_; }

    // Search in steps: BeginSearch and EndSearch on the GUI thread, SearchJob on a
    // worker handing each answering address to onHost (which the GUI posts to
    // AddHostNode).
    void BeginSearch();
    static void SearchJob(const std::function<void(const std::string&)>& onHost,
                          std::atomic<bool>* cancel, TUdpTarget target = UdpTarget());
    // A top-level node address + " - (HX300R)" unless one is there; the node or none.
    TTreeNode* AddHostNode(const std::string& address);
    void EndSearch();
    // The whole search at once.
    void Search(std::atomic<bool>* cancel = nullptr);

    // The answering hosts' addresses, repeats included (800 ms reply time-out).
    static void searchHosts(TStrings& list, std::atomic<bool>* cancel = nullptr);

    // The address a host node's label starts with.
    static std::string NodeAddress(const TTreeNode& hostNode);

    // Device list in steps: FetchJob on a worker (the file goes to a private temporary
    // file that is removed afterwards), ShowDeviceList on the GUI thread for the host
    // node of that address (if it is still there).
    static TDeviceListResult FetchJob(tFileManage& files, const std::string& address,
                                      uint16_t port);
    void ShowDeviceList(const std::string& address, const TDeviceListResult& result);
    // Before the fetch: the host node's children go.
    void ClearDeviceList(const std::string& address);
    void fetchDeviceList(TTreeNode* hostNode);

    // "导入" or a double-click on a device node: the host node with its devices, or one
    // device, into the device tree, as one undo step.
    void importNode(TTreeNode* node);

    // Double-click: a host node fetches its list (returns true: the caller runs the
    // fetch), a device node is imported at once (false).
    bool DoubleClickFetches(const TTreeNode* node) const;

    // The label of a device entry.
    std::string DeviceLabel(int id, const TDevice* dev) const;

  private:
    TTreeNode* HostNode(const std::string& address) const;
    // Adds one entry under deviceHost; true when the device tree changed.
    bool ImportDevice(const std::string& address, TTreeNode* deviceHost, const TTreeNode& entry);

    TAppDeviceName& devices_;
    TApplicationVesk& project_;
    tFileManage& files_;
    bool searching_ = false;
};

} // namespace vesk
