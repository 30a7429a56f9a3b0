#pragma once
// Large projects for benchmarks: gateways with devices and named ports in the project
// file format. Later benchmarks fill the other sections of the same document.
#include <pugixml.hpp>

#include <string>

namespace vesk::bench {

struct TProjectShape {
    int gateways = 32;
    int devicesPerGateway = 64;
    int portsPerDevice = 8;
    std::string gatewayModel = "HX300R";
    std::string deviceModel = "RM08";
    std::string portType = "t01_switch";
};

inline std::string GatewayIp(int index) {
    return "10.0." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

inline void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

// The frame with all six sections; devName filled, the others empty. Returns the root.
inline pugi::xml_node GenerateProject(pugi::xml_document& doc, const TProjectShape& shape,
                                      const std::string& fileName = "bench.xml") {
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-16";
    pugi::xml_node root = doc.append_child("vesk");
    root.append_attribute("name") = fileName.c_str();
    root.append_attribute("complierVersion") = "V2.0";
    root.append_attribute("buildDate") = "2026-01-01 00:00";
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
    return root;
}

// Saved as the editor saves: UTF-16LE with BOM, tab indentation.
inline bool SaveProjectDocument(const pugi::xml_document& doc, const std::string& path) {
    return doc.save_file(path.c_str(), "\t", pugi::format_indent | pugi::format_write_bom,
                         pugi::encoding_utf16_le);
}

} // namespace vesk::bench
