// Dictionary: xml
// Project load and compile: the input is the saved project file; every gateway of its
// device section (at most three) and one address of the input's own making are compiled.
// Property: objs/ holds nothing but folders, archives and failure marks named by the
// canonical dotted address of a gateway.
#include "common/paths.hpp"
#include "common/strings.hpp"
#include "fuzz_util.hpp"
#include "project/compile.hpp"
#include "shell/vesk_app.hpp"

#include <dirent.h>
#include <string>

namespace {

vesk::TVeskApp& App() {
    static auto* app = [] {
        auto* a = new vesk::TVeskApp(vesk::fuzz::DataDir());
        a->project.clock = [] { return std::string("2026-01-01 00:00"); };
        a->project.templatePath = vesk::fuzz::DataDir() + "init.db";
        return a;
    }();
    return *app;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckObjects(const std::string& objs) {
    DIR* d = opendir(objs.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string host = name;
        if (EndsWith(host, ".zip.failed"))
            host.resize(host.size() - 11);
        else if (EndsWith(host, ".zip"))
            host.resize(host.size() - 4);
        VESK_FUZZ_CHECK(vesk::CanonicalIPv4(host) == host);
    }
    closedir(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::TVeskApp& app = App();
    const std::string dir = vesk::fuzz::ScratchDir() + "/project";
    if (app.project.projectDir != dir) {
        vesk::EnsureDir(dir);
        VESK_FUZZ_CHECK(app.project.SetProject(dir, "fuzz.xml"));
    }
    const std::string bytes(vesk::fuzz::AsView(data, size));
    const std::string path = app.project.ProjectPath();
    vesk::fuzz::WriteFile(path, bytes);

    vesk::TStrings hosts;
    std::string reason;
    if (app.project.TryLoadProjectBytes(bytes, reason)) app.devices.ListHosts(hosts);
    if (hosts.size() > 3) hosts.resize(3);
    // An address as a user might type it, taken from the first line of the input.
    hosts.push_back(bytes.substr(0, std::min<size_t>(bytes.find('\n'), 24)));
    for (const auto& host : hosts) {
        vesk::Compile(app.project, host, path);
        CheckObjects(vesk::ObjectsDir(dir));
    }
    return 0;
}
