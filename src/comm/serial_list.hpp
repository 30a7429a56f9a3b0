#pragma once
// The device list a gateway keeps in "serial.json": {"serial": [{"id": 3, "serial":
// "MODEL"}, ...]}. The file comes from the gateway, so every shape is expected: entries
// that do not fit are left out and each problem is named.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct TSerialEntry {
    int id = 0;        // 0..65535
    std::string model; // the model key, trimmed
};

struct TSerialList {
    std::vector<TSerialEntry> entries; // the good entries, in file order
    std::vector<std::string> problems; // one line per problem found
};

// Files larger than this are not read.
inline constexpr size_t kSerialFileCap = 4u << 20;

// Reads the file's bytes (UTF-8, or GBK when not valid UTF-8).
TSerialList ReadSerialList(std::string_view bytes);
// The same for a file; none when it cannot be read.
std::optional<TSerialList> ReadSerialFile(const std::string& path);

} // namespace vesk
