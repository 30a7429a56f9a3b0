#pragma once
#include "common/strings.hpp"
// Compiled scene files (s<n>.json) and the scene frames sent to a gateway. The files are
// written line by line (tabs, CR LF), not through a JSON writer, because the gateway
// expects this exact layout.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace vesk {

struct TType;
class TSysDefines;
struct TCompileContext;

// The result of one action: a line, kNoLine (the action emits nothing) or empty (the
// line is in error).
inline const std::string kNoLine = "无";

// Largest numbers that fit an object code: a device in 12 bits, a port in 8 bits, a
// scene, timer or group number in 20 bits.
constexpr long long kMaxDeviceInCode = 0xFFF;
constexpr long long kMaxPortInCode = 0xFF;
constexpr long long kMaxNumberInCode = 0xFFFFF;
// Scene and timer numbers travel in two bytes of a frame.
constexpr long long kMaxFrameNumber = 0xFFFF;

// The 32-bit object code of an address of the given kind; none when the address does
// not parse or a part does not fit its field.
std::optional<uint32_t> ObjectCode(const TType& type, const std::string& address);
// The four values of an operation text, first value in the high byte; none when a value
// is not digits or above 255.
std::optional<uint32_t> OperationValue(const std::string& operation);
// Exactly 8 upper-case hexadecimal digits.
std::string Hex8(uint32_t value);
// Decimal text of an all-digits text without leading zeros ("007" -> "7").
std::string DecimalOf(const std::string& digits);

std::string ActionJson(const TSysDefines& defs, const std::string& typeKey,
                       const std::string& address, const std::string& delay,
                       const std::string& operation);

// A whole compiled file built from the results of its actions, in order.
struct TObjectFile {
    std::string text;
    int failedLine = 0; // number (from 1) of the first failing action; 0: all passed
};
// type "scene"/"timer", array "action"/"timer". Stops at the first empty result.
TObjectFile ComposeObjectFile(const std::string& type, const std::string& arrayName,
                              const std::vector<std::string>& results);
TObjectFile ComposeSceneFile(const std::vector<std::string>& results);

// Writes the file at path and logs "编译" + fileName + "-第k行出错" or " 通过". False when
// a line failed or the file could not be written (shown to the user).
bool WriteObjectFile(const std::string& path, const std::string& fileName, const TObjectFile& file);

// Compiles every item listed under the gateway ip of a "scene" or "timer" section into
// ctx.hostDir as prefix + number + ".json": each action element under actionsName
// becomes one line through line(), the file through compose(). The first failing line
// or unreadable number ends the section's compile.
void CompileItemSection(const std::string& ip, const pugi::xml_node& section,
                        const char* actionsName, const char* prefix,
                        const std::function<std::string(const pugi::xml_node&)>& line,
                        const std::function<TObjectFile(const std::vector<std::string>&)>& compose,
                        TCompileContext& ctx);

// The compile of the "scene" section for one gateway into ctx.hostDir.
void CompileSceneSection(const TSysDefines& defs, const std::string& ip,
                         const pugi::xml_node& section, TCompileContext& ctx);

// Scene frame (objectType 0x10, command 0x10) with a one-byte payload: 01 call,
// 05 delete. None when the number does not fit two bytes.
std::optional<std::string> SceneCommandFrame(long long number, uint8_t action);

} // namespace vesk
