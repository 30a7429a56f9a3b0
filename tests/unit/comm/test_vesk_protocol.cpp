/*
 * Tests tVeskProtocol, which turns a byte stream into frames and reports each to onFrame. It also
 * keeps lastCommand and payload for the most recent frame, and provides the frame builders and hex
 * helpers. As the builders show, a frame is FE, object type, command, address high, address low,
 * subindex, a length byte, that many payload bytes and a closing byte. FeedAll drives one receiver
 * through chunks on a scripted clock and records each accepted frame as hex.
 */
#include "comm/vesk_protocol.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;

namespace {

// Bad hex fails the current test; the bytes decoded so far are still returned.
std::string Hex(const char* text) {
    std::string bytes;
    EXPECT_TRUE(HexToBytes(text, bytes)) << text;
    return bytes;
}

// tick is set as the clock value before its chunk is fed.
struct TFeed {
    uint32_t tick;
    const char* hex;
};

struct TReceiverCase {
    const char* name;
    std::vector<TFeed> feeds;
    // Each accepted frame as "objectType command addressHigh addressLow subIndex | payload".
    std::vector<std::string> frames;
    uint8_t lastCommand;
    const char* payload;
};

// Runs the feeds through one receiver on a scripted clock.
struct TRun {
    std::vector<std::string> frames;
    uint8_t lastCommand = 0;
    std::string payload;
};

// The clock lambda reads now by reference, so the tick set in the loop is what the receiver sees
// for that chunk.
TRun FeedAll(const std::vector<TFeed>& feeds) {
    uint32_t now = 0;
    tVeskProtocol rx([&now] { return now; });
    TRun run;
    rx.onFrame = [&](tVeskProtocol& sender, uint8_t ot, uint8_t cmd, uint8_t ah, uint8_t al,
                     uint8_t sub, const std::string& payload) {
        // The handler must receive the receiver that fed it.
        EXPECT_EQ(&sender, &rx);
        const char head[5] = {static_cast<char>(ot), static_cast<char>(cmd), static_cast<char>(ah),
                              static_cast<char>(al), static_cast<char>(sub)};
        run.frames.push_back(BytesToHex(std::string_view(head, 5)) + " | " + BytesToHex(payload));
    };
    for (const auto& f : feeds) {
        now = f.tick;
        rx.feed(Hex(f.hex));
    }
    // Read once after every chunk, so these reflect the state at the end, not at the last frame.
    run.lastCommand = rx.lastCommand();
    run.payload = BytesToHex(rx.payload());
    return run;
}

} // namespace

TEST(VeskReceiver, CasesTable) {
    // The closing byte may be CA or, for this header, 58; 59 drops the frame. A gap of exactly
    // 2000 ms between chunks still joins them, while 2001 starts over. Across the wrap, 0x100 -
    // 0xFFFFFF00 in unsigned 32-bit arithmetic is 512, well under the limit. A new FE clears
    // lastCommand at once, but the old payload lasts until the next frame's length byte arrives.
    const TReceiverCase cases[] = {
        {"clock read frame ends with CA",
         {{5000, "FE 0E 90 FE FF 0E 00 CA"}},
         {"0E 90 FE FF 0E | "},
         0x90,
         ""},
        {"checksum instead of CA",
         {{5000, "FE 0E 90 FE FF 0E 00 58"}},
         {"0E 90 FE FF 0E | "},
         0x90,
         ""},
        {"first byte not FE still counts as FE in the sum",
         {{5000, "00 0E 90 FE FF 0E 00 58"}},
         {"0E 90 FE FF 0E | "},
         0x90,
         ""},
        {"wrong closing byte drops the frame", {{5000, "FE 0E 90 FE FF 0E 00 59"}}, {}, 0x00, ""},
        {"payload may hold 00 and CA",
         {{5000, "FE 00 91 03 00 00 03 00 CA 05 CA"}},
         {"00 91 03 00 00 | 00 CA 05"},
         0x91,
         "00 CA 05"},
        {"two frames in one chunk, in order",
         {{5000, "FE 00 91 03 00 00 02 00 05 CA FE 0E 31 00 00 00 01 41 CA"}},
         {"00 91 03 00 00 | 00 05", "0E 31 00 00 00 | 41"},
         0x31,
         "41"},
        {"one trailing byte opens a new frame and clears lastCommand",
         {{5000, "FE 0E 90 FE FF 0E 00 CA FE"}},
         {"0E 90 FE FF 0E | "},
         0x00,
         ""},
        {"split under 2000 ms is reassembled",
         {{5000, "FE 00 91 03"}, {7000, "00 00 02 00 05 CA"}},
         {"00 91 03 00 00 | 00 05"},
         0x91,
         "00 05"},
        {"split over 2000 ms: the rest is misread as a new frame",
         {{5000, "FE 00 91 03"}, {7001, "00 00 02 00 05 CA"}},
         {},
         0x00,
         ""},
        {"gap measured across tick wrap-around",
         {{0xFFFFFF00u, "FE 00 91 03"}, {0x00000100u, "00 00 02 00 05 CA"}},
         {"00 91 03 00 00 | 00 05"},
         0x91,
         "00 05"},
        {"payload kept until the next frame reaches its length byte",
         {{5000, "FE 0E 31 00 00 00 02 61 62 CA FE 0E 31 00 00 00"}},
         {"0E 31 00 00 00 | 61 62"},
         0x00,
         "61 62"},
        {"payload cleared at the next length byte",
         {{5000, "FE 0E 31 00 00 00 02 61 62 CA FE 0E 31 00 00 00 01"}},
         {"0E 31 00 00 00 | 61 62"},
         0x00,
         ""},
        {"after a dropped frame the next byte opens a frame",
         {{5000, "FE 0E 90 FE FF 0E 00 11 FE 0E 10 FE FF 0E 00 CA"}},
         {"0E 10 FE FF 0E | "},
         0x10,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = FeedAll(c.feeds);
        EXPECT_EQ(run.frames, c.frames);
        EXPECT_EQ(run.lastCommand, c.lastCommand);
        EXPECT_EQ(run.payload, c.payload);
    }
}

// The count argument limits what is consumed: 7 bytes leave the frame open, and the eighth
// completes it.
TEST(VeskReceiver, FeedCountLimitsTheBytesTaken) {
    tVeskProtocol rx([] { return 10000u; });
    const std::string frame = Hex("FE 0E 90 FE FF 0E 00 CA");
    rx.feed(frame.data(), 7);
    EXPECT_EQ(rx.lastCommand(), 0);
    EXPECT_TRUE(rx.receiving());
    rx.feed(frame.data() + 7, 1);
    EXPECT_EQ(rx.lastCommand(), 0x90);
    EXPECT_FALSE(rx.receiving());
}

// Feeding from inside the handler is allowed; the nested frame is delivered after the one being
// handled.
TEST(VeskReceiver, HandlerMayFeedTheSameReceiver) {
    tVeskProtocol rx([] { return 10000u; });
    std::vector<std::string> payloads;
    rx.onFrame = [&](tVeskProtocol& self, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                     const std::string& payload) {
        payloads.push_back(BytesToHex(payload));
        if (payloads.size() == 1) self.feed(Hex("FE 0E 31 00 00 00 01 42 CA"));
    };
    rx.feed(Hex("FE 0E 31 00 00 00 01 41 CA"));
    EXPECT_EQ(payloads, (std::vector<std::string>{"41", "42"}));
}

// makeValueFrame with four values writes length 04 and then the values in order. The largest
// payload is 255 bytes, giving 7 header bytes + 255 + 1 closing byte = 263, while 256 bytes return
// an empty string.
TEST(VeskFrames, Builders) {
    EXPECT_EQ(BytesToHex(tVeskProtocol::makeFrame(0xFE, 0x0E, 0x90, 0xFE, 0xFF, 0x0E, "")),
              "FE 0E 90 FE FF 0E 00 CA");
    EXPECT_EQ(BytesToHex(tVeskProtocol::makeFrame(0xFE, 0x10, 0x10, 0x01, 0x2C, 0x00,
                                                  std::string(1, '\x01'))),
              "FE 10 10 01 2C 00 01 01 CA");
    EXPECT_EQ(BytesToHex(makeValueFrame(0xFE, 0x00, 0x10, 0x05, 0x02, 0x00, 4, 3, 2, 1)),
              "FE 00 10 05 02 00 04 04 03 02 01 CA");
    const std::string full(255, '\xCA');
    const std::string frame = tVeskProtocol::makeFrame(0xFE, 0, 0x31, 0, 0, 0, full);
    ASSERT_EQ(frame.size(), 263u);
    EXPECT_EQ(static_cast<uint8_t>(frame[6]), 255);
    EXPECT_EQ(tVeskProtocol::makeFrame(0xFE, 0, 0x31, 0, 0, 0, full + "x"), "");
}

// All 255 byte values, FE and CA included, pass through builder and receiver unchanged.
TEST(VeskFrames, BuiltFrameRoundTripsThroughReceiver) {
    tVeskProtocol rx([] { return 10000u; });
    std::string got;
    rx.onFrame = [&](tVeskProtocol&, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                     const std::string& payload) { got = payload; };
    std::string payload;
    for (int i = 0; i < 255; ++i)
        payload.push_back(static_cast<char>(i));
    rx.feed(tVeskProtocol::makeFrame(0xFE, 0x0E, 0x31, 0, 0, 0, payload));
    EXPECT_EQ(got, payload);
    EXPECT_EQ(rx.lastCommand(), 0x31);
}

// Upper and lower case, blanks and commas are all accepted, and "fffe" splits into two bytes. An
// odd digit count, a pair split by a blank or a non-hex digit makes HexToBytes return false.
TEST(VeskFrames, HexText) {
    std::string b;
    EXPECT_TRUE(HexToBytes("fe 0E,90 fffe", b));
    EXPECT_EQ(BytesToHex(b), "FE 0E 90 FF FE");
    EXPECT_FALSE(HexToBytes("FE 0", b));
    EXPECT_FALSE(HexToBytes("F E", b));
    EXPECT_FALSE(HexToBytes("GG", b));
}
