/*
 * Lists the core's libraries with their licences, taking versions from pugixml's and
 * nlohmann-json's header macros and from libzip at run time.
 */
#include "project/library_info.hpp"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <zip.h>

namespace vesk {

std::vector<TLibraryInfo> CoreLibraries() {
    // PUGIXML_VERSION is split arithmetically: 1140 gives 1140 / 1000 = 1 and 1140 % 1000 / 10 =
    // 14, so "1.14".
    const int pugi = PUGIXML_VERSION;
    auto dotted = [](int a, int b, int c) {
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    };
    return {
        {"pugixml", std::to_string(pugi / 1000) + "." + std::to_string(pugi % 1000 / 10), "MIT"},
        {"libzip", zip_libzip_version(), "BSD-3-Clause"},
        {"nlohmann-json",
         dotted(NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                NLOHMANN_JSON_VERSION_PATCH),
         "MIT"},
        // GBK conversion goes through iconv of the C library.
        {"GNU C Library (iconv)", "", "LGPL-2.1-or-later"},
    };
}

} // namespace vesk
