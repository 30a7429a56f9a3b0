// The compile that follows a save works from the document just written instead of
// reading the file back: it must leave the same object files, archives and log lines
// as compiling the file read back does.
#include "../../../bench/project_generator.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "project/compile.hpp"
#include "shell/vesk_app.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <map>

using namespace vesk;

namespace {

// Folder of test projects under the fixtures tree.
const std::string kCorpus = std::string(VESK_FIXTURES) + "/projects/";

// Reads every file below dir recursively into a map keyed by path relative to dir, with / between
// levels. A folder that cannot be opened gives an empty map, and an unreadable file maps to a
// marker text so a difference still shows.
std::map<std::string, std::string> FilesUnder(const std::string& dir,
                                              const std::string& prefix = {}) {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    TStrings names;
    // All names are collected and the handle is closed before recursing, so only one folder handle
    // is open at a time.
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    for (const auto& name : names) {
        const std::string path = JoinPath(dir, name);
        if (DirectoryExists(path))
            files.merge(FilesUnder(path, prefix + name + "/"));
        else
            files[prefix + name] = ReadFileBytes(path).value_or("<unreadable>");
    }
    return files;
}

// What one compile leaves behind: its return value, the joined log written after opening, and the
// files under objs/.
struct TOutcome {
    bool ok = false;
    std::string log;
    std::map<std::string, std::string> objs;
};

enum class TPath { SavedDocument, FileReadBack };

// Opens a copy of source named name and compiles one gateway (host) or all of them
// (host empty) along path.
TOutcome CompileCopy(const std::string& source, const std::string& name, const std::string& host,
                     TPath path) {
    // mkdtemp replaces XXXXXX in place and creates a folder with a unique name, so runs do not
    // share files.
    char tmpl[] = "/tmp/vesk-saved-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = JoinPath(dir, name);
    EXPECT_TRUE(WriteFileBytes(file, ReadFileBytes(source).value_or(""), nullptr));
    TOutcome out;
    {
        TCapturingLog log;
        TLogScope scope(&log);
        TVeskApp app(std::string(VESK_BIN) + "/");
        TApplicationVesk& project = app.project;
        project.clock = [] { return std::string("2026-01-01 09:00"); };
        EXPECT_TRUE(project.OpenProject(file)) << source;
        // Lines logged while opening are dropped, so only the compile's own lines are compared.
        log.Clear();
        if (path == TPath::SavedDocument) {
            // For all gateways, success means at least one gateway was compiled.
            out.ok =
                host.empty() ? !SaveAndCompileAll(project).empty() : SaveAndCompile(project, host);
        } else {
            // What the compile did before: the save, then the saved file read back.
            const bool saved = project.SaveProject(project.ProjectPath());
            LogLine(saved ? "工程保存完毕！" : "工程保存失败！");
            out.ok =
                host.empty()
                    ? !CompileAll(project, ProjectHosts(project), project.ProjectPath()).empty()
                    : Compile(project, host, project.ProjectPath());
        }
        out.log = log.Joined();
    }
    // objs/ is read after the app has gone out of scope and before the folder is removed.
    out.objs = FilesUnder(JoinPath(dir, "objs"));
    DeleteDirTree(dir);
    return out;
}

// Loads source once only to list its gateways. Then, for each gateway and for all of them
// together, it compiles two fresh copies, one per path, and requires the same return value, the
// same log text and the same object files with identical bytes.
void ExpectSameCompile(const std::string& source, const std::string& name = "p.xml") {
    TVeskApp app(std::string(VESK_BIN) + "/");
    std::string reason;
    ASSERT_TRUE(app.project.TryLoadProject(source, reason)) << reason;
    TStrings hosts = ProjectHosts(app.project);
    hosts.push_back(""); // every gateway
    for (const auto& host : hosts) {
        SCOPED_TRACE(source + " " + (host.empty() ? "all" : host));
        const TOutcome now = CompileCopy(source, name, host, TPath::SavedDocument);
        const TOutcome before = CompileCopy(source, name, host, TPath::FileReadBack);
        EXPECT_EQ(now.ok, before.ok);
        EXPECT_EQ(now.log, before.log);
        // Empty output on both sides would match trivially, so the new path must write at least
        // one file.
        EXPECT_FALSE(now.objs.empty());
        TStrings nowNames, beforeNames;
        // Each file from the new path must exist with the same bytes in the old path's output;
        // comparing the sorted name lists then catches files written only by the old path.
        for (const auto& [n, bytes] : now.objs) {
            nowNames.push_back(n);
            const auto it = before.objs.find(n);
            EXPECT_TRUE(it != before.objs.end() && it->second == bytes) << n;
        }
        for (const auto& [n, bytes] : before.objs)
            beforeNames.push_back(n);
        EXPECT_EQ(nowNames, beforeNames);
    }
}

TEST(CompileSaved, GivesTheBytesAndLinesOfTheFileReadBack) {
    ExpectSameCompile(std::string(VESK_DATA) + "/sample.xml");
    for (const char* name :
         {"sample.xml", "gbk.xml", "gbk-source.xml", "edge-cases.xml", "edge-cases-source.xml"})
        ExpectSameCompile(kCorpus + name);
}

TEST(CompileSaved, GeneratedInstallationGivesTheSameBytes) {
    // A generated project of three gateways, each with several items of every kind, based on the
    // installation shape.
    bench::TProjectShape shape = bench::InstallationShape();
    shape.gateways = 3;
    shape.devicesPerGateway = 6;
    shape.scenesPerGateway = 12;
    shape.timersPerGateway = 6;
    shape.panelsPerGateway = 3;
    shape.virtualKeysPerGateway = 8;
    bench::TGeneratedProject generated(shape);
    ExpectSameCompile(generated.file);
}

TEST(CompileSaved, AFileNameThatDoesNotReadBackIsReadBack) {
    // The root carries the file name; a control character in it is replaced when read.
    ExpectSameCompile(std::string(VESK_DATA) + "/sample.xml", "p\x01.xml");
}

} // namespace
