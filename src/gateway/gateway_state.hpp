#pragma once
// What the virtual gateway remembers and how it answers command frames.
#include "common/strings.hpp"
#include "gateway/sim_clock.hpp"
#include "gateway/simulator.hpp"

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
    // clockSource: the monotonic milliseconds the gateway's clock runs on (default: the
    // computer's steady clock); tests give their own.
    TGatewayState(std::string root, std::string statePath, TSimClock::TSource clockSource = {});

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

    // Reads the kept state; values out of range are dropped or reset (logged).
    void load();
    // Marks the state changed; flush() writes it. The server flushes in batches, so a
    // client sending frames fast does not wait for the disk once per frame.
    void save() const { dirty_ = true; }
    // Writes the state if it changed since the last write.
    void flush() const;
    bool dirty() const { return dirty_; }

    // A file the file service has just stored: "vesk.prj" installs its object files,
    // "json/sN.json" and "json/tN.json" one scene or timer.
    void fileStored(const std::string& remoteName, const std::string& path);
    // A panel key pressed: its binding runs. False when the key has none.
    bool press(uint8_t panel, uint8_t key);
    // "clock", "clock set TIME", "clock run FACTOR", "clock step DURATION"; reply lines.
    std::vector<std::string> clockCommand(const TStrings& words);
    void setTrace(bool on) { sim_.setTrace(on); }
    // Runs what is due; the steady milliseconds until the next thing is (-1: nothing).
    int64_t advance();
    TSimulator& simulator() { return sim_; }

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
    void installArchive(const std::string& path, bool takeBindings);
    void setClock(int64_t ms);

    TSimClock clock_;
    TSimulator sim_;
    std::map<uint32_t, std::string> bindings_; // key code -> 14-byte binding
    std::string network_;
    mutable bool dirty_ = false;
};

} // namespace vesk::gw
