#pragma once
// What the virtual gateway remembers and how it answers command frames.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesk::gw {

// One answered frame: the reply bytes (empty: none) and a short description for the log.
struct TFrameResult {
    std::string reply;
    std::string what;
};

// Where a directory listing stands on one connection (the count byte wraps at 256).
struct TListCursor {
    std::string path;
    std::vector<std::string> entries; // GBK names
    size_t next = 0;
    size_t lastStart = 0;
    bool active = false;
};

// What the gateway remembers about one command connection between its frames.
struct TCmdSession {
    TListCursor listing;
};

// One command frame as it arrived.
struct TFrame {
    uint8_t objectType = 0;
    uint8_t command = 0;
    uint8_t addressHigh = 0;
    uint8_t addressLow = 0;
    uint8_t subIndex = 0;
    std::string payload;
};

class TGatewayState {
  public:
    // root: the folder the file service and listings work in. statePath: where the state
    // is kept between runs (empty: not kept).
    TGatewayState(std::string root, std::string statePath);

    // Answers a frame through the first handler whose route matches it
    // (gateway/frame_handlers.cpp).
    TFrameResult handleFrame(const TFrame& frame, TCmdSession& session);

    // The state as text lines, for "state" requests.
    std::vector<std::string> describe() const;

    // The key report a panel sends when one of its keys is pressed.
    static std::string keyReport(uint8_t panel, uint8_t key);

    // "setip" for this gateway: the settings it would take.
    void setNetwork(const std::string& ip, const std::string& mask, const std::string& gateway,
                    bool dhcp);

    // Maps a name from the wire (UTF-8) to a path under root; empty when the name would
    // leave root or is not a plain relative path.
    std::string resolve(const std::string& name) const;
    const std::string& root() const { return root_; }

    void load();
    void save() const;

  private:
    // Frame handlers, one per kind of frame; each has a row in the route table.
    TFrameResult clockRead(const TFrame& f, TCmdSession& session);
    TFrameResult clockSet(const TFrame& f, TCmdSession& session);
    TFrameResult bindingsClear(const TFrame& f, TCmdSession& session);
    TFrameResult bindingSet(const TFrame& f, TCmdSession& session);
    TFrameResult listing(const TFrame& f, TCmdSession& session);
    TFrameResult portRead(const TFrame& f, TCmdSession& session);
    TFrameResult portWrite(const TFrame& f, TCmdSession& session);
    TFrameResult itemAction(const TFrame& f, TCmdSession& session);

    std::string root_;
    std::string statePath_;
    int64_t clockOffset_ = 0;                  // seconds added to the computer's clock
    std::map<uint32_t, std::string> ports_;    // device << 8 | port -> 4 value bytes
    std::map<uint32_t, std::string> bindings_; // key code -> 14-byte binding
    std::map<uint32_t, int> timers_;           // timer -> last state byte
    std::map<uint32_t, int> scenes_;           // scene -> last action byte
    std::string network_;
};

} // namespace vesk::gw
