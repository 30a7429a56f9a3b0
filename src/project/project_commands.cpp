#include "project/project_commands.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/editor.hpp"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vesk {

namespace {
bool HasExtension(const std::string& fileName) {
    return fileName.find('.') != std::string::npos;
}

// Creates dir and the folders above it that are missing.
bool MakeDirs(const std::string& dir) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1))
        EnsureDir(dir.substr(0, slash));
    return EnsureDir(dir);
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return path;
    return JoinPath(buf, path);
}
} // namespace

std::string DefaultProjectDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

TfmNewProject::TfmNewProject() : directory(DefaultProjectDirectory()) {}

bool TfmOpenFile::CanAccept() const {
    return Problem().empty();
}

std::string TfmOpenFile::Problem() const {
    const std::string path = Trim(fileName);
    if (path.empty()) return "请选择工程文件";
    if (fileName.size() > kMaxLength)
        return "路径过长（最多" + std::to_string(kMaxLength) + "个字符）";
    if (DirectoryExists(path)) return path + " 是文件夹，请选择工程文件";
    if (!FileExists(path)) return "文件不存在：" + path;
    return {};
}

TProjectActions::TProjectActions(TApplicationVesk& app) : app_(app) {}

bool TProjectActions::NeedProject() const {
    if (app_.IsOpen()) return true;
    LogLine("请先打开工程！");
    return false;
}

bool TProjectActions::AskSaveAndMayGoOn() {
    app_.WaitForSnapshots();
    if (!app_.IsModified()) return true;
    switch (Prompt().Ask("是否保存工程", true)) {
    case TAnswer::Yes:
        // A save that failed must not be followed by dropping the project.
        return app_.SaveProject(app_.ProjectPath());
    case TAnswer::No:
        return true;
    default:
        return false;
    }
}

void TProjectActions::New() {
    // Cancel in the close prompt keeps the open project, ring and all.
    if (app_.IsOpen() && !Close()) return;
    if (!newProject.ShowModal()) return;
    newProject.directory = StripTrailingSlash(newProject.directory);
    std::string dir = Trim(newProject.directory);
    std::string name = Trim(newProject.name);
    std::string fileName = HasExtension(name) ? name : name + ".xml";
    // A folder that is not there yet is offered, not only refused.
    if (!dir.empty() && !DirectoryExists(dir) &&
        Prompt().Ask("文件夹" + dir + "不存在，是否创建？", false) == TAnswer::Yes && MakeDirs(dir))
        LogLine("已创建文件夹" + dir);
    // The first save would overwrite a file that is already there.
    if (DirectoryExists(dir) && FileExists(JoinPath(dir, fileName)) &&
        Prompt().Ask("工程文件已存在，是否覆盖？", false) != TAnswer::Yes)
        return;
    if (!app_.SetProject(dir, name)) return;
    app_.ClearScratch();
    app_.TakeSnapshot();
    app_.MarkSaved();
}

void TProjectActions::Open() {
    if (app_.IsOpen() && !AskSaveAndMayGoOn()) return;
    if (!openFile.ShowModal() || !openFile.CanAccept()) return;
    Load(Absolute(Trim(openFile.fileName)));
}

bool TProjectActions::OpenPath(const std::string& path) {
    if (app_.IsOpen() && !AskSaveAndMayGoOn()) return false;
    if (!FileExists(path)) {
        LogLine("工程文件不存在：" + path);
        return false;
    }
    return Load(Absolute(path));
}

bool TProjectActions::Load(const std::string& path) {
    // A file that does not load must not become the project: the next Save would
    // overwrite it with the template's contents.
    // The file chosen is the file opened, also when its name has no extension.
    if (!app_.OpenProject(path)) return false;
    app_.ClearScratch();
    app_.TakeOpeningSnapshot();
    app_.MarkSaved();
    return true;
}

bool TProjectActions::Save() {
    if (!NeedProject()) return false;
    const bool saved = app_.SaveProject(app_.ProjectPath());
    LogLine(saved ? "工程保存完毕！" : "工程保存失败！");
    return saved;
}

void TProjectActions::SaveAs() {
    if (!app_.IsOpen() || !onSaveAsPath) return;
    std::optional<std::string> chosen = onSaveAsPath();
    if (!chosen || Trim(*chosen).empty()) return;
    std::string path = Trim(*chosen);
    if (!HasExtension(FileNameOf(path))) path += ".xml";
    app_.SaveProject(path);
}

bool TProjectActions::Close() {
    if (!NeedProject()) return true;
    if (!AskSaveAndMayGoOn()) return false;
    app_.CloseProject();
    return true;
}

void TProjectActions::Undo() {
    if (NeedProject()) app_.Undo();
}

void TProjectActions::Redo() {
    if (NeedProject()) app_.Redo();
}

bool TProjectActions::SaveForClose() {
    return app_.SaveProject(app_.ProjectPath());
}

void TProjectActions::CloseWithoutSave() {
    app_.CloseProject();
}

} // namespace vesk
