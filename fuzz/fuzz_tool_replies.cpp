// The gateway's answers the online tools read: clock replies, key reports (through the
// key check's frame receiver) and listing entries offered for read-back.
#include "common/log.hpp"
#include "tools/key_check.hpp"
#include "tools/read_file.hpp"
#include "tools/set_time.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vesk::TLocalTime t{};
    if (vesk::TfmSetTime::ParseClockReply(bytes, t) == vesk::TfmSetTime::TReply::Good)
        (void)vesk::FormatLocalTime(t);

    vesk::TfmKeyCheck keys;
    keys.receiver().feed(bytes);

    std::string name;
    for (char c : bytes) {
        if (c == '\0') {
            if (vesk::TfmReadFile::IsSafeRemoteName(name) &&
                vesk::TfmReadFile::TargetPath("/d", name).find("/..") != std::string::npos)
                __builtin_trap();
            name.clear();
        } else {
            name.push_back(c);
        }
    }
    return 0;
}
