#pragma once
// The editors the window has, for commands that read a project file.
#include "shell/vesk_app.hpp"

#include <memory>
#include <string>

namespace vesk::cli {

// The program over the catalogue of --catalogue. It lives until the process ends, which
// exits without taking a large project's trees apart node by node.
TVeskApp* MakeApp();
// Reads file into the editors without making it the open project; on failure prints the
// reason on stderr.
bool LoadProjectFile(TVeskApp& app, const std::string& file);
// Opens file for a command that writes nothing: the project knows its folder and file,
// but no scratch folder is made. None when it is missing (logged) or unreadable.
TApplicationVesk* OpenProjectReadOnly(const std::string& file);
// A path made absolute against the current directory.
std::string AbsolutePath(const std::string& path);

} // namespace vesk::cli
