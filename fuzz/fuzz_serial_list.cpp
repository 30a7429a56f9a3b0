// The device list file a gateway serves.
#include "comm/serial_list.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list =
        vesk::ReadSerialList(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every entry the reader keeps must have an id in 0..65535 and a non-empty model, or the run
    // traps.
    for (const auto& e : list.entries)
        if (e.id < 0 || e.id > 65535 || e.model.empty()) __builtin_trap();
    return 0;
}
