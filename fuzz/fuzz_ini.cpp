// Dictionary: ini
// The INI reader of the definition files, and the value readers the catalogue applies to
// what it returns. Property: every key a section lists can be read back.
#include "catalogue/ini_file.hpp"
#include "catalogue/sys_defines.hpp"
#include "fuzz_util.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vesk::TIniFile ini =
        vesk::TIniFile::FromBytes(std::string(vesk::fuzz::AsView(data, size)));
    const std::string absent = "\x01"
                               "absent";
    for (const auto& section : ini.Sections()) {
        VESK_FUZZ_CHECK(ini.SectionExists(section));
        for (const auto& key : ini.ReadSection(section)) {
            const std::string value = ini.ReadString(section, key, absent);
            VESK_FUZZ_CHECK(value != absent);
            VESK_FUZZ_CHECK(value.size() <= 4 * vesk::TIniFile::kMaxValueBytes);
            VESK_FUZZ_CHECK(vesk::KeysFromRange(value).size() <= vesk::kMaxInputNumbers);
            vesk::ParseTypeId(value);
            vesk::FileKey(value);
        }
    }
    return 0;
}
