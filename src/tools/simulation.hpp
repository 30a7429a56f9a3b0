#pragma once
// The simulation view "仿真": the ports of one gateway's devices with the values the
// gateway reports (port-read frames, off the GUI thread), and the keys of a panel as
// buttons that press them on a virtual gateway through its control port. Key presses go
// only to a loopback address: a real gateway has no control port.
#include "comm/tcp_cmd.hpp"
#include "tools/tool_job.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk {

class TAppDeviceName;
class TAppPanel;

class TfmSimulation {
  public:
    static constexpr const char* kCaption = "仿真";
    static constexpr uint16_t kControlPort = 6003;
    static constexpr int kRefreshMs = 1000;

    struct TPortRow {
        int device = 0;
        int port = 0;
        std::string name;
        std::string value; // "1,0,0,0"; empty while unread or unanswered
    };
    struct TPanelKeys {
        int panel = 0;
        bool sensor = false; // a sensor's inputs, pressed like a panel's keys
        std::vector<int> keys;
    };

    std::string host;
    uint16_t cmdPort = kCommandPort;
    uint16_t controlPort = kControlPort;
    std::vector<TPortRow> rows;
    std::vector<TPanelKeys> panels;

    // Takes the devices, panels and sensors of host from the project's trees.
    void Load(const TAppDeviceName& devices, const TAppPanel& panelEditor,
              const TAppPanel& sensorEditor);
    // The same rows and keys as other, whatever the values.
    bool SameLayout(const TfmSimulation& other) const;
    // Reads every row's port; done puts the values into rows.
    TToolJob Refresh();
    // Presses a key on the virtual gateway; the answer goes to the log.
    TToolJob Press(int panel, int key);

    static bool IsLoopback(const std::string& ip);

  private:
    struct TResult {
        std::mutex lock;
        std::vector<std::string> values;
        std::string reply;
    };
};

} // namespace vesk
