#pragma once
// Large projects for benchmarks: gateways with devices and named ports in the project
// file format, and as the shape asks their scenes, timers, panel keys and virtual keys.
#include "common/paths.hpp"
#include "project/snapshot_content.hpp"

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vesk::bench {

struct TProjectShape {
    int gateways = 32;
    int devicesPerGateway = 64;
    int portsPerDevice = 8;
    std::string gatewayModel = "HX300R";
    std::string deviceModel = "RM08";
    std::string portType = "t01_switch";
    // Scenes and timers of every gateway, each acting on the gateway's own ports.
    int scenesPerGateway = 0;
    int actionsPerScene = 16;
    int timersPerGateway = 0;
    int actionsPerTimer = 8;
    // KP04 panels of every gateway (four keys each) and its virtual keys.
    int panelsPerGateway = 0;
    int virtualKeysPerGateway = 0;
};

// A large installation as sites have them: 32 gateways of 64 eight-port devices, 200
// scenes of 16 actions, 100 timers of 8 actions, 16 panels and 32 virtual keys each.
inline TProjectShape InstallationShape() {
    TProjectShape s;
    s.scenesPerGateway = 200;
    s.actionsPerScene = 16;
    s.timersPerGateway = 100;
    s.actionsPerTimer = 8;
    s.panelsPerGateway = 16;
    s.virtualKeysPerGateway = 32;
    return s;
}

inline std::string GatewayIp(int index) {
    return "10.0." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

inline void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

// "d,p" of the k-th port of a gateway, cycling through its devices and ports.
inline std::string PortAddress(const TProjectShape& shape, int k) {
    const int ports = shape.devicesPerGateway * shape.portsPerDevice;
    const int n = ports > 0 ? k % ports : 0;
    const int perDevice = shape.portsPerDevice > 0 ? shape.portsPerDevice : 1;
    return std::to_string(n / perDevice + 1) + "," + std::to_string(n % perDevice + 1);
}

// The scene and timer sections as the editors write them: every gateway's host entry,
// with its numbered items and their actions.
inline void FillScenesAndTimers(pugi::xml_node root, const TProjectShape& shape) {
    pugi::xml_node scene = root.child("scene");
    pugi::xml_node timer = root.child("timer");
    for (int g = 0; g < shape.gateways; ++g) {
        for (pugi::xml_node section : {scene, timer}) {
            pugi::xml_node host = section.append_child("host");
            AddText(host, "ip", GatewayIp(g));
            AddText(host, "dev", shape.gatewayModel);
            AddText(host, "infor", "");
            pugi::xml_node list = host.append_child("list");
            const bool isScene = section == scene;
            const int items = isScene ? shape.scenesPerGateway : shape.timersPerGateway;
            for (int i = 1; i <= items; ++i) {
                pugi::xml_node item = list.append_child(isScene ? "scene" : "device");
                AddText(item, "id", std::to_string(i));
                AddText(item, "name1", (isScene ? "场景" : "定时") + std::to_string(i));
                AddText(item, "name2", "");
                AddText(item, "name3", "");
                AddText(item, "name4", "");
                pugi::xml_node actions = item.append_child(isScene ? "scenes" : "timers");
                const int count = isScene ? shape.actionsPerScene : shape.actionsPerTimer;
                for (int a = 0; a < count; ++a) {
                    const std::string addr = PortAddress(shape, i * count + a);
                    const std::string opt = a % 2 ? "开(1,0,0,0)" : "关(0,0,0,0)";
                    pugi::xml_node action = actions.append_child(isScene ? "opt" : "timer");
                    AddText(action, "tyObject", shape.portType);
                    AddText(action, "idAddr", addr);
                    AddText(action, "name", "房间" + std::to_string(a + 1) + " 灯");
                    if (isScene) {
                        AddText(action, "opt", opt);
                        AddText(action, "delay", std::to_string(a % 4));
                    } else {
                        AddText(action, "timer",
                                "每年 每月 每日 每周 " + std::to_string(a % 24) + "时 " +
                                    std::to_string(i % 60) + "分");
                        AddText(action, "opt", opt);
                    }
                }
            }
        }
    }
}

// One key binding: execution side, then display side (type key, address, mode).
struct TGeneratedKey {
    const char *exeObj, *exeAddr, *exeMode, *dispObj, *dispAddr, *dispMode;
};

inline void AddKey(pugi::xml_node panels, int number, const TGeneratedKey& k) {
    pugi::xml_node p = panels.append_child("panel");
    AddText(p, "key", std::to_string(number));
    AddText(p, "group", "1");
    AddText(p, "exeObj", k.exeObj);
    AddText(p, "idAddr", k.exeAddr);
    AddText(p, "name", "");
    AddText(p, "exeMode", k.exeMode);
    AddText(p, "dispObj", k.dispObj);
    AddText(p, "dispAddr", k.dispAddr);
    AddText(p, "dispMode", k.dispMode);
}

// Keys 1.. of gateway ip on one panel (panel id, "panel" and "sence" sections) or as its
// virtual keys ("virtual" section), as the editors write them.
inline void AddKeys(pugi::xml_node root, const char* section, const std::string& ip, int panelId,
                    const std::vector<TGeneratedKey>& keys) {
    pugi::xml_node host = root.child(section).append_child("host");
    AddText(host, "ip", ip);
    AddText(host, "dev", "HX300R");
    AddText(host, "infor", "");
    pugi::xml_node panels;
    if (std::string(section) == "virtual") {
        panels = host.append_child("panels");
    } else {
        pugi::xml_node data = host.append_child("list").append_child("data");
        AddText(data, "id", std::to_string(panelId));
        AddText(data, "dev", "KP04");
        panels = data.append_child("panels");
    }
    int number = 0;
    for (const TGeneratedKey& k : keys)
        AddKey(panels, ++number, k);
}

// Every gateway's panels and virtual keys, calling its scenes and timers and switching
// its ports.
inline void FillKeys(pugi::xml_node root, const TProjectShape& shape) {
    for (int g = 0; g < shape.gateways; ++g) {
        const std::string ip = GatewayIp(g);
        auto key = [&](int k, std::string& addr) -> TGeneratedKey {
            switch (k % 3) {
            case 0:
                addr = std::to_string(k % std::max(1, shape.scenesPerGateway) + 1);
                return {"t04_scene", addr.c_str(), "调用", "nil", "", "无"};
            case 1:
                addr = std::to_string(k % std::max(1, shape.timersPerGateway) + 1);
                return {"t05_timer", addr.c_str(), "开启", "nil", "", "无"};
            default:
                addr = PortAddress(shape, k);
                return {"t01_switch", addr.c_str(), "开", "t01_switch", addr.c_str(), "跟随"};
            }
        };
        std::string addr;
        if (shape.panelsPerGateway > 0) {
            pugi::xml_node host = root.child("panel").append_child("host");
            AddText(host, "ip", ip);
            AddText(host, "dev", shape.gatewayModel);
            AddText(host, "infor", "");
            pugi::xml_node list = host.append_child("list");
            for (int p = 1; p <= shape.panelsPerGateway; ++p) {
                pugi::xml_node data = list.append_child("data");
                AddText(data, "id", std::to_string(p));
                AddText(data, "dev", "KP04");
                pugi::xml_node panels = data.append_child("panels");
                for (int k = 1; k <= 4; ++k)
                    AddKey(panels, k, key(p * 4 + k, addr));
            }
        }
        if (shape.virtualKeysPerGateway > 0) {
            pugi::xml_node host = root.child("virtual").append_child("host");
            AddText(host, "ip", ip);
            AddText(host, "dev", shape.gatewayModel);
            AddText(host, "infor", "");
            pugi::xml_node panels = host.append_child("panels");
            for (int k = 1; k <= shape.virtualKeysPerGateway; ++k)
                AddKey(panels, k, key(k, addr));
        }
    }
}

// The frame with all six sections; devName filled, scene and timer filled as the shape
// asks, the others empty. Returns the root.
inline pugi::xml_node GenerateProject(pugi::xml_document& doc, const TProjectShape& shape,
                                      const std::string& fileName = "bench.xml") {
    doc.reset();
    pugi::xml_node root = vesk::AppendProjectRoot(doc, fileName, "2026-01-01 00:00");
    pugi::xml_node devName = root.append_child("devName");
    for (const char* s : {"scene", "timer", "panel", "sence", "virtual"})
        root.append_child(s);
    for (int g = 0; g < shape.gateways; ++g) {
        pugi::xml_node host = devName.append_child("host");
        AddText(host, "ip", GatewayIp(g));
        AddText(host, "dev", shape.gatewayModel);
        AddText(host, "infor", "网关 " + std::to_string(g + 1) + " 号楼");
        pugi::xml_node list = host.append_child("list");
        for (int d = 1; d <= shape.devicesPerGateway; ++d) {
            pugi::xml_node dev = list.append_child("device");
            AddText(dev, "id", std::to_string(d));
            AddText(dev, "dev", shape.deviceModel);
            AddText(dev, "node", std::to_string(d) + " 层配电箱");
            pugi::xml_node ports = dev.append_child("ports");
            for (int p = 1; p <= shape.portsPerDevice; ++p) {
                pugi::xml_node port = ports.append_child("port");
                AddText(port, "port", std::to_string(p));
                AddText(port, "type", shape.portType);
                AddText(port, "name1", std::to_string(d) + "楼");
                AddText(port, "name2", "房间" + std::to_string(p));
                AddText(port, "name3", "灯" + std::to_string(p));
                AddText(port, "name4", p % 2 ? "主灯" : "");
            }
        }
    }
    if (shape.scenesPerGateway > 0 || shape.timersPerGateway > 0) FillScenesAndTimers(root, shape);
    if (shape.panelsPerGateway > 0 || shape.virtualKeysPerGateway > 0) FillKeys(root, shape);
    return root;
}

// Saved as the editor saves: UTF-16LE with BOM, tab indentation.
inline bool SaveProjectDocument(const pugi::xml_document& doc, const std::string& path) {
    return doc.save_file(path.c_str(), "\t", pugi::format_indent | pugi::format_write_bom,
                         pugi::encoding_utf16_le);
}

// A generated project file in a scratch directory, removed with the object.
struct TGeneratedProject {
    std::string dir;
    std::string file;
    size_t bytes = 0;

    explicit TGeneratedProject(const TProjectShape& shape) {
        char tmpl[] = "/tmp/vesk-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        file = JoinPath(dir, "bench.xml");
        pugi::xml_document doc;
        GenerateProject(doc, shape);
        SaveProjectDocument(doc, file);
        bytes = ReadFileBytes(file)->size();
    }
    ~TGeneratedProject() { DeleteDirTree(dir); }
    TGeneratedProject(const TGeneratedProject&) = delete;
    TGeneratedProject& operator=(const TGeneratedProject&) = delete;
};

} // namespace vesk::bench
