/*
 * Connects the scene, timer and key editors to the rest of the workspace: it sends a command frame
 * to a gateway, asks the device, scene and timer editors for names, and normalises an action's
 * address for its kind while filling in its name.
 */
#include "editors/editor_links.hpp"

#include "comm/tcp_cmd.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"

namespace vesk {

bool SendItemCommand(tTcpCmd& cmd, const std::string& host, uint16_t port, const std::string& frame,
                     int readTimeoutMs) {
    // An empty reply counts as failure; the outcome is logged either way.
    bool ok = !cmd.execute(host, port, frame, readTimeoutMs).empty();
    LogLine(ok ? "发送指令完成!" : "发送指令失败!");
    return ok;
}

std::string PortNotesIn(const TWorkspace& ws, const std::string& ip, int device, int port) {
    const TEditor* dev = ws.Editor(catDevices);
    return dev ? dev->PortNotes(ip, device, port) : std::string();
}

std::string SceneNameIn(const TWorkspace& ws, const std::string& ip, int64_t number) {
    const TEditor* scenes = ws.Editor(catScenes);
    return scenes ? scenes->ItemNameOf(ip, number) : std::string();
}

std::string TimerNameIn(const TWorkspace& ws, const std::string& ip, int64_t number) {
    const TEditor* timers = ws.Editor(catTimers);
    return timers ? timers->ItemNameOf(ip, number) : std::string();
}

TActionNames ActionNamesIn(const TWorkspace& ws) {
    TActionNames names;
    // The lambdas capture ws by reference, so the returned names can only be used while ws lives.
    names.portNotes = [&ws](const std::string& ip, int device, int port) {
        return PortNotesIn(ws, ip, device, port);
    };
    names.sceneName = [&ws](const std::string& ip, int64_t n) { return SceneNameIn(ws, ip, n); };
    names.timerName = [&ws](const std::string& ip, int64_t n) { return TimerNameIn(ws, ip, n); };
    return names;
}

void RefreshAction(const TActionNames& names, const std::string& host, const TType* kind,
                   std::string& idAddr, std::string& name) {
    // No type: the name is cleared and the address is left as typed.
    if (!kind) {
        name.clear();
        return;
    }
    int first = -1, second = -1;
    if (!TStringLib::ParseAddress(idAddr, first, second)) {
        // Kept as typed: the compile and "设置" refuse it, where "1" would quietly drive
        // device 1.
        name.clear();
        return;
    }
    // Kinds 4 to 6 address a single number: a second part is dropped ("7,2" becomes "7"); kind 5
    // takes a timer's name, kind 6 no name, kind 4 a scene's name.
    if (kind->id >= 4 && kind->id <= 6) {
        if (second >= 0) idAddr = std::to_string(first);
        if (kind->id == 6)
            name.clear();
        else if (kind->id == 5)
            name = names.timerName(host, first);
        else
            name = names.sceneName(host, first);
        return;
    }
    // Every other kind addresses a device port; a bare device number gets port 1, so "3" becomes
    // "3,1" and the notes of port 1 of device 3 are looked up.
    if (second == -1) {
        idAddr = std::to_string(first) + ",1";
        second = 1;
    }
    name = names.portNotes(host, first, second);
}

void RefreshAction(const TWorkspace& ws, const std::string& host, const TType* kind,
                   std::string& idAddr, std::string& name) {
    RefreshAction(ActionNamesIn(ws), host, kind, idAddr, name);
}

// Same label form as the item editors' HostLabel, but built from the default model.
std::string RenamedHostLabel(const std::string& ip, const TDevice* defaultModel) {
    return ip + " - (" + (defaultModel ? defaultModel->display : std::string("未识别设备")) + ")";
}

} // namespace vesk
