#pragma once
// Misbehaviours a test or demo can switch on; each service decides what a mode means for it.
#include <string>

namespace vesk::gw {

// endless: data without end; trickle: one byte at a time, far apart.
enum class TFailMode { None, Silent, Split, CloseMid, Garbage, Slow, Corrupt, Endless, Trickle };
bool ParseFailMode(const std::string& text, TFailMode& mode);
const char* FailModeName(TFailMode mode);

// Bytes no receiver accepts: not closed by CA, and the checksum does not add up.
const std::string& GarbageBytes();

} // namespace vesk::gw
