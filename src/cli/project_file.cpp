#include "cli/project_file.hpp"

#include "cli/registry.hpp"
#include "common/paths.hpp"

#include <climits>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace vesk::cli {

TVeskApp* MakeApp() {
    static std::vector<std::unique_ptr<TVeskApp>> made;
    made.push_back(std::make_unique<TVeskApp>(Common().catalogue));
    return made.back().get();
}

bool LoadProjectFile(TVeskApp& app, const std::string& file) {
    std::string reason;
    if (app.project.TryLoadProject(file, reason)) return true;
    std::cerr << reason << "\n";
    return false;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return path;
    return JoinPath(buf, path);
}

} // namespace vesk::cli
