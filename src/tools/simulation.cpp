/*
 * Builds the simulation view from one gateway's entries in the project trees and talks to that
 * gateway. Load fills rows with one entry per device port and panels with one entry per panel or
 * sensor and its keys. Refresh reads every row's port over one TCP connection in its work and
 * copies the answers into rows in its done. Press sends a text command to a loopback control port
 * and logs the last line of the answer. Results pass from work to done in a shared TResult under
 * its mutex.
 */
#include "tools/simulation.hpp"

#include "comm/socket_io.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_panel.hpp"
#include "editors/dev_node_data.hpp"
#include "editors/panel_data.hpp"

namespace vesk {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kReplyMs = 300;

std::string ValuesText(const std::string& payload) {
    std::string s;
    for (size_t i = 0; i < payload.size(); ++i)
        s += (i ? "," : "") + std::to_string(static_cast<uint8_t>(payload[i]));
    return s;
}

} // namespace

bool TfmSimulation::IsLoopback(const std::string& ip) {
    TStrings parts;
    SplitByChar(ip, parts, '.');
    if (parts.size() != 4 || parts[0] != "127") return false;
    for (const auto& p : parts)
        if (p.empty() || p.size() > 3 || !IsDigits(p) || std::stoi(p) > 255) return false;
    return true;
}

void TfmSimulation::Load(const TAppDeviceName& devices, const TAppPanel& panelEditor,
                         const TAppPanel& sensorEditor) {
    rows.clear();
    panels.clear();
    const TTreeModel& tree = const_cast<TAppDeviceName&>(devices).Tree();
    for (size_t i = 0; i < tree.Count(); ++i) {
        TTreeNode* h = tree.Root(i);
        auto* hd = dynamic_cast<THostData*>(h->Data());
        // Only the first root whose address equals host is used; the break below ends the search.
        if (!hd || hd->ip != host) continue;
        for (size_t d = 0; d < h->Count(); ++d) {
            auto* dev = dynamic_cast<TDevNodeData*>(h->Child(d)->Data());
            // Ids and ports outside 0..255 are skipped, since Refresh sends each of them as a
            // single byte.
            if (!dev || dev->info.id < 0 || dev->info.id > 255) continue;
            for (const auto& p : dev->ports)
                if (p.port >= 0 && p.port <= 255)
                    rows.push_back({dev->info.id, p.port, JoinedNotes(p), ""});
        }
        break;
    }
    for (const TAppPanel* editor : {&panelEditor, &sensorEditor}) {
        const TTreeModel& ptree = const_cast<TAppPanel*>(editor)->Tree();
        for (size_t i = 0; i < ptree.Count(); ++i) {
            TTreeNode* h = ptree.Root(i);
            auto* hd = dynamic_cast<THostData*>(h->Data());
            if (!hd || hd->ip != host) continue;
            for (size_t d = 0; d < h->Count(); ++d) {
                auto* panel = dynamic_cast<TPanelNodeData*>(h->Child(d)->Data());
                if (!panel || panel->id < 0 || panel->id > 255) continue;
                // sensor is true for every entry taken from an editor whose kind is kSensorKind.
                TPanelKeys keys{panel->id, editor->kind == kSensorKind, {}};
                for (const auto& k : panel->panels)
                    if (k.key >= 0 && k.key <= 255) keys.keys.push_back(k.key);
                panels.push_back(std::move(keys));
            }
            break;
        }
    }
}

bool TfmSimulation::SameLayout(const TfmSimulation& other) const {
    // The comparison is in order, so the same rows in a different order count as a different
    // layout.
    if (rows.size() != other.rows.size() || panels.size() != other.panels.size()) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &a = rows[i], &b = other.rows[i];
        if (a.device != b.device || a.port != b.port || a.name != b.name) return false;
    }
    for (size_t i = 0; i < panels.size(); ++i) {
        const auto &a = panels[i], &b = other.panels[i];
        if (a.panel != b.panel || a.sensor != b.sensor || a.keys != b.keys) return false;
    }
    return true;
}

TToolJob TfmSimulation::Refresh() {
    auto result = std::make_shared<TResult>();
    // Only the device and port pairs are copied; the work never touches rows.
    std::vector<std::pair<int, int>> ports;
    for (const auto& r : rows)
        ports.emplace_back(r.device, r.port);
    const std::string ip = host;
    const uint16_t port = cmdPort;
    TToolJob job;
    job.work = [result, ports, ip, port] {
        std::vector<std::string> values(ports.size());
        // One connection for the whole round; a gateway that is not there leaves it empty.
        net::TSocket s = IsIPv4(ip) ? net::ConnectTcp(ip, port, kConnectMs) : net::TSocket();
        for (size_t i = 0; s.isOpen() && i < ports.size(); ++i) {
            // Plain names: clang refuses structured bindings captured by the lambda below.
            const auto d = ports[i].first;
            const auto p = ports[i].second;
            const std::string frame = tVeskProtocol::makeFrame(
                kFrameHead, 0x00, 0x90, static_cast<uint8_t>(d), static_cast<uint8_t>(p), 0, "");
            // A failed send ends the round: this row and every later row keep empty values.
            if (!net::SendAll(s.fd(), frame, kReplyMs)) break;
            // A fresh receiver for each row, so partial bytes left from the previous row are
            // dropped.
            tVeskProtocol rx;
            bool got = false;
            rx.onFrame = [&](tVeskProtocol&, uint8_t, uint8_t, uint8_t ah, uint8_t al, uint8_t,
                             const std::string& payload) {
                // Only a frame for this device and port with exactly four payload bytes counts;
                // other frames are fed in and ignored.
                if (ah == d && al == p && payload.size() == 4) {
                    values[i] = ValuesText(payload);
                    got = true;
                }
            };
            // At most five reads, each waiting up to 300 ms. A read that brings nothing, or a
            // socket that is closed or has failed, stops waiting for this row.
            for (int tries = 0; !got && tries < 5; ++tries) {
                std::string bytes;
                const auto r = net::ReadAvailable(s.fd(), bytes, kReplyMs);
                rx.feed(bytes);
                if (r.bytes == 0 || r.closed || r.error) break;
            }
        }
        std::lock_guard g(result->lock);
        result->values = std::move(values);
    };
    job.done = [this, result] {
        std::lock_guard g(result->lock);
        // Both sizes bound the loop, which covers rows reloaded while the job ran; extra rows keep
        // their old values.
        for (size_t i = 0; i < rows.size() && i < result->values.size(); ++i)
            rows[i].value = result->values[i];
    };
    return job;
}

TToolJob TfmSimulation::Press(int panel, int key) {
    TToolJob job;
    if (!IsLoopback(host)) {
        job.done = [] { LogLine("仿真按键只发往本机的虚拟网关(127.0.0.0/8)"); };
        return job;
    }
    auto result = std::make_shared<TResult>();
    const std::string ip = host;
    const uint16_t port = controlPort;
    // Panel 3, key 12 sends "press 3 12\n".
    const std::string line = "press " + std::to_string(panel) + " " + std::to_string(key) + "\n";
    job.work = [result, ip, port, line] {
        std::string reply;
        net::TSocket s = net::ConnectTcp(ip, port, kConnectMs);
        if (s.isOpen() && net::SendAll(s.fd(), line, kConnectMs))
            for (;;) {
                const auto r = net::ReadAvailable(s.fd(), reply, kConnectMs);
                if (r.bytes == 0 || r.closed || r.error) break;
            }
        std::lock_guard g(result->lock);
        result->reply = reply;
    };
    job.done = [result, panel, key] {
        std::lock_guard g(result->lock);
        const std::string head = "按键 " + std::to_string(panel) + "-" + std::to_string(key) + ": ";
        // An empty reply covers both a failed connection and a gateway that said nothing.
        if (result->reply.empty()) {
            LogLine(head + "连接失败!");
            return;
        }
        TStrings lines;
        SplitByChar(result->reply, lines, '\n');
        // A reply ending in a newline leaves an empty last part, so the line before it is logged:
        // "ok\n" logs "ok".
        LogLine(head + Trim(lines.back().empty() && lines.size() > 1 ? lines[lines.size() - 2]
                                                                     : lines.back()));
    };
    return job;
}

} // namespace vesk
