#pragma once
// An open project with the device, scene and timer editors over the small test
// catalogue, and key editors that hand the key entries of their saved section to the
// compile. Gateway 127.0.0.1 holds device 12 (DIM2), scene 1, timer 3 and keys;
// 127.0.0.2 holds one scene.
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/app_device_name.hpp"
#include "editors/app_scene.hpp"
#include "editors/app_timer.hpp"
#include "project/application.hpp"
#include "project/compile.hpp"
#include "test_scene_fixture.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace vesk::testing {

// Key bindings as (gateway, key file number, entry) in the section "<host ip=..><key
// group=.. entry=../></host>"; the compile reads them back from the saved file.
class TKeyEntriesEditor : public TEditor {
  public:
    TKeyEntriesEditor(TWorkspace& ws, int category)
        : TEditor(ws, ws.trees[static_cast<size_t>(category)],
                  *ws.grids[static_cast<size_t>(category)]),
          category_(category) {
        // The constructor takes the category's editor slot and the destructor empties it, so the
        // workspace never points at a destroyed editor.
        ws.editors[static_cast<size_t>(category)] = this;
    }
    ~TKeyEntriesEditor() override { ws_.editors[static_cast<size_t>(category_)] = nullptr; }

    std::vector<std::tuple<std::string, int, std::string>> keys;

    // One key element per tuple, in vector order, with duplicates kept; each element carries its
    // own ip.
    void SaveSection(pugi::xml_node& section) override {
        for (const auto& [ip, group, entry] : keys) {
            pugi::xml_node k = section.append_child("key");
            k.append_attribute("ip") = ip.c_str();
            k.append_attribute("group") = group;
            k.append_attribute("entry") = entry.c_str();
        }
    }
    void LoadSection(const pugi::xml_node& section) override {
        // Clearing first makes a reload replace the entries. A missing group attribute reads as 0.
        keys.clear();
        for (pugi::xml_node k : section.children("key"))
            keys.emplace_back(k.attribute("ip").value(), k.attribute("group").as_int(),
                              k.attribute("entry").value());
    }
    void CompileHost(const std::string& ip, const pugi::xml_node& section,
                     TCompileContext& ctx) override {
        for (pugi::xml_node k : section.children("key"))
            if (ip == k.attribute("ip").value())
                ctx.takeKeyEntry(k.attribute("group").as_int(), k.attribute("entry").value());
    }

  private:
    int category_;
};

struct TCompileTest : ::testing::Test, TTempDir, TCapturedLog, TAnswers<TRecordingPrompt> {
    TTempDir catalogue{"ccat"};
    const std::string catDir = catalogue.dir;
    TWorkspace ws;
    std::unique_ptr<TAppDeviceName> dev;
    std::unique_ptr<TAppScene> scene;
    std::unique_ptr<TAppTimer> timer;
    std::unique_ptr<TKeyEntriesEditor> panels, virtuals;
    std::unique_ptr<TApplicationVesk> app;

    static constexpr const char* kA = "127.0.0.1";
    static constexpr const char* kB = "127.0.0.2";

    TCompileTest() : TTempDir("cprj") {
        // The definitions are loaded first, because the device and the actions below look up types
        // by name.
        ws.defs.Load(WriteSceneCatalogue(catDir));
        dev = std::make_unique<TAppDeviceName>(ws);
        scene = std::make_unique<TAppScene>(ws);
        timer = std::make_unique<TAppTimer>(ws);
        panels = std::make_unique<TKeyEntriesEditor>(ws, catPanels);
        virtuals = std::make_unique<TKeyEntriesEditor>(ws, catVirtual);
        app = std::make_unique<TApplicationVesk>(ws);
        app->clock = [] { return std::string("2026-01-02 03:04"); };
        app->projectDir = dir;
        app->projectFile = "plant.xml";
        EnsureDir(ObjsDir());

        dev->AddDevice(kA, 12, "客厅", "DIM2");
        // Port names are changed through the node data directly, so Touch follows.
        auto* d = dev->FindDeviceNode(dev->FindHostNode(kA), 12)->DataAs<TDevNodeData>();
        d->ports[0].name1 = "客厅";
        d->ports[0].name2 = "主灯";
        dev->Touch();
        dev->AddHost(kB, "HX300R", "");
        AddScene(kA, 1, {Act("灯光", "12,1", "开(1,2,3,0)", "0")});
        AddScene(kB, 4, {Act("灯光", "12,1", "关(0,0,0,0)", "5")});
        TTreeNode* t = timer->CreateTimer(kA, 3, "早", "", "", "");
        TTimerData ta;
        ta.tyObject = ws.defs.FindTypeByName("灯光");
        ta.idAddr = "12,1";
        ta.opt = "关(0,0,0,0)";
        ta.timer = "每年 每月 每日 每周 7时 30分";
        t->DataAs<TTimerNodeData>()->actions.push_back(ta);
        timer->Touch();
        panels->keys = {{kA, 1, "{\"key\":\"first\"}"},
                        {kB, 1, "{\"key\":\"other gateway\"}"},
                        {kA, 100, "{\"key\":\"second\"}"},
                        {kA, 1, "{\"key\":\"third\"}"}};
        panels->Touch();
    }
    ~TCompileTest() override {
        // Resets the application first and then the editors in reverse creation order, all before
        // the workspace member is destroyed.
        app.reset();
        virtuals.reset();
        panels.reset();
        timer.reset();
        scene.reset();
        dev.reset();
    }

    TSceneData Act(const char* type, const char* addr, const char* opt, const char* delay) {
        TSceneData a;
        a.tyObject = ws.defs.FindTypeByName(type);
        a.idAddr = addr;
        a.opt = opt;
        a.delay = delay;
        return a;
    }
    void AddScene(const std::string& ip, int32_t id, std::vector<TSceneData> actions) {
        TTreeNode* n = scene->CreateScene(ip, id, "场景", "", "", "");
        n->DataAs<TSceneNodeData>()->actions = std::move(actions);
        scene->Touch();
    }

    std::string ObjsDir() const { return JoinPath(dir, "objs"); }
    std::string HostDir(const std::string& ip) const { return JoinPath(ObjsDir(), ip); }
    std::string Archive(const std::string& ip) const { return ArchivePath(dir, ip); }
    std::string File(const std::string& ip, const std::string& name) const {
        // An unreadable file gives "<missing>", so comparisons fail with readable text.
        return ReadFileBytes(JoinPath(HostDir(ip), name)).value_or("<missing>");
    }
    // Names directly in a directory, sorted.
    static std::vector<std::string> Names(const std::string& path) {
        std::vector<std::string> out;
        // A directory that can't be opened gives an empty list; "." and ".." are skipped.
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Position of the first log line equal to line, or -1. Tests use it to compare the order of
    // messages.
    int Index(const std::string& line) const {
        auto lines = log.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }
};

// An archive's entries read back with libzip: name -> contents.
inline std::map<std::string, std::string> ReadZip(const std::string& path) {
    std::map<std::string, std::string> out;
    int err = 0;
    // An archive that can't be opened gives an empty map. An entry that can't be opened keeps a
    // zero-filled string of its stated size, and a repeated name keeps the last contents.
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(static_cast<size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        out[st.name] = data;
    }
    zip_close(za);
    return out;
}

} // namespace vesk::testing
