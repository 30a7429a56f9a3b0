/*
 * Exercises the path, file and tree helpers against a real scratch directory that TempDir creates
 * under /tmp for each test and removes, with everything inside, when the test ends. Touch makes
 * the files, and Entries reads them back as sorted names so the checks do not depend on directory
 * read order. The atomic-write tests look at modes, symlinks and leftover names after each call to
 * see what the write kept and what it cleaned up. Prompt and log output are captured by installing
 * a recorder for the scope of a test, and the tree tests read image indexes in the model's node
 * order.
 */
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/tree_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

namespace {

// A fresh directory under the system temp folder, removed with its contents afterwards.
class TempDir {
  public:
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array; on
    // failure path_ stays empty.
    TempDir() {
        char tmpl[] = "/tmp/vesk-paths-XXXXXX";
        char* p = mkdtemp(tmpl);
        if (p) path_ = p;
    }
    // Removal uses the error_code overload so a failure cannot throw from the destructor; an empty
    // path, left by a failed mkdtemp, skips removal entirely.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Joins with a single slash, so t / "a/b" names a nested path without checking that any part
    // of it exists.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Writes the given bytes, one byte "x" by default, and fails the test, naming the path, if
// WriteFileBytes reports failure.
void Touch(const std::string& path, const std::string& text = "x") {
    ASSERT_TRUE(WriteFileBytes(path, text, nullptr)) << path;
}

// Returns the entry names without "." and "..", sorted; a directory that cannot be opened yields
// an empty list.
TStrings Entries(const std::string& dir) {
    TStrings names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Only names ending in ".ini" in any letter case count, so "d.ini.bak" and a bare "ini" are left
// out, as is the directory "dir.ini"; a symlink to a regular file and a non-ASCII name are listed.
TEST(Paths, ListIniFiles) {
    TempDir t;
    for (const char* f : {"a.ini", "B.INI", "c.Ini", "d.ini.bak", "e.txt", "ini", "x文.ini"})
        Touch(t / f);
    ASSERT_EQ(mkdir((t / "dir.ini").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a.ini", (t / "link.ini").c_str()), 0);

    // Found names are appended, so the existing entry survives; the list is sorted before
    // comparing because listing order is not fixed.
    TStrings list{"kept"};
    ListIniFiles(t.path() + "/", list);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (TStrings{"B.INI", "a.ini", "c.Ini", "kept", "link.ini", "x文.ini"}));

    // A missing directory adds nothing and leaves the list as it was.
    TStrings none{"kept"};
    ListIniFiles(t / "missing/", none);
    EXPECT_EQ(none, (TStrings{"kept"}));
}

TEST(Paths, StripTrailingSlash) {
    // Exactly one trailing separator is removed, slash or backslash: the literal "a\\\\" is a
    // followed by two backslashes and keeps one, and the root "/" becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\\\", "a\\"}, {"a//", "a/"}, {"a/", "a"}, {"a", "a"}, {"", ""}, {"/", ""},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(StripTrailingSlash(in), out) << in;
}

// Only the last path component is created: a missing parent makes EnsureDir fail without creating
// the parent, an existing directory (even with a trailing slash) and "/" succeed, and an existing
// regular file under the name fails.
TEST(Paths, EnsureDirMakesOneLevelOnly) {
    TempDir t;
    EXPECT_TRUE(EnsureDir(t / "one"));
    EXPECT_TRUE(DirectoryExists(t / "one"));
    EXPECT_TRUE(EnsureDir(t / "one/")); // existing, with a trailing slash
    EXPECT_FALSE(EnsureDir(t / "two/three"));
    EXPECT_FALSE(DirectoryExists(t / "two"));
    Touch(t / "file");
    EXPECT_FALSE(EnsureDir(t / "file")); // a file is no directory
    EXPECT_TRUE(EnsureDir("/"));
}

namespace {
// Answers every question with No and records each message as "caption: text" so a test can compare
// the exact output.
class TRecordingPrompt : public IPrompt {
  public:
    TAnswer Ask(const std::string&, bool) override { return TAnswer::No; }
    void Message(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + ": " + text);
    }
    TStrings messages;
};
} // namespace

TEST(Paths, CheckDirectoryWarnsOnlyWhenMissing) {
    TempDir t;
    TRecordingPrompt prompt;
    // The scope routes prompt calls to the recorder for the rest of the test, which the message
    // check below relies on.
    TPromptScope scope(&prompt);
    // Surrounding spaces are trimmed before the check, and an existing directory produces no
    // message.
    EXPECT_TRUE(CheckDirectory("  " + t.path() + " "));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(CheckDirectory(t / "missing"));
    // The recorded string is the warning caption, a colon and a space, then the message text.
    EXPECT_EQ(prompt.messages, (TStrings{"警告: 输入路径不存在。"}));
}

// The tree holds a hidden file, a read-only file inside a 0555 directory, and links to a directory
// and a file outside it; all of it must go, while the link targets keep their contents.
TEST(Paths, DeleteDirTreeRemovesTheTreeButNotWhatLinksPointTo) {
    TempDir t;
    const std::string outside = t / "outside";
    ASSERT_TRUE(EnsureDir(outside));
    Touch(outside + "/keep.txt");

    const std::string root = t / "root";
    ASSERT_TRUE(EnsureDir(root));
    ASSERT_TRUE(EnsureDir(root + "/sub"));
    ASSERT_TRUE(EnsureDir(root + "/sub/deeper"));
    Touch(root + "/a.txt");
    Touch(root + "/sub/.hidden");
    Touch(root + "/sub/deeper/ro.txt");
    chmod((root + "/sub/deeper/ro.txt").c_str(), 0444);
    chmod((root + "/sub/deeper").c_str(), 0555); // a read-only directory is emptied too
    ASSERT_EQ(symlink(outside.c_str(), (root + "/sub/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (root + "/filelink").c_str()), 0);

    // A trailing slash on the root is accepted.
    EXPECT_TRUE(DeleteDirTree(root + "/"));
    EXPECT_FALSE(DirectoryExists(root));
    EXPECT_EQ(Entries(t.path()), (TStrings{"outside"}));
    EXPECT_EQ(Entries(outside), (TStrings{"keep.txt"}));

    // A missing path and an empty string both report failure.
    EXPECT_FALSE(DeleteDirTree(t / "missing"));
    EXPECT_FALSE(DeleteDirTree(""));
}

// Given a symlink to a directory, only the link is removed; the target and its file stay.
TEST(Paths, DeleteDirTreeOnALinkRemovesTheLinkOnly) {
    TempDir t;
    ASSERT_TRUE(EnsureDir(t / "target"));
    Touch(t / "target/keep.txt");
    ASSERT_EQ(symlink((t / "target").c_str(), (t / "link").c_str()), 0);
    EXPECT_TRUE(DeleteDirTree(t / "link"));
    EXPECT_EQ(Entries(t.path()), (TStrings{"target"}));
    EXPECT_EQ(Entries(t / "target"), (TStrings{"keep.txt"}));
}

// Each write goes to a temporary file beside the target that is then renamed over it, so after
// success only the target name remains in the directory.
TEST(Paths, WriteFileAtomicReplacesOrLeavesTheOldFile) {
    TempDir t;
    const std::string file = t / "project.xml";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(file, "old", &error)) << error;
    ASSERT_TRUE(WriteFileAtomic(file, "new", &error)) << error;
    EXPECT_EQ(ReadFileBytes(file).value_or(""), "new");
    EXPECT_EQ(Entries(t.path()), (TStrings{"project.xml"})); // no temporary left

    // The rename fails when the target is a non-empty directory: it stays as it was.
    ASSERT_TRUE(EnsureDir(t / "busy"));
    Touch(t / "busy/inner", "inner");
    error.clear();
    EXPECT_FALSE(WriteFileAtomic(t / "busy", "data", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(t / "busy/inner").value_or(""), "inner");
    // The failed rename leaves no temporary behind either: only the two earlier names remain.
    EXPECT_EQ(Entries(t.path()), (TStrings{"busy", "project.xml"}));

    // No temporary file can be made beside a name this long; the old file survives.
    const std::string longName = t / std::string(250, 'n');
    ASSERT_TRUE(WriteFileBytes(longName, "old", nullptr));
    error.clear();
    EXPECT_FALSE(WriteFileAtomic(longName, "new", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(longName).value_or(""), "old");

    EXPECT_FALSE(WriteFileAtomic(t / "missing/x.xml", "x", &error));
}

TEST(Paths, WriteFileAtomicInAReadOnlyDirectory) {
    // Root ignores directory write permission, so the refusal cannot be observed under uid 0.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    TempDir t;
    const std::string file = t / "f.txt";
    ASSERT_TRUE(WriteFileAtomic(file, "old", nullptr));
    // With the directory at 0555 no temporary can be created beside the file.
    chmod(t.path().c_str(), 0555);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(file, "new", &error));
    // Write permission is restored before the remaining checks so TempDir can delete the file
    // afterwards.
    chmod(t.path().c_str(), 0755);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(file).value_or(""), "old");
}

TEST(Paths, WriteFileAtomicKeepsWhatTheUserHad) {
    TempDir t;
    std::string error;
    struct stat st;
    // A private file stays private.
    const std::string own = t / "private.xml";
    Touch(own, "old");
    chmod(own.c_str(), 0600);
    // The replacement takes the old file's mode rather than a default one, so 0600 is still 0600
    // after the rename.
    ASSERT_TRUE(WriteFileAtomic(own, "new", &error)) << error;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFileBytes(own).value_or(""), "new");

    // A link is written through to its target, relative links and chains included.
    ASSERT_TRUE(EnsureDir(t / "real"));
    Touch(t / "real/p.xml", "old");
    // hop.xml points to real/p.xml and link.xml to hop.xml, both relative to the links' own
    // directory; the write must follow the whole chain and replace the final target.
    ASSERT_EQ(symlink("real/p.xml", (t / "hop.xml").c_str()), 0);
    ASSERT_EQ(symlink("hop.xml", (t / "link.xml").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic(t / "link.xml", "new", &error)) << error;
    // lstat shows link.xml is still a symlink, and real/ holds no leftover temporary.
    ASSERT_EQ(lstat((t / "link.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(t / "real/p.xml").value_or(""), "new");
    EXPECT_EQ(Entries(t / "real"), (TStrings{"p.xml"}));

    // A read-only file is refused and kept, whoever runs the program.
    const std::string ro = t / "ro.xml";
    Touch(ro, "old");
    chmod(ro.c_str(), 0444);
    // The refusal holds even for root, who could otherwise write the file, and the error text must
    // contain the read-only marker.
    EXPECT_FALSE(WriteFileAtomic(ro, "new", &error));
    EXPECT_NE(error.find("只读"), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(ro).value_or(""), "old");

    // A new file gets the umask's permissions.
    const mode_t before = umask(027);
    const bool made = WriteFileAtomic(t / "fresh.xml", "x", &error);
    // The old umask is restored before any assertion, so a failure cannot leave the process
    // running with 027.
    umask(before);
    ASSERT_TRUE(made) << error;
    ASSERT_EQ(stat((t / "fresh.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Paths, TemporaryFilesOfCrashedWritersAreRemoved) {
    TempDir t;
    // A process id that no longer runs.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead);
    // kept is written in sorted byte order so it compares directly with Entries; each name differs
    // from a removable leftover in one way: not a temporary (.bak), a live writer (pid 1), another
    // target (.q.xml), the target itself, or no leading dot.
    const TStrings kept{".p.xml.bak", ".p.xml.tmp1-abcdef", ".q.xml.tmp" + d + "-abcdef", "p.xml",
                        "p.xml.tmp" + d + "-abcdef"};
    for (const auto& name : kept)
        Touch(t / name);
    // This is the only name that matches the leftover pattern for p.xml with the dead pid, so
    // writing p.xml must remove just this one.
    Touch(t / (".p.xml.tmp" + d + "-abcdef"));
    ASSERT_TRUE(WriteFileAtomic(t / "p.xml", "new", nullptr));
    // Only the dead writer's leftover of the same file has gone (process 1 still runs).
    EXPECT_EQ(Entries(t.path()), kept);

    ASSERT_TRUE(EnsureDir(t / "sub"));
    Touch(t / ("sub/.r.zip.tmp" + d + "-zzzzzz"));
    // RemoveStaleTemps sweeps the whole directory, subdirectories included, and removes dead
    // writers' leftovers for any target while keeping live-pid and undotted names.
    RemoveStaleTemps(t.path());
    EXPECT_EQ(Entries(t / "sub"), TStrings{});
    EXPECT_FALSE(FileExists(t / (".q.xml.tmp" + d + "-abcdef")));
    EXPECT_TRUE(FileExists(t / ".p.xml.tmp1-abcdef"));
    EXPECT_TRUE(FileExists(t / ("p.xml.tmp" + d + "-abcdef")));
}

TEST(Paths, OnlyRegularFilesAreRead) {
    TempDir t;
    // A FIFO blocks a reader until a writer appears and /dev/zero never ends, so both must be
    // recognised by type before any read.
    ASSERT_EQ(mkfifo((t / "fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (t / "zero.ini").c_str()), 0);
    Touch(t / "a.ini");
    TCapturingLog log;
    TLogScope scope(&log);
    TStrings list;
    ListIniFiles(t.path(), list);
    EXPECT_EQ(list, TStrings{"a.ini"});
    // Each skipped entry is logged with its full path.
    EXPECT_TRUE(log.Contains("跳过非普通文件:" + t / "fifo.ini")) << log.Joined();
    EXPECT_TRUE(log.Contains("跳过非普通文件:" + t / "zero.ini")) << log.Joined();
    // Neither blocks nor reads without end.
    EXPECT_FALSE(ReadFileBytes(t / "fifo.ini").has_value());
    EXPECT_FALSE(ReadFileBytes(t / "zero.ini").has_value());
    // a.ini holds one byte; with a second argument of zero even that read yields no value.
    EXPECT_FALSE(ReadFileBytes(t / "a.ini", size_t{0}).has_value());
}

TEST(Paths, ReadFileBytes) {
    TempDir t;
    // Contents come back byte for byte, NUL and CR LF included.
    Touch(t / "bin", std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadFileBytes(t / "bin").value_or(""), std::string("a\0b\r\n", 5));
    Touch(t / "empty", "");
    // An empty file gives an engaged empty string, unlike a missing file or a directory, which
    // give no value.
    EXPECT_EQ(ReadFileBytes(t / "empty"), std::optional<std::string>(""));
    EXPECT_FALSE(ReadFileBytes(t / "missing").has_value());
    EXPECT_FALSE(ReadFileBytes(t.path()).has_value()); // a directory is no file
}

TEST(Paths, JoinAndSplit) {
    // JoinPath adds a slash only when the base lacks one and returns the name alone for an empty
    // base; DirOf gives "." for a bare name and "/" for an entry in the root.
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    EXPECT_EQ(JoinPath("a/", "b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(FileNameOf("/x/y.ini"), "y.ini");
    EXPECT_EQ(DirOf("/x/y.ini"), "/x");
    EXPECT_EQ(DirOf("y.ini"), ".");
    EXPECT_EQ(DirOf("/y"), "/");
    // ExePath ends in a slash and names an existing directory.
    EXPECT_EQ(ExePath().back(), '/');
    EXPECT_TRUE(DirectoryExists(ExePath()));
}

namespace {

// Node data with a fixed order key, used to add roots that carry a key.
class TOrderData : public TNodeData {
  public:
    explicit TOrderData(int64_t key) : key_(key) {}
    TNodeKind Kind() const override { return TNodeKind::Other; }
    std::optional<int64_t> OrderKey() const override { return key_; }

  private:
    int64_t key_;
};

// Image indexes of all nodes in the tree's node order, which for the tree below is h1, p1, p2, h2,
// p3, deep.
std::vector<int> Images(const TTreeModel& tree) {
    std::vector<int> out;
    for (const TTreeNode* n : tree.AllNodes())
        out.push_back(n->ImageIndex());
    return out;
}

} // namespace

// The three numbers after the selection are the root image, the selected image and the image for
// other nodes, as the outcomes show; an empty tree is left empty.
TEST(TreeHelpers, SetTreeImages) {
    TTreeModel empty;
    SetTreeImages(empty, nullptr, 1, 3, 2);
    EXPECT_EQ(empty.Count(), 0u);

    TTreeModel tree;
    // Every node starts with image 7, which each call overwrites.
    TTreeNode* h1 = tree.Append(nullptr, "192.168.1.3", nullptr, 7);
    TTreeNode* p1 = tree.Append(h1, "设备1", nullptr, 7);
    TTreeNode* p2 = tree.Append(h1, "设备2", nullptr, 7);
    TTreeNode* h2 = tree.Append(nullptr, "192.168.1.20", nullptr, 7);
    TTreeNode* p3 = tree.Append(h2, "设备3", nullptr, 7);
    TTreeNode* deep = tree.Append(p3, "深层", nullptr, 7);
    (void)p1;
    (void)deep;

    // Tree order: h1, p1, p2, h2, p3, deep.
    SetTreeImages(tree, p2, 1, 3, 2);
    // The selected child p2 gets 3, other non-root nodes at any depth get 2, and roots get 1.
    EXPECT_EQ(Images(tree), (std::vector<int>{1, 2, 3, 1, 2, 2}));
    SetTreeImages(tree, h2, 1, 3, 2); // a root stays a root
    // Selecting a root gives it no selected image, and p2 falls back to 2.
    EXPECT_EQ(Images(tree), (std::vector<int>{1, 2, 2, 1, 2, 2}));
    // With no selection every non-root node gets 2.
    SetTreeImages(tree, nullptr, 1, 3, 2);
    EXPECT_EQ(Images(tree), (std::vector<int>{1, 2, 2, 1, 2, 2}));
}

TEST(TreeHelpers, FindRootByText) {
    TTreeModel tree;
    EXPECT_EQ(FindRootByText("a", tree), nullptr);
    TTreeNode* first = tree.Add(nullptr, "网关", std::make_unique<TOrderData>(2));
    TTreeNode* child = tree.Add(first, "子", nullptr);
    TTreeNode* second = tree.Add(nullptr, "网关", std::make_unique<TOrderData>(3));
    TTreeNode* upper = tree.Add(nullptr, "ABC", std::make_unique<TOrderData>(4));
    (void)child;
    // Of the two roots with the same text, the first one added is returned; matching is exact, so
    // the text with a trailing space finds nothing.
    EXPECT_EQ(FindRootByText("网关", tree), first);
    EXPECT_NE(FindRootByText("网关", tree), second);
    EXPECT_EQ(FindRootByText("ABC", tree), upper);
    EXPECT_EQ(FindRootByText("abc", tree), nullptr); // exact, case-sensitive
    EXPECT_EQ(FindRootByText("子", tree), nullptr);  // top level only
    EXPECT_EQ(FindRootByText("网关 ", tree), nullptr);
}
