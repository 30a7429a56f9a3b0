// Object files as a downloaded installation brings them: the first byte picks which name
// the rest is read under. Nothing may crash, and a file that is refused leaves nothing.
#include "gateway/installation.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"name.cvs", "s1.json", "t1.json", "k1.json"};
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    vesk::gw::TInstallation inst;
    std::string why;
    std::vector<std::string> notes;
    const bool ok = vesk::gw::ReadObjectFile(names[data[0] % 4], bytes, inst, why, notes);
    if (!ok &&
        (!inst.ports.empty() || !inst.scenes.empty() || !inst.timers.empty() || !inst.keys.empty()))
        __builtin_trap();
    for (const auto& k : inst.keys) {
        vesk::gw::TKeyBinding back;
        if (!vesk::gw::DecodeBinding(vesk::gw::EncodeBinding(k), back) || back.key != k.key ||
            back.obj != k.obj || back.fback != k.fback)
            __builtin_trap();
    }
    return 0;
}
