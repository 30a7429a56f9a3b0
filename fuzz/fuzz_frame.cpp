// Dictionary: frame
// The frame receiver over a byte stream cut into chunks with gaps between them.
// Input: records of one control byte (low 6 bits: chunk length, high 2: the gap before
// it: none, 1 s, just over the limit, a tick wrap) and the chunk's bytes.
// Properties: every accepted frame, rebuilt by makeFrame, is accepted again alike by a
// fresh receiver; hex text round-trips.
#include "comm/vesk_protocol.hpp"
#include "fuzz_util.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TFrame {
    uint8_t objectType, command, addressHigh, addressLow, subIndex;
    std::string payload;
    bool operator==(const TFrame&) const = default;
};

void Collect(vesk::tVeskProtocol& rx, std::vector<TFrame>& out) {
    rx.onFrame = [&out](vesk::tVeskProtocol&, uint8_t ot, uint8_t cmd, uint8_t ah, uint8_t al,
                        uint8_t sub, const std::string& payload) {
        out.push_back({ot, cmd, ah, al, sub, payload});
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vesk::tVeskProtocol;
    static const uint32_t kGaps[4] = {0, 1000, tVeskProtocol::kGapMs + 1, 0xFFFFFF00u};
    uint32_t now = 5;
    tVeskProtocol rx([&now] { return now; });
    std::vector<TFrame> frames;
    Collect(rx, frames);

    size_t i = 0, fed = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        now += kGaps[control >> 6];
        const size_t len = std::min<size_t>(control & 0x3F, size - i);
        rx.feed(data + i, static_cast<uint16_t>(len));
        i += len;
        fed += len;
    }
    // Every accepted frame took at least eight bytes of its own.
    VESK_FUZZ_CHECK(frames.size() * 8 <= fed);

    for (const TFrame& f : frames) {
        VESK_FUZZ_CHECK(f.payload.size() <= vesk::kFrameMaxPayload);
        const std::string bytes =
            tVeskProtocol::makeFrame(vesk::kFrameHead, f.objectType, f.command, f.addressHigh,
                                     f.addressLow, f.subIndex, f.payload);
        VESK_FUZZ_CHECK(bytes.size() == f.payload.size() + 8);
        std::vector<TFrame> again;
        tVeskProtocol fresh([] { return 1u; });
        Collect(fresh, again);
        fresh.feed(bytes);
        VESK_FUZZ_CHECK(again.size() == 1 && again[0] == f);
        VESK_FUZZ_CHECK(!fresh.receiving() && fresh.lastCommand() == f.command);
    }

    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string back;
    VESK_FUZZ_CHECK(vesk::HexToBytes(vesk::BytesToHex(raw), back) && back == raw);
    std::string parsed;
    if (vesk::HexToBytes(raw, parsed)) VESK_FUZZ_CHECK(parsed.size() <= size / 2);
    return 0;
}
