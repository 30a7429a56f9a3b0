#pragma once
// The installation a gateway runs: what the object files of a downloaded "vesk.prj" say
// (port names, scenes, timers, key bindings), read strictly. A file that is not understood
// is left out as a whole and reported; it never stops the rest.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesk::gw {

// The kinds of object codes.
constexpr uint32_t kPortBase = 0xFE000000;
constexpr uint32_t kSceneBase = 0xFE100000;
constexpr uint32_t kTimerBase = 0xFE200000;
constexpr uint32_t kGroupBase = 0xFE300000;

enum class TObjKind { None, Port, Scene, Timer, Group, Unknown };
TObjKind KindOf(uint32_t obj);
// The number inside the kind (device << 8 | port for a port).
uint32_t NumberOf(uint32_t obj);

// One action: obj gets val (option 1 in the top byte) after delay tenths of a second.
struct TObjAction {
    uint32_t obj = 0;
    uint32_t val = 0;
    uint32_t delayTenths = 0;
};

// One timer line; kEvery in a field matches every value.
constexpr int kEvery = 255;
struct TTimerEntry {
    int year = kEvery, mon = kEvery, date = kEvery, day = kEvery, hour = kEvery, min = kEvery;
    uint32_t obj = 0;
    uint32_t val = 0;
};

// One key binding as the key files and the binding frame carry it.
struct TKeyBinding {
    uint32_t key = 0;
    uint32_t obj = 0;
    int mode = 0;
    uint32_t fback = 0;
    int fbmode = 0;
};
// The 14-byte payload of the binding frame, and back (false when not 14 bytes).
std::string EncodeBinding(const TKeyBinding& b);
bool DecodeBinding(const std::string& payload, TKeyBinding& b);

struct TInstallation {
    std::map<uint32_t, std::array<std::string, 4>> ports; // device << 8 | port -> names
    std::map<uint32_t, std::vector<TObjAction>> scenes;
    std::map<uint32_t, std::vector<TTimerEntry>> timers;
    std::vector<TKeyBinding> keys; // in file order
};

// Reads one object file, named as in the archive, into inst. False, with why, when the
// file is not understood; inst is then unchanged. notes gets lines about parts skipped
// inside an understood file (a device the frames cannot address).
bool ReadObjectFile(const std::string& name, const std::string& bytes, TInstallation& inst,
                    std::string& why, std::vector<std::string>& notes);

// Reads every object file of an archive; every file and every failure is reported in log.
TInstallation ReadInstallationArchive(const std::string& path, std::vector<std::string>& log);

} // namespace vesk::gw
