#pragma once
// A small catalogue on disk for the scene and timer tests: a light (4 options), a
// curtain whose only operation is a bare name, scene/timer/group number kinds, a type
// with odd ranges, the gateway model HX300R and a two-port dimmer.
#include "catalogue/sys_defines.hpp"
#include "common/paths.hpp"

#include <cstdlib>
#include <string>

namespace vesk::testing {

inline std::string MakeTempDir(const char* tag) {
    std::string pattern = std::string("/tmp/vesk-") + tag + "-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, text, nullptr);
}

// Writes the catalogue into dir (which must exist) and returns its path with "/".
inline std::string WriteSceneCatalogue(const std::string& dir) {
    EnsureDir(dir + "/devices");
    EnsureDir(dir + "/types");
    WriteText(dir + "/types/a_light.ini", "[define]\nid=1\nname=灯光\n[command]\n"
                                          "c1=开,亮度,0-255,色温,0-100,参数3,0,参数4,0-3\n"
                                          "c2=关,,0,,0,,0,,0\n"
                                          "c3=调光,亮度,0-100,,0,,0,,0\n");
    WriteText(dir + "/types/b_curtain.ini", "[define]\nid=2\nname=窗帘\n[command]\nc1=开\n");
    WriteText(dir + "/types/c_scene.ini", "[define]\nid=4\nname=场景\n");
    WriteText(dir + "/types/d_timer.ini", "[define]\nid=5\nname=定时\n");
    WriteText(dir + "/types/e_group.ini", "[define]\nid=6\nname=编组\n");
    WriteText(dir + "/types/f_range.ini",
              "[define]\nid=1\nname=范围\n[command]\nc1=测试,甲,3-1,乙,7,丙,x-5,丁,0-3\n");
    WriteText(dir + "/devices/HX300R.ini", "[define]\ndisplay=HX300R网关\nnote=智能网关\n");
    WriteText(dir + "/devices/DIM2.ini",
              "[define]\ndisplay=二路调光\nnote=调光器\n[ports]\np1=a_light\np2=b_curtain\n");
    return dir + "/";
}

struct TTempCatalogue {
    std::string dir;
    TSysDefines defs;
    TTempCatalogue() : dir(MakeTempDir("cat")) { defs.Load(WriteSceneCatalogue(dir)); }
    ~TTempCatalogue() { DeleteDirTree(dir); }
};

} // namespace vesk::testing
