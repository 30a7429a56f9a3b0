#pragma once
// Compiled timer files (t<n>.json), the time members of a timer action and the timer
// frames sent to a gateway. Same line layout as the scene files.
#include "editors/scene_compiler.hpp"

namespace vesk {

// The time members of a compiled action from a time text such as
// "每年 每月 每日 周一 7时 30分"; empty when the text is invalid.
std::string TimeJson(const std::string& time);

std::string TimerActionJson(const TSysDefines& defs, const std::string& typeKey,
                            const std::string& address, const std::string& operation,
                            const std::string& time);

TObjectFile ComposeTimerFile(const std::vector<std::string>& results);

// The compile of the "timer" section for one gateway into ctx.hostDir.
void CompileTimerSection(const TSysDefines& defs, const std::string& ip,
                         const pugi::xml_node& section, TCompileContext& ctx);

// Timer frame (objectType 0x20, command 0x10) with the state byte: 01 on, 00 off,
// 05 delete. None when the number does not fit two bytes.
std::optional<std::string> TimerCommandFrame(long long number, uint8_t state);

} // namespace vesk
