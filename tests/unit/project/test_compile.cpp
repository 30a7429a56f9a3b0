// The compile of one gateway: key files, the object directory, the archive and the
// compiles that must not run.
#include "project/zip_archive.hpp"
#include "test_compile_fixture.hpp"

#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vesk::testing {
namespace {

// Fixed opening expected at the start of every key file: an object of type key whose key array
// follows, with CR LF line ends and tab indents.
const std::string kKeyHead = "{\r\n\t\"type\":\"key\",\r\n\t\"key\":[\r\n";

TEST_F(TCompileTest, KeyFilesFollowFirstOccurrenceAndEntryOrder) {
    // Three virtual keys for kA: one for file 200 and two for file 1, the last of which has empty
    // text.
    virtuals->keys = {{kA, 200, "{\"key\":\"v1\"}"}, {kA, 1, "{\"key\":\"v2\"}"}, {kA, 1, ""}};
    virtuals->Touch();
    ASSERT_TRUE(SaveAndCompile(*app, kA));

    // Entries join their file in the order they are taken: the first line is led by a space and
    // the rest by a comma. The fixture's first and third entries come before the virtual entry v2,
    // and the empty virtual entry adds no line.
    EXPECT_EQ(File(kA, "k1.json"), kKeyHead + "\t\t {\"key\":\"first\"}\r\n" +
                                       "\t\t,{\"key\":\"third\"}\r\n" +
                                       "\t\t,{\"key\":\"v2\"}\r\n]}\r\n");
    EXPECT_EQ(File(kA, "k100.json"), kKeyHead + "\t\t {\"key\":\"second\"}\r\n]}\r\n");
    EXPECT_EQ(File(kA, "k200.json"), kKeyHead + "\t\t {\"key\":\"v1\"}\r\n]}\r\n");
    // The pass line for k1.json must be logged before the one for k100.json, and that one before
    // the one for k200.json.
    const int k1 = Index("编译k1.json通过"), k100 = Index("编译k100.json通过"),
              k200 = Index("编译k200.json通过");
    EXPECT_GE(k1, 0);
    EXPECT_LT(k1, k100);
    EXPECT_LT(k100, k200);
    // After the compile, the two queues it fills are left empty.
    EXPECT_TRUE(app->keyFileNumbers.empty());
    EXPECT_TRUE(app->keyEntries.empty());
}

TEST_F(TCompileTest, TakeKeyEntryRemovesTheFirstOfItsNumber) {
    // The two vectors run in step: keyFileNumbers[i] is the file number of keyEntries[i].
    app->keyFileNumbers = {1, 100, 1};
    app->keyEntries = {"a", "b", "c"};
    // TakeKeyEntry returns and removes the first entry with a matching number, so the first call
    // takes a. A number with no entry gives empty text and changes nothing.
    EXPECT_EQ(TakeKeyEntry(*app, 1), "a");
    EXPECT_EQ(TakeKeyEntry(*app, 7), "");
    // The next call for 1 finds c, now the only match, and a fourth call finds none.
    EXPECT_EQ(TakeKeyEntry(*app, 1), "c");
    EXPECT_EQ(TakeKeyEntry(*app, 1), "");
    // Only the entry for file 100 is left, and the vectors are still in step.
    EXPECT_EQ(app->keyFileNumbers, std::vector<int>{100});
    EXPECT_EQ(app->keyEntries, TStrings{"b"});
}

TEST_F(TCompileTest, ReadsTheSavedFileAndWritesEverySection) {
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    // The save's line is logged before the first section's pass line, so the compile runs after
    // the save.
    EXPECT_LT(Index("工程保存完毕！"), Index("编译s1.json 通过"));
    // The host folder holds exactly these five object files.
    EXPECT_EQ(Names(HostDir(kA)),
              (std::vector<std::string>{"k1.json", "k100.json", "name.cvs", "s1.json", "t3.json"}));
    EXPECT_NE(File(kA, "s1.json").find("{\"obj\":\"FE000C01\",\"val\":\"01020300\",\"delay\":0}"),
              std::string::npos);
    EXPECT_NE(File(kA, "t3.json").find("\"hour\":7,\"min\":30,\"obj\":\"FE000C01\""),
              std::string::npos);
    // name.cvs starts with the same object text that s1.json and t3.json refer to, followed by a
    // comma.
    EXPECT_EQ(File(kA, "name.cvs").substr(0, 9), "FE000C01,");
    // What the compile read is the file just saved, not the editors.
    EXPECT_TRUE(FileExists(JoinPath(dir, "plant.xml")));
}

TEST_F(TCompileTest, ArchiveHoldsExactlyTheObjectFilesUnderBareNames) {
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    auto entries = ReadZip(Archive(kA));
    std::vector<std::string> names;
    for (const auto& [name, data] : entries) {
        names.push_back(name);
        // Each archive entry must equal the host-folder file of the same name, which means entries
        // carry bare names with no folder part.
        EXPECT_EQ(data, File(kA, name)) << name;
    }
    EXPECT_EQ(names, Names(HostDir(kA)));
    // The compile's last line names the archive and its size.
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(), "已生成压缩文件 objs/" + std::string(kA) + ".zip（" +
                                      std::to_string(ReadFileBytes(Archive(kA))->size()) +
                                      " 字节）");

    // The same files make the same bytes whenever they were written: the CLI and the
    // window agree.
    for (const auto& name : names) {
        // Every file's access and modification times are set to one fixed old value before zipping
        // again; identical bytes show that the archive does not depend on when the files were
        // written.
        struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        utimes(JoinPath(HostDir(kA), name).c_str(), old);
    }
    ASSERT_TRUE(ZipDirectory(JoinPath(dir, "again.zip"), HostDir(kA)));
    EXPECT_EQ(ReadFileBytes(JoinPath(dir, "again.zip")), ReadFileBytes(Archive(kA)));
}

TEST_F(TCompileTest, ZipDirectoryTakesPlainFilesOnlyAndClearsTheirAttributes) {
    std::string src = JoinPath(dir, "src");
    EnsureDir(src);
    WriteText(JoinPath(src, "s1.json"), "one");
    // The double-dotted name, the subfolder and the symbolic link leading outside src are all left
    // out, and only s1.json is archived.
    WriteText(JoinPath(src, "a..b"), "dotted");
    EnsureDir(JoinPath(src, "sub"));
    WriteText(JoinPath(src, "sub/inner.json"), "inner");
    WriteText(JoinPath(dir, "outside"), "outside");
    ASSERT_EQ(symlink(JoinPath(dir, "outside").c_str(), JoinPath(src, "link.json").c_str()), 0);
    // s1.json is made read-only, and after zipping its mode is 0644, so ZipDirectory resets the
    // permissions of the files it takes.
    chmod(JoinPath(src, "s1.json").c_str(), 0444);

    ASSERT_TRUE(ZipDirectory(JoinPath(dir, "out.zip"), src));
    EXPECT_EQ(ReadZip(JoinPath(dir, "out.zip")),
              (std::map<std::string, std::string>{{"s1.json", "one"}}));
    struct stat st;
    ASSERT_EQ(stat(JoinPath(src, "s1.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Skipping entries shows no message.
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(TCompileTest, ZipDirectoryFailureIsShown) {
    std::string empty = JoinPath(dir, "empty");
    EnsureDir(empty);
    std::string src = JoinPath(dir, "src");
    EnsureDir(src);
    WriteText(JoinPath(src, "s1.json"), "one");
    // Three ways to fail: a folder with nothing to take, an archive path under folders that do not
    // exist, and a source folder that does not exist.
    struct TCase {
        std::string archive, dir;
    } cases[] = {{JoinPath(dir, "empty.zip"), empty},
                 {JoinPath(dir, "no/such/dir.zip"), src},
                 {JoinPath(dir, "x.zip"), JoinPath(dir, "missing")}};
    for (const auto& c : cases) {
        prompt.messages.clear();
        // Each case must return false, show exactly one message and leave no archive file behind.
        EXPECT_FALSE(ZipDirectory(c.archive, c.dir)) << c.archive;
        EXPECT_EQ(prompt.messages, TStrings{"压缩文件失败"}) << c.archive;
        EXPECT_FALSE(FileExists(c.archive));
    }
}

TEST_F(TCompileTest, EachCompileStartsFromAnEmptyObjectDirectory) {
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    // Leftovers of an earlier run, read-only ones included.
    WriteText(JoinPath(ObjsDir(), "old.txt"), "old");
    chmod(JoinPath(ObjsDir(), "old.txt").c_str(), 0444);
    WriteText(JoinPath(HostDir(kA), "s99.json"), "stale");
    chmod(JoinPath(HostDir(kA), "s99.json").c_str(), 0444);
    // Mode 0555 removes write permission from the host folder, so under POSIX its files cannot be
    // unlinked until that permission is restored.
    chmod(HostDir(kA).c_str(), 0555);

    ASSERT_TRUE(SaveAndCompile(*app, kB));
    // After compiling kB, objs/ holds only kB's folder and archive; everything from kA, its
    // archive included, was removed.
    EXPECT_EQ(Names(ObjsDir()), (std::vector<std::string>{kB, std::string(kB) + ".zip"}));
    EXPECT_EQ(Names(HostDir(kB)), (std::vector<std::string>{"k1.json", "name.cvs", "s4.json"}));
}

TEST_F(TCompileTest, GatewayWithoutDataLeavesNoArchive) {
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    // The second gateway has nothing to compile. objs/ is still emptied, which removes kA's
    // output, and the call returns true after logging why no archive was made.
    ASSERT_TRUE(SaveAndCompile(*app, "127.0.0.9"));
    EXPECT_TRUE(Names(ObjsDir()).empty());
    EXPECT_TRUE(log.Contains("主机127.0.0.9没有编译内容，未生成压缩文件"));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(CheckArchive(dir, "127.0.0.9"), TArchiveState::Missing);
}

TEST_F(TCompileTest, GatewayTextIsTrimmedAndMustBeAnAddress) {
    // Leading and trailing spaces and tabs are trimmed, so this text compiles kB.
    ASSERT_TRUE(SaveAndCompile(*app, "  127.0.0.2 \t"));
    EXPECT_TRUE(FileExists(Archive(kB)));

    ASSERT_TRUE(SaveAndCompile(*app, kA));
    // Snapshot of the saved project, compared again after the refused attempts.
    std::string saved = ReadFileBytes(JoinPath(dir, "plant.xml")).value();
    // An unsaved scene is added, so a save during any refused attempt would change plant.xml.
    scene->CreateScene(kA, 7, "未保存", "", "", "");
    // Short addresses, non-addresses, path-like texts and empty text are each refused with exactly
    // one log line quoting the trimmed text.
    for (std::string text : {"127.0.0", " abc ", "../127.0.0.1", "127.0.0.1/..", ""}) {
        log.Clear();
        EXPECT_FALSE(SaveAndCompile(*app, text)) << text;
        EXPECT_EQ(log.Lines(), TStrings{"无效网关:" + Trim(text)}) << text;
    }
    // Nothing deleted, nothing written.
    EXPECT_TRUE(FileExists(Archive(kA)));
    EXPECT_EQ(ReadFileBytes(JoinPath(dir, "plant.xml")).value(), saved);
}

TEST_F(TCompileTest, FailedSaveCompilesNothing) {
    // Too long for the temporary file of an atomic save, short enough to exist.
    app->projectFile = std::string(245, 'p') + ".xml";
    // A project with scene 9 is written under the long name so the file exists; if the failed save
    // still compiled, a pass line for s9.json would appear.
    WriteText(app->ProjectPath(), "<vesk><scene><host><ip>127.0.0.1</ip><list><scene><id>9</id>"
                                  "</scene></list></host></scene></vesk>");
    EXPECT_FALSE(SaveAndCompile(*app, kA));
    EXPECT_TRUE(log.Contains("工程保存失败！")) << log.Joined();
    EXPECT_FALSE(log.Contains("编译s9.json 通过"));
    EXPECT_TRUE(Names(ObjsDir()).empty());
}

TEST_F(TCompileTest, WithoutAProjectNothingHappens) {
    // With projectDir cleared, SaveAndCompile returns false before it logs or writes anything.
    app->projectDir.clear();
    EXPECT_FALSE(SaveAndCompile(*app, kA));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(FileExists(JoinPath(dir, "plant.xml")));
}

TEST_F(TCompileTest, FilesThatCannotBeCompiledLeaveNoArchive) {
    // One case per unusable file: a file never written, a root element that is not the project's,
    // and an id that is not an integer. logged and shown hold the single log line or message
    // expected, or are empty when none is.
    struct TCase {
        const char* name;
        std::string text; // none: the file is missing
        std::string logged, shown;
    } cases[] = {
        {"missing", "", "", ""},
        {"root", "<project><scene/></project>", "非工程文件,加入失败！", ""},
        {"id",
         "<vesk><timer><host><ip>127.0.0.2</ip><list><device><id>x1</id></device></list>"
         "</host></timer></vesk>",
         "", "'x1' 不是有效的整数值"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh compile of kA, so there is an archive that can be lost.
        ASSERT_TRUE(SaveAndCompile(*app, kA));
        log.Clear();
        prompt.messages.clear();
        std::string path = JoinPath(dir, std::string(c.name) + ".xml");
        // Empty text means the file is never written.
        if (!c.text.empty()) WriteText(path, c.text);
        EXPECT_FALSE(Compile(*app, kA, path)) << c.name;
        EXPECT_EQ(log.Lines(), c.logged.empty() ? TStrings{} : TStrings{c.logged}) << c.name;
        EXPECT_EQ(prompt.messages, c.shown.empty() ? TStrings{} : TStrings{c.shown}) << c.name;
        // A missing file stops before anything is removed; the others empty objs/.
        EXPECT_EQ(FileExists(Archive(kA)), c.text.empty()) << c.name;
        // For files that exist, the host folder must also be gone.
        EXPECT_FALSE(DirectoryExists(HostDir(kA)) && !c.text.empty()) << c.name;
    }
}

TEST_F(TCompileTest, FailingLineIsRememberedBesideTheArchive) {
    // The address text x,1 makes the first line of scene 2 fail to compile.
    AddScene(kA, 2, {Act("灯光", "x,1", "开(1,0,0,0)", "0")});
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    EXPECT_TRUE(log.Contains("编译s2.json-第1行出错"));
    // Later sections still compile and the archive is still made.
    EXPECT_TRUE(log.Contains("编译t3.json 通过"));
    EXPECT_TRUE(ReadZip(Archive(kA)).count("k1.json"));
    // CheckArchive reports HadErrors because of the marker file, and the marker itself is not
    // packed into the archive.
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::HadErrors);
    EXPECT_FALSE(ReadZip(Archive(kA)).count(FileNameOf(FailedMarkerPath(dir, kA))));

    // Removing the failing scene and compiling again clears the mark, so the state becomes Ready.
    scene->DeleteNode(scene->FindScene(kA, 2));
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::Ready);
}

// File events in one directory, in the order the kernel saw them.
class TDirEvents {
  public:
    // Opens a non-blocking inotify instance, so Read can drain the queued events without waiting.
    TDirEvents() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TDirEvents() { ::close(fd_); }
    void Watch(const std::string& dir) {
        // Only files closed after writing, files moved in and deletions are reported, so a file
        // written elsewhere and renamed into place counts as one complete appearance.
        inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
    }
    // "+name" for a file that appeared complete, "-name" for one removed.
    std::vector<std::string> Read() {
        std::vector<std::string> out;
        // The buffer is aligned for inotify_event so records can be read in place. Each record is
        // variable-length, and len covers its padded name.
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // A non-blocking read returns -1 once the queue is empty, which ends the loop.
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                // Events without a name, which concern the watched folder itself, are skipped.
                if (e->len) out.push_back((e->mask & IN_DELETE ? "-" : "+") + std::string(e->name));
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return out;
    }

  private:
    int fd_;
};

// Calls a hook for every log line, so a test can act in the middle of an operation.
struct THookLog : ILogSink {
    std::function<void(const std::string&)> hook;
    // Every line logged while this sink is in scope goes to hook and is not stored.
    void Line(const std::string& text) override { hook(text); }
    void Clear() override {}
};

TEST_F(TCompileTest, FailureMarkNeverTrailsItsArchive) {
    AddScene(kA, 2, {Act("灯光", "x,1", "开(1,0,0,0)", "0")});
    const std::string archive = FileNameOf(Archive(kA));
    const std::string mark = FileNameOf(FailedMarkerPath(dir, kA));
    // Gives an event's index, or events.size() when the event is absent, so a missing archive
    // event fails the check against the size.
    auto position = [](const std::vector<std::string>& events, const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    // objs/ is made anew by the compile: it is watched from the failing line on.
    TDirEvents made;
    THookLog hook;
    hook.hook = [&](const std::string& line) {
        if (line.find("出错") != std::string::npos) made.Watch(ObjsDir());
    };
    {
        TLogScope scope(&hook);
        ASSERT_TRUE(SaveAndCompile(*app, kA));
    }
    auto events = made.Read();
    ASSERT_EQ(CheckArchive(dir, kA), TArchiveState::HadErrors);
    // The mark must appear before the archive, so whoever sees the archive can also see its mark.
    EXPECT_LT(position(events, "+" + mark), position(events, "+" + archive))
        << ::testing::PrintToString(events);
    EXPECT_LT(position(events, "+" + archive), static_cast<ptrdiff_t>(events.size()));

    // The next compile empties objs/: the archive goes before its mark.
    TDirEvents emptied;
    emptied.Watch(ObjsDir());
    ASSERT_TRUE(SaveAndCompile(*app, kB));
    events = emptied.Read();
    // On removal the archive goes before its mark, so the archive never exists without its mark.
    EXPECT_LT(position(events, "-" + archive), position(events, "-" + mark))
        << ::testing::PrintToString(events);
    EXPECT_LT(position(events, "-" + mark), static_cast<ptrdiff_t>(events.size()));
}

TEST_F(TCompileTest, AnAddressNamesOneFolderHoweverItIsTyped) {
    // Doubled dots, spaces inside the address and a trailing dot all reduce to kA's address, so
    // each compile writes the same folder and archive name.
    for (const char* typed : {"127..0.0.1", " 127 . 0.0 .1", "127.0.0.1."}) {
        ASSERT_TRUE(SaveAndCompile(*app, typed)) << typed;
        EXPECT_EQ(Names(ObjsDir()), (std::vector<std::string>{kA, std::string(kA) + ".zip"}))
            << typed;
        EXPECT_EQ(Archive(typed), Archive(kA));
        EXPECT_EQ(CheckArchive(dir, typed), TArchiveState::Ready) << typed;
    }
}

TEST_F(TCompileTest, TwoItemsOfOneNumberAreAFailingCompile) {
    ASSERT_TRUE(SaveAndCompile(*app, kA));
    const std::string path = JoinPath(dir, "twice.xml");
    // Ids 5 and 05 under the first gateway are the same number, while the same id under the second
    // gateway is not a duplicate.
    WriteText(path, "<vesk><scene><host><ip>127.0.0.1</ip><list>"
                    "<scene><id>5</id></scene><scene><id>05</id></scene></list></host>"
                    "<host><ip>127.0.0.2</ip><list><scene><id>5</id></scene></list></host>"
                    "</scene></vesk>");
    log.Clear();
    // The compile still returns true, but the duplicate is the first line logged and the archive
    // is marked as having errors.
    ASSERT_TRUE(Compile(*app, kA, path));
    EXPECT_EQ(log.Lines().front(), "scene: 网关 127.0.0.1 编号 5 重复") << log.Joined();
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::HadErrors);
}

TEST_F(TCompileTest, ArchivesWithoutEntriesAreNotReady) {
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::Missing);
    WriteText(Archive(kA), "");
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::Empty);
    // A 22-byte zip end-of-central-directory record with no entries is a well-formed archive
    // holding nothing, and it counts as Empty, as does a file that is not a zip at all.
    WriteText(Archive(kA), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::Empty);
    WriteText(Archive(kA), "not a zip at all");
    EXPECT_EQ(CheckArchive(dir, kA), TArchiveState::Empty);
}

} // namespace
} // namespace vesk::testing
