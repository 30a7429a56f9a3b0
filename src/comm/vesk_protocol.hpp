#pragma once
// Command frames: FE, objectType, command, addressHigh, addressLow, subIndex, length,
// payload, CA. The receiver cuts frames out of the byte stream a gateway sends; byte
// strings are std::string holding raw bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

// The gateway's ports: command frames, file service, UDP search.
constexpr uint16_t kCommandPort = 5000;
constexpr uint16_t kFilePort = 6001;
constexpr uint16_t kUdpPort = 6002;

constexpr uint8_t kFrameHead = 0xFE;
constexpr uint8_t kFrameTail = 0xCA;
constexpr size_t kFrameMaxPayload = 255;

class tVeskProtocol {
  public:
    // Millisecond tick; only differences matter (unsigned 32-bit wrap is fine).
    using TTickFn = std::function<uint32_t()>;
    using TFrameFn = std::function<void(tVeskProtocol& sender, uint8_t objectType, uint8_t command,
                                        uint8_t addressHigh, uint8_t addressLow, uint8_t subIndex,
                                        const std::string& payload)>;

    // Feeds more than this far apart drop an unfinished frame.
    static constexpr uint32_t kGapMs = 2000;

    tVeskProtocol();
    explicit tVeskProtocol(TTickFn tick);

    // Called for every accepted frame, in stream order.
    TFrameFn onFrame;

    // Processes the first count bytes of one received chunk.
    void feed(const void* bytes, uint16_t count);
    // Processes a whole chunk (any length) as one feed.
    void feed(std::string_view chunk);

    // Command of the last accepted frame; 0 once a new frame starts.
    uint8_t lastCommand() const { return lastCommand_; }
    void setLastCommand(uint8_t command) { lastCommand_ = command; }
    // Payload of the frame being collected, or of the last one after it closed.
    const std::string& payload() const { return payload_; }
    // A frame is being collected.
    bool receiving() const { return receiving_; }

    // head, objectType, command, addressHigh, addressLow, subIndex, length, payload, CA.
    // Empty when the payload exceeds 255 bytes (its length would not fit the frame).
    static std::string makeFrame(uint8_t head, uint8_t objectType, uint8_t command,
                                 uint8_t addressHigh, uint8_t addressLow, uint8_t subIndex,
                                 std::string_view payload);

    // Monotonic millisecond tick used when none is injected.
    static uint32_t SystemTick();

  private:
    void step(uint8_t b);

    TTickFn tick_;
    uint32_t lastFeedTick_ = 0;
    bool receiving_ = false;
    uint16_t state_ = 0;
    uint16_t remaining_ = 0;
    uint8_t objectType_ = 0;
    uint8_t lastCommand_ = 0;
    uint8_t command_ = 0;
    uint8_t addressHigh_ = 0;
    uint8_t addressLow_ = 0;
    uint8_t subIndex_ = 0;
    uint8_t sum_ = 0;
    std::string payload_;
};

// The fixed 12-byte frame with a 4-byte value: head, objectType, command, addressHigh,
// addressLow, subIndex, 04, v0, v1, v2, v3, CA.
std::string makeValueFrame(uint8_t head, uint8_t objectType, uint8_t command, uint8_t addressHigh,
                           uint8_t addressLow, uint8_t subIndex, uint8_t v0, uint8_t v1, uint8_t v2,
                           uint8_t v3);

// "FE 0E 90 ..." for logs and the CLI.
std::string BytesToHex(std::string_view bytes);
// Parses hex bytes separated by blanks (or pairs run together: "FE0E90"); false on junk.
bool HexToBytes(const std::string& text, std::string& bytes);

} // namespace vesk
