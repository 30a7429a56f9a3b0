/*
 * Cuts frames out of the gateway's byte stream and builds frames to send. feed stamps each chunk
 * with the tick, drops an unfinished frame after more than kGapMs of silence, and hands every byte
 * to step. step fills the header fields, collects the counted payload and reports each accepted
 * frame through onFrame. makeFrame writes the layout that step reads, and BytesToHex and
 * HexToBytes convert bytes to and from spaced hex.
 */
#include "comm/vesk_protocol.hpp"

#include <cctype>
#include <chrono>

namespace vesk {

// Truncated to 32 bits, so it wraps about every 49.7 days; only differences between ticks are
// used.
uint32_t tVeskProtocol::SystemTick() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

tVeskProtocol::tVeskProtocol() : tick_(&tVeskProtocol::SystemTick) {}

tVeskProtocol::tVeskProtocol(TTickFn tick)
    : tick_(tick ? std::move(tick) : TTickFn(&tVeskProtocol::SystemTick)) {}

void tVeskProtocol::feed(const void* bytes, uint16_t count) {
    // A null pointer counts as an empty chunk, which still refreshes the feed time.
    feed(std::string_view(static_cast<const char*>(bytes), bytes ? count : 0));
}

void tVeskProtocol::feed(std::string_view chunk) {
    const uint32_t now = tick_();
    // Unsigned subtraction survives wrap: a last tick of 0xFFFFFF00 and now 0x100 give 512 ms, so
    // the frame goes on.
    if (static_cast<uint32_t>(now - lastFeedTick_) > kGapMs) receiving_ = false;
    lastFeedTick_ = now;
    for (char c : chunk)
        step(static_cast<uint8_t>(c));
}

void tVeskProtocol::step(uint8_t b) {
    if (!receiving_) {
        // Whatever the byte is, it stands for the head; 0xFE enters the sum.
        receiving_ = true;
        state_ = 1;
        sum_ = kFrameHead;
        lastCommand_ = 0;
        remaining_ = 0;
        return;
    }
    sum_ = static_cast<uint8_t>(sum_ + b);
    // States 1 to 6 take one header byte each; the default state collects the payload, then reads
    // the closing byte.
    switch (state_) {
    case 1:
        objectType_ = b;
        state_ = 2;
        break;
    case 2:
        command_ = b;
        state_ = 3;
        break;
    case 3:
        addressHigh_ = b;
        state_ = 4;
        break;
    case 4:
        addressLow_ = b;
        state_ = 5;
        break;
    case 5:
        subIndex_ = b;
        state_ = 6;
        break;
    case 6:
        // Length byte 2 makes the next two bytes payload and the third the closing byte; with 0
        // the very next byte closes the frame.
        remaining_ = b;
        payload_.clear();
        state_ = 7;
        break;
    default:
        if (remaining_ != 0) {
            payload_.push_back(static_cast<char>(b));
            --remaining_;
            break;
        }
        receiving_ = false;
        // Accepted when the sum of every byte from FE through this one is 0xFF modulo 256, or when
        // this byte is CA; otherwise the frame is dropped without a call.
        if (sum_ == 0xFF || b == kFrameTail) {
            lastCommand_ = command_;
            if (onFrame) {
                // A handler may feed this receiver again; hand it stable copies.
                const std::string payload = payload_;
                onFrame(*this, objectType_, command_, addressHigh_, addressLow_, subIndex_,
                        payload);
            }
        }
        break;
    }
}

std::string tVeskProtocol::makeFrame(uint8_t head, uint8_t objectType, uint8_t command,
                                     uint8_t addressHigh, uint8_t addressLow, uint8_t subIndex,
                                     std::string_view payload) {
    if (payload.size() > kFrameMaxPayload) return {};
    std::string f;
    // Seven header bytes plus the tail: a 4-byte payload gives a 12-byte frame.
    f.reserve(payload.size() + 8);
    f.push_back(static_cast<char>(head));
    f.push_back(static_cast<char>(objectType));
    f.push_back(static_cast<char>(command));
    f.push_back(static_cast<char>(addressHigh));
    f.push_back(static_cast<char>(addressLow));
    f.push_back(static_cast<char>(subIndex));
    f.push_back(static_cast<char>(payload.size()));
    f.append(payload);
    f.push_back(static_cast<char>(kFrameTail));
    return f;
}

std::string makeValueFrame(uint8_t head, uint8_t objectType, uint8_t command, uint8_t addressHigh,
                           uint8_t addressLow, uint8_t subIndex, uint8_t v0, uint8_t v1, uint8_t v2,
                           uint8_t v3) {
    const char value[4] = {static_cast<char>(v0), static_cast<char>(v1), static_cast<char>(v2),
                           static_cast<char>(v3)};
    return tVeskProtocol::makeFrame(head, objectType, command, addressHigh, addressLow, subIndex,
                                    std::string_view(value, 4));
}

std::string BytesToHex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (i) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

bool HexToBytes(const std::string& text, std::string& bytes) {
    // Cleared first; on false it keeps the bytes parsed before the failure.
    bytes.clear();
    int pending = -1;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || c == ',') {
            if (pending >= 0) return false; // a lone digit: ambiguous
            continue;
        }
        if (!std::isxdigit(u)) return false;
        // isxdigit has passed, so letters are a-f or A-F and toupper maps both to 10..15: "fe,0e"
        // gives FE 0E.
        const int v = std::isdigit(u) ? u - '0' : (std::toupper(u) - 'A' + 10);
        if (pending < 0) {
            pending = v;
        } else {
            bytes.push_back(static_cast<char>(pending * 16 + v));
            pending = -1;
        }
    }
    // An odd digit count leaves one digit pending and fails.
    return pending < 0;
}

} // namespace vesk
