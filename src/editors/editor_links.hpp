#pragma once
// What the item and key editors share: how they reach a gateway, and the names other
// editors of the workspace give to what an action addresses.
#include "catalogue/sys_defines.hpp"
#include "comm/vesk_protocol.hpp"
#include "editors/workspace.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

class tTcpCmd;
class tFileManage;

// How the scene and timer editors reach a gateway. The defaults are the product's
// ports; the tools and tests point them elsewhere.
struct TGatewayLink {
    uint16_t cmdPort = kCommandPort;
    uint16_t filePort = kFilePort;
    int readTimeoutMs = 500;
    // Shared clients (one per program); none: the editor's own.
    tTcpCmd* tcpCmd = nullptr;
    tFileManage* fileManage = nullptr;
};

// Runs a scene or timer frame exchange and logs "发送指令完成!"/"发送指令失败!".
bool SendItemCommand(tTcpCmd& cmd, const std::string& host, uint16_t port, const std::string& frame,
                     int readTimeoutMs);

// The PortNotes and TimerNameOf/SceneNameOf lookups of the other editors in ws; empty
// when the editor or the item is missing.
std::string PortNotesIn(const TWorkspace& ws, const std::string& ip, int device, int port);
std::string SceneNameIn(const TWorkspace& ws, const std::string& ip, int64_t number);
std::string TimerNameIn(const TWorkspace& ws, const std::string& ip, int64_t number);

// Where an action's name comes from.
struct TActionNames {
    std::function<std::string(const std::string& ip, int device, int port)> portNotes;
    std::function<std::string(const std::string& ip, int64_t number)> sceneName;
    std::function<std::string(const std::string& ip, int64_t number)> timerName;
};
// The names the device, scene and timer editors of ws give.
TActionNames ActionNamesIn(const TWorkspace& ws);

// One action of a scene, timer or key grid: normalises the address for its kind and
// fills the name from the port, scene or timer it addresses.
void RefreshAction(const TActionNames& names, const std::string& host, const TType* kind,
                   std::string& idAddr, std::string& name);
void RefreshAction(const TWorkspace& ws, const std::string& host, const TType* kind,
                   std::string& idAddr, std::string& name);

// The label a gateway of the scene or timer tree gets when the device tree gives it a
// new address: the model the editor gives its own gateways, whatever model it keeps.
std::string RenamedHostLabel(const std::string& ip, const TDevice* defaultModel);

} // namespace vesk
