#pragma once
// A small catalogue on disk for the scene and timer tests: a light (4 options), a
// curtain whose only operation is a bare name, scene/timer/group number kinds, a type
// with odd ranges, the gateway model HX300R and a two-port dimmer.
#include "catalogue/sys_defines.hpp"
#include "comm/ping.hpp"
#include "comm/socket_io.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "test_rig.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::testing {

inline void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, text, nullptr);
}

// Writes the catalogue into dir (which must exist) and returns its path with "/".
inline std::string WriteSceneCatalogue(const std::string& dir) {
    EnsureDir(dir + "/devices");
    EnsureDir(dir + "/types");
    WriteText(dir + "/types/a_light.ini", "[define]\nid=1\nname=灯光\n[command]\n"
                                          "c1=开,亮度,0-255,色温,0-100,参数3,0,参数4,0-3\n"
                                          "c2=关,,0,,0,,0,,0\n"
                                          "c3=调光,亮度,0-100,,0,,0,,0\n");
    WriteText(dir + "/types/b_curtain.ini", "[define]\nid=2\nname=窗帘\n[command]\nc1=开\n");
    WriteText(dir + "/types/c_scene.ini", "[define]\nid=4\nname=场景\n");
    WriteText(dir + "/types/d_timer.ini", "[define]\nid=5\nname=定时\n");
    WriteText(dir + "/types/e_group.ini", "[define]\nid=6\nname=编组\n");
    WriteText(dir + "/types/f_range.ini",
              "[define]\nid=1\nname=范围\n[command]\nc1=测试,甲,3-1,乙,7,丙,x-5,丁,0-3\n");
    WriteText(dir + "/devices/HX300R.ini", "[define]\ndisplay=HX300R网关\nnote=智能网关\n");
    WriteText(dir + "/devices/DIM2.ini",
              "[define]\ndisplay=二路调光\nnote=调光器\n[ports]\np1=a_light\np2=b_curtain\n");
    return dir + "/";
}

struct TTempCatalogue {
    std::string dir;
    TSysDefines defs;
    TTempCatalogue() : dir(MakeTempDir("cat")) { defs.Load(WriteSceneCatalogue(dir)); }
    ~TTempCatalogue() { DeleteDirTree(dir); }
};

// Answers every probe (or none) without touching the network.
struct TFakePinger : IPinger {
    bool answer = true;
    int calls = 0;
    bool Ping(const std::string&, int) override {
        ++calls;
        return answer;
    }
};

// A TCP server on 127.0.0.1 with a free port. Each connection's bytes are recorded; for
// every chunk received, reply(chunk) is written back (nothing when it is empty).
class TScriptedServer {
  public:
    using TReply = std::function<std::string(const std::string&)>;

    explicit TScriptedServer(TReply reply = {})
        : reply_(std::move(reply)), listener_(net::ListenTcp("127.0.0.1", 0)) {
        port_ = net::LocalPort(listener_.fd());
        thread_ = std::thread([this] { Run(); });
    }
    ~TScriptedServer() {
        stop_ = true;
        thread_.join();
    }
    uint16_t Port() const { return port_; }
    // Everything received, over all connections, in order.
    std::string Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int Connections() const { return connections_; }
    // Waits (up to 2 s) until n connections have closed.
    bool WaitClosed(int n) const {
        for (int i = 0; i < 200 && closed_ < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return closed_ >= n;
    }

  private:
    void Run() {
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            net::TSocket c(::accept(listener_.fd(), nullptr, nullptr));
            if (!c.isOpen()) continue;
            ++connections_;
            while (!stop_) {
                std::string chunk;
                net::TReadResult r = net::ReadAvailable(c.fd(), chunk, 20);
                if (r.bytes > 0) {
                    {
                        std::lock_guard lock(mutex_);
                        received_ += chunk;
                    }
                    std::string out = reply_ ? reply_(chunk) : std::string();
                    if (!out.empty()) net::SendAll(c.fd(), out, 1000);
                }
                if (r.closed || r.error) break;
            }
            ++closed_;
        }
    }

    TReply reply_;
    net::TSocket listener_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closed_{0};
    mutable std::mutex mutex_;
    std::string received_;
};

inline std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        static const char* d = "0123456789ABCDEF";
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

inline std::string Bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

} // namespace vesk::testing
