/*
 * Maps each failure mode to its text name and back, and holds the fixed byte string the garbage
 * mode sends. ParseFailMode and FailModeName use the same nine spellings, so any name one of them
 * prints the other accepts.
 */
#include "gateway/fail_mode.hpp"

#include <utility>

namespace vesk::gw {

// Scans the table in order. On a match it writes mode and returns true. On no match it returns
// false and leaves mode untouched, so the caller's earlier value stands.
bool ParseFailMode(const std::string& text, TFailMode& mode) {
    static const std::pair<const char*, TFailMode> names[] = {
        {"none", TFailMode::None},       {"silent", TFailMode::Silent},
        {"split", TFailMode::Split},     {"close-mid", TFailMode::CloseMid},
        {"garbage", TFailMode::Garbage}, {"slow", TFailMode::Slow},
        {"corrupt", TFailMode::Corrupt}, {"endless", TFailMode::Endless},
        {"trickle", TFailMode::Trickle}};
    for (const auto& [n, m] : names)
        if (text == n) {
            mode = m;
            return true;
        }
    return false;
}

const char* FailModeName(TFailMode mode) {
    switch (mode) {
    case TFailMode::None:
        return "none";
    case TFailMode::Silent:
        return "silent";
    case TFailMode::Split:
        return "split";
    case TFailMode::CloseMid:
        return "close-mid";
    case TFailMode::Garbage:
        return "garbage";
    case TFailMode::Slow:
        return "slow";
    case TFailMode::Corrupt:
        return "corrupt";
    case TFailMode::Endless:
        return "endless";
    case TFailMode::Trickle:
        return "trickle";
    }
    // Reached only for a value outside the listed enumerators.
    return "none";
}

const std::string& GarbageBytes() {
    static const std::string bytes("\x55\x55\x55\x55\x55\x55\x00\x55", 8);
    return bytes;
}

} // namespace vesk::gw
