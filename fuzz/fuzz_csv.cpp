// CSV reader: any bytes parse, and what was read writes back to a text that reads the
// same.
#include "common/csv.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const vesk::TCsvTable rows = vesk::DecodeCsvFile(bytes);
    if (vesk::ReadCsv(vesk::WriteCsv(rows)) != rows) __builtin_trap();
    if (vesk::DecodeCsvFile(vesk::EncodeCsvFile(rows)) != rows) __builtin_trap();
    return 0;
}
