// What a gateway holds as "vesk.prj", compared with the project's: its archive, and each
// object file's entries against the project's.
#include "fuzz_util.hpp"
#include "tools/gateway_diff.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const char* const names[] = {"s1.json", "t2.json", "k1.json", "x.json", "name.cvs"};
    if (data[0] == 'Z') {
        // The whole rest as the gateway's archive, against a project with nothing.
        const std::string path = fuzz::ScratchDir() + "/gateway.prj";
        fuzz::WriteFile(path, bytes);
        std::string error;
        for (const auto& f : DiffArchives(path, {}, error))
            VESK_FUZZ_CHECK(f.kind == TObjectDiff::Removed);
        return 0;
    }
    // Gateway's file, "\0", project's file.
    const size_t cut = bytes.find('\0');
    const std::string gateway = bytes.substr(0, cut);
    const std::string project = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
    const char* name = names[data[0] % 5];
    VESK_FUZZ_CHECK(DiffObjectFile(name, gateway, gateway).empty());
    (void)DiffObjectFile(name, gateway, project);
    return 0;
}
