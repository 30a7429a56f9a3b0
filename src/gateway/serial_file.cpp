/*
 * Puts serial.json into the file service's root, either copying the named file or, when none is
 * named and no list is there yet, writing the built-in list.
 */
#include "gateway/serial_file.hpp"

#include "common/paths.hpp"

namespace vesk::gw {

const char* const kDefaultSerialList = R"({
  "serial": [
    {"id": 1, "serial": "RM08"},
    {"id": 2, "serial": "DM04"},
    {"id": "3", "serial": "KP04"},
    {"id": 9, "serial": "ZZ99"}
  ]
}
)";

bool InstallSerialList(const std::string& root, const std::string& file, std::string& error) {
    const std::string target = JoinPath(root, "serial.json");
    if (file.empty()) {
        // A list stored by an upload of an earlier run stays.
        if (FileExists(target)) return true;
        return WriteFileBytes(target, kDefaultSerialList, &error);
    }
    const auto bytes = ReadFileBytes(file);
    if (!bytes) {
        error = "cannot read " + file;
        return false;
    }
    // A named file is written over whatever list the root already holds, unlike the empty case.
    return WriteFileBytes(target, *bytes, &error);
}

} // namespace vesk::gw
