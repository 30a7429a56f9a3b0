#pragma once
// The device list the virtual gateway serves as "serial.json" on its file service.
#include <string>

namespace vesk::gw {

// Three models of the bundled catalogue and one it lacks.
extern const char* const kDefaultSerialList;

// Puts "serial.json" into the file service's root: a copy of file, or the default list
// when file is empty and the root has none yet. False (error set) when that fails.
bool InstallSerialList(const std::string& root, const std::string& file, std::string& error);

} // namespace vesk::gw
