/*
 * Opens project files for commands that only read them. Each opened project lives inside a program
 * object kept until exit. A path relative to the current directory is made absolute before the
 * project records its folder and file name.
 */
#include "cli/project_file.hpp"

#include "cli/registry.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/strings.hpp"

#include <climits>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace vesk::cli {

TVeskApp* MakeApp() {
    // Every program made stays here until exit, so the returned pointer stays valid; each call
    // adds a new object rather than reusing one.
    static std::vector<std::unique_ptr<TVeskApp>> made;
    made.push_back(std::make_unique<TVeskApp>(Common().catalogue));
    made.back()->project.keysContent = false;
    return made.back().get();
}

bool LoadProjectFile(TVeskApp& app, const std::string& file) {
    std::string reason;
    if (app.project.TryLoadProject(file, reason)) return true;
    std::cerr << reason << "\n";
    return false;
}

TApplicationVesk* OpenProjectReadOnly(const std::string& file) {
    const std::string path = AbsolutePath(Trim(file));
    if (!FileExists(path)) {
        LogLine("工程文件不存在:" + path);
        return nullptr;
    }
    TApplicationVesk& app = MakeApp()->project;
    // SetProject would make objs/ and the scratch folder.
    if (!app.LoadProject(path)) return nullptr;
    app.projectDir = DirOf(path);
    app.projectFile = FileNameOf(path);
    return &app;
}

std::string AbsolutePath(const std::string& path) {
    // An empty or already absolute path comes back as given, and so does any path when the current
    // directory cannot be read.
    if (path.empty() || path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return path;
    return JoinPath(buf, path);
}

} // namespace vesk::cli
