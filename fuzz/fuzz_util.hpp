#pragma once
// Helpers shared by the fuzz targets: the catalogue beside the sources and one scratch
// directory per process for the targets that must go through files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::fuzz {

// The bundled catalogue and template (data/), ending in "/".
std::string DataDir();
// A directory of this process, created on first use and removed at exit.
const std::string& ScratchDir();
// Removes everything inside dir (not dir itself).
void EmptyDir(const std::string& dir);
void WriteFile(const std::string& path, std::string_view bytes);

inline std::string_view AsView(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A failed property: aborts so the fuzzer (or the replay test) reports the input.
[[noreturn]] void Fail(const char* what);
#define VESK_FUZZ_CHECK(cond)                                                                      \
    do {                                                                                           \
        if (!(cond)) ::vesk::fuzz::Fail(#cond);                                                    \
    } while (0)

} // namespace vesk::fuzz
