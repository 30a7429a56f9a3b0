/*
 * Drives the project commands of TProjectActions (New, Open, Save, Save As, Close, Undo and Redo)
 * against an application over a test workspace, answering dialogs through their modal hooks and
 * prompts through queued answers. Undo works on numbered snapshot files under tmp/, chosen by
 * undoIndex, which wraps at kUndoSlots. Tests check each step by the tree text, those files and
 * the modified flag. ProjectSnapshots runs its cases twice: with snapshots written at once, and
 * through a background writer whose posted callbacks the test runs itself, so it waits for the
 * writer and runs them before checking. Follower editors show that changes spreading from the
 * device tree stay one undo step.
 */
#include "project/project_commands.hpp"
#include "shell/main_controller.hpp"
#include "shell/project_binding.hpp"
#include "test_project_support.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

// Fixture projects; utf8.xml holds one gateway with one device, the state several tests expect
// after opening it.
const std::string kEncodings = std::string(VESK_FIXTURES) + "/project-encodings/";

struct TCommandRig : TProjectRig {
    // Built after the base rig, so the application it binds to already exists.
    TProjectActions cmd{*app};
    int newShown = 0, openShown = 0;

    void AnswerNew(const std::string& directory, const std::string& name) {
        // Captures by value, so the answer stays valid after the caller's strings are gone, and
        // counts each time the dialog would show.
        cmd.newProject.onShowModal = [this, directory, name] {
            ++newShown;
            cmd.newProject.directory = directory;
            cmd.newProject.name = name;
            return true;
        };
    }
    void AnswerOpen(const std::string& file) {
        // Returns CanAccept, so a file the dialog rejects leaves it unaccepted, as a real one
        // would.
        cmd.openFile.onShowModal = [this, file] {
            ++openShown;
            cmd.openFile.fileName = file;
            return cmd.openFile.CanAccept();
        };
    }
    void NewProject(const std::string& name = "plant") {
        AnswerNew(dir, name);
        cmd.New();
    }
    std::string RootName(const std::string& path) {
        // Saved files and snapshots carry their own file name on the root element, which this
        // reads.
        pugi::xml_document doc;
        doc.load_file(path.c_str());
        return doc.document_element().attribute("name").value();
    }
    // Names of the notes of the first gateway, as a quick fingerprint of the state.
    std::string State() { return TreeText(); }
};

TEST(ProjectCommands, NewSetsTheProjectAndWritesOnlyTheFirstSnapshot) {
    TCommandRig rig;
    // Defaults before any New: the name "default" and some directory.
    EXPECT_EQ(rig.cmd.newProject.name, "default");
    EXPECT_FALSE(rig.cmd.newProject.directory.empty());
    rig.NewProject("plant");
    EXPECT_TRUE(rig.app->IsOpen());
    EXPECT_EQ(rig.app->projectFile, "plant.xml");
    EXPECT_TRUE(DirectoryExists(rig.Path("objs")));
    // New writes snapshot 1 with its own name on the root, but no slot 0 and no project file until
    // a save.
    EXPECT_TRUE(FileExists(rig.Path("tmp/1.xml")));
    EXPECT_EQ(rig.RootName(rig.Path("tmp/1.xml")), "1.xml");
    EXPECT_FALSE(FileExists(rig.Path("tmp/0.xml")));
    EXPECT_FALSE(FileExists(rig.Path("plant.xml")));

    TCommandRig cfg;
    // A trailing "/" and the spaces round the name are trimmed; a name with an extension keeps it.
    cfg.AnswerNew(cfg.dir + "/", " plant.cfg ");
    cfg.cmd.New();
    EXPECT_EQ(cfg.app->projectFile, "plant.cfg");
    EXPECT_EQ(cfg.app->projectDir, cfg.dir);
    EXPECT_EQ(cfg.cmd.newProject.directory, cfg.dir); // written back without the "/"

    TCommandRig missing;
    missing.AnswerNew(missing.Path("nope"), "plant");
    // The folder question gets no Yes, so New stops with a warning and opens nothing.
    missing.cmd.New();
    EXPECT_FALSE(missing.app->IsOpen());
    EXPECT_EQ(missing.prompt.messages, (std::vector<std::string>{"警告|输入路径不存在。"}));
    // The missing folder was offered first; Yes makes it, parents and all.
    const std::string nested = missing.Path("nope/site");
    EXPECT_EQ(missing.prompt.questions,
              (std::vector<std::string>{"文件夹" + missing.Path("nope") + "不存在，是否创建？"}));
    missing.prompt.answers = {TAnswer::Yes};
    missing.AnswerNew(nested, "plant");
    missing.cmd.New();
    EXPECT_TRUE(missing.app->IsOpen());
    EXPECT_EQ(missing.app->projectDir, nested);
    EXPECT_TRUE(missing.log.Contains("已创建文件夹" + nested));
}

TEST(ProjectCommands, TheOpenDialogSaysWhyItStaysOpen) {
    TCommandRig rig;
    const struct {
        std::string typed, problem;
    } cases[] = {
        {"  ", "请选择工程文件"},
        {rig.Path("none.xml"), "文件不存在：" + rig.Path("none.xml")},
        {rig.dir, rig.dir + " 是文件夹，请选择工程文件"},
        {kEncodings + "utf8.xml", ""},
    };
    for (const auto& c : cases) {
        rig.cmd.openFile.fileName = c.typed;
        EXPECT_EQ(rig.cmd.openFile.Problem(), c.problem) << c.typed;
        EXPECT_EQ(rig.cmd.openFile.CanAccept(), c.problem.empty()) << c.typed;
    }
}

TEST(ProjectCommands, NewAsksBeforeAnExistingFileCanBeOverwritten) {
    // Both answers leave the existing file's bytes alone, since New writes no project file; Yes
    // only opens the project.
    for (TAnswer answer : {TAnswer::No, TAnswer::Yes}) {
        TCommandRig rig;
        ASSERT_TRUE(WriteFileBytes(rig.Path("plant.xml"), "precious", nullptr));
        rig.prompt.answers = {answer};
        rig.NewProject("plant");
        EXPECT_EQ(rig.prompt.questions, (std::vector<std::string>{"工程文件已存在，是否覆盖？"}));
        EXPECT_EQ(rig.app->IsOpen(), answer == TAnswer::Yes);
        EXPECT_EQ(*ReadFileBytes(rig.Path("plant.xml")), "precious");
    }
}

TEST(ProjectCommands, CancelInTheClosePromptCancelsNew) {
    TCommandRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    int ring = rig.app->undoIndex;
    rig.prompt.answers = {TAnswer::Cancel};
    rig.AnswerNew(rig.dir, "other");
    // Cancel in the save question stops New before its dialog: the project, the undo index and
    // snapshot 2 all stay.
    rig.cmd.New();
    EXPECT_EQ(rig.prompt.questions, (std::vector<std::string>{"是否保存工程"}));
    EXPECT_EQ(rig.newShown, 1); // only the first New showed the dialog
    EXPECT_EQ(rig.app->projectFile, "plant.xml");
    EXPECT_EQ(rig.app->undoIndex, ring);
    EXPECT_TRUE(FileExists(rig.Path("tmp/2.xml")));
    EXPECT_EQ(rig.Tree().Count(), 1u);

    // No: the project closes, the new one starts from the template.
    rig.prompt.answers = {TAnswer::No};
    // No closes without saving; snapshot 2 is removed and the new project is empty.
    rig.cmd.New();
    EXPECT_EQ(rig.app->projectFile, "other.xml");
    EXPECT_EQ(rig.Tree().Count(), 0u);
    EXPECT_FALSE(FileExists(rig.Path("tmp/2.xml")));
}

TEST(ProjectCommands, OpenAsksToSaveFirstAndAFailedOpenKeepsTheProject) {
    TCommandRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    std::string state = rig.State();
    std::string foreign = rig.Path("foreign.xml");
    const std::string foreignBytes = "<settings><a>1</a></settings>";
    ASSERT_TRUE(WriteFileBytes(foreign, foreignBytes, nullptr));
    rig.AnswerOpen(foreign);

    rig.prompt.answers = {TAnswer::Cancel};
    // Cancel ends Open before its dialog shows.
    rig.cmd.Open();
    EXPECT_EQ(rig.openShown, 0);

    rig.prompt.answers = {TAnswer::No};
    // No skips the save and shows the dialog; the foreign file is rejected, the project and its
    // state stay, and a later Save writes plant.xml, not the foreign file.
    rig.cmd.Open();
    EXPECT_EQ(rig.openShown, 1);
    EXPECT_TRUE(rig.log.Contains("非工程文件,加入失败！"));
    EXPECT_EQ(rig.app->projectFile, "plant.xml");
    EXPECT_EQ(rig.State(), state);
    rig.cmd.Save();
    EXPECT_TRUE(rig.log.Contains("工程保存完毕！"));
    EXPECT_EQ(*ReadFileBytes(foreign), foreignBytes);
    EXPECT_TRUE(FileExists(rig.Path("plant.xml")));

    // Yes saves first, then the file opens with a fresh ring.
    std::string good = rig.Path("good.xml");
    ASSERT_TRUE(WriteFileBytes(good, *ReadFileBytes(kEncodings + "utf8.xml"), nullptr));
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4");
    rig.AnswerOpen(good);
    rig.prompt.answers = {TAnswer::Yes};
    // Yes saves first: plant.xml, loaded below, has both devices, and the opened file starts a
    // fresh ring at undo index 1.
    rig.cmd.Open();
    EXPECT_EQ(rig.app->projectFile, "good.xml");
    EXPECT_EQ(rig.app->undoIndex, 1);
    EXPECT_EQ(rig.State(), "10.0.0.1 - (HX300R)\n  设备3 - (四路继电器)\n");
    TProjectRig check;
    ASSERT_TRUE(check.app->LoadProject(rig.Path("plant.xml")));
    EXPECT_EQ(check.Tree().Root(0)->Count(), 2u);
}

TEST(ProjectCommands, AFileWithoutExtensionIsTheFileOpenedAndSaved) {
    TCommandRig rig;
    std::string plain = rig.Path("plant");
    ASSERT_TRUE(WriteFileBytes(plain, *ReadFileBytes(kEncodings + "utf8.xml"), nullptr));
    rig.AnswerOpen(plain);
    rig.cmd.Open();
    // The file keeps its bare name, and Save writes back to it instead of adding ".xml".
    EXPECT_EQ(rig.app->projectFile, "plant");
    EXPECT_EQ(rig.State(), "10.0.0.1 - (HX300R)\n  设备3 - (四路继电器)\n");
    rig.dev->AddDevice("10.0.0.1", 4, "", "RL4");
    rig.cmd.Save();
    EXPECT_FALSE(FileExists(rig.Path("plant.xml")));
    TProjectRig check;
    ASSERT_TRUE(check.app->LoadProject(plain));
    EXPECT_EQ(check.Tree().Root(0)->Count(), 2u);
}

TEST(ProjectCommands, OpenDialogAcceptsOnlyAnExistingFile) {
    TCommandRig rig;
    rig.cmd.openFile.fileName = rig.Path("none.xml");
    EXPECT_FALSE(rig.cmd.openFile.CanAccept());
    // Spaces round the typed name are trimmed before the check.
    rig.cmd.openFile.fileName = " " + kEncodings + "utf8.xml ";
    EXPECT_TRUE(rig.cmd.openFile.CanAccept());
    // This hook accepts even a file that CanAccept rejects, yet Open still does not open it.
    rig.cmd.openFile.onShowModal = [] { return true; };
    rig.cmd.openFile.fileName = rig.Path("none.xml");
    rig.cmd.Open();
    EXPECT_FALSE(rig.app->IsOpen());
}

TEST(ProjectCommands, SaveAndSaveAs) {
    TCommandRig rig;
    rig.cmd.Save();
    // With nothing open, Save only logs, and SaveAs never asks for a path.
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"请先打开工程！"}));
    int asked = 0;
    rig.cmd.onSaveAsPath = [&]() -> std::optional<std::string> {
        ++asked;
        return rig.Path("copy.xml");
    };
    rig.cmd.SaveAs();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(FileExists(rig.Path("copy.xml")));

    rig.NewProject("plant");
    rig.log.Clear();
    rig.cmd.SaveAs();
    // Save As writes the copy with its own name on the root, logs nothing and leaves plant.xml
    // unwritten; a later Save still writes plant.xml.
    EXPECT_EQ(rig.RootName(rig.Path("copy.xml")), "copy.xml");
    EXPECT_TRUE(rig.log.Lines().empty());
    EXPECT_FALSE(FileExists(rig.Path("plant.xml")));
    rig.cmd.Save();
    EXPECT_EQ(rig.RootName(rig.Path("plant.xml")), "plant.xml");
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"工程保存完毕！"}));
    rig.cmd.onSaveAsPath = [&]() -> std::optional<std::string> { return rig.Path("bare"); };
    rig.cmd.SaveAs();
    // A bare name gets ".xml".
    EXPECT_TRUE(FileExists(rig.Path("bare.xml")));
}

TEST(ProjectCommands, CloseYesNoCancel) {
    TCommandRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");

    rig.prompt.answers = {TAnswer::Cancel};
    // Cancel returns false and saves nothing.
    EXPECT_FALSE(rig.cmd.Close());
    EXPECT_TRUE(rig.app->IsOpen());
    EXPECT_FALSE(FileExists(rig.Path("plant.xml")));

    rig.prompt.answers = {TAnswer::Yes};
    // Yes saves, closes and empties the tree.
    EXPECT_TRUE(rig.cmd.Close());
    EXPECT_FALSE(rig.app->IsOpen());
    EXPECT_TRUE(FileExists(rig.Path("plant.xml")));
    EXPECT_EQ(rig.Tree().Count(), 0u);

    rig.log.Clear();
    // Closing with nothing open returns true and only logs.
    EXPECT_TRUE(rig.cmd.Close());
    EXPECT_EQ(rig.log.Lines(), (std::vector<std::string>{"请先打开工程！"}));
}

TEST(ProjectCommands, AVanishedDirectoryStillAsksAndSaveReportsIt) {
    TCommandRig rig;
    std::string projectDir = rig.Path("drive");
    ASSERT_TRUE(EnsureDir(projectDir));
    rig.AnswerNew(projectDir, "plant");
    rig.cmd.New();
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    // The project's own folder disappears while the project stays open.
    ASSERT_TRUE(DeleteDirTree(projectDir));

    EXPECT_TRUE(rig.app->IsOpen());
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4"); // no snapshot possible, no error either
    EXPECT_TRUE(rig.prompt.messages.empty());
    rig.cmd.Save();
    // The save fails with a log line and one prompt carrying the system's error text.
    EXPECT_TRUE(rig.log.Contains("工程保存失败！"));
    EXPECT_FALSE(rig.log.Contains("工程保存完毕！"));
    ASSERT_EQ(rig.prompt.messages.size(), 1u);
    EXPECT_NE(rig.prompt.messages[0].find("No such file or directory"), std::string::npos);

    // Yes in the close prompt with a save that fails keeps the project open.
    TMainController main(rig.ws);
    BindProjectCommands(main.project, rig.cmd);
    rig.prompt.answers = {TAnswer::Yes};
    // A failed save after Yes in the close question keeps the project open, for the window's close
    // query and for Close alike.
    EXPECT_FALSE(main.CloseQuery());
    EXPECT_TRUE(rig.app->IsOpen());
    rig.prompt.answers = {TAnswer::Yes};
    EXPECT_FALSE(rig.cmd.Close());
    EXPECT_EQ(rig.prompt.questions, (std::vector<std::string>{"是否保存工程", "是否保存工程"}));

    rig.cmd.onSaveAsPath = [&]() -> std::optional<std::string> { return rig.Path("rescued.xml"); };
    // Save As to a folder that exists still works and keeps both devices.
    rig.cmd.SaveAs();
    TProjectRig check;
    ASSERT_TRUE(check.app->LoadProject(rig.Path("rescued.xml")));
    EXPECT_EQ(check.Tree().Root(0)->Count(), 2u);
}

TEST(ProjectScratch, ClearScratchRemovesOnlyWhatTheProgramWrote) {
    TCommandRig rig;
    rig.NewProject("plant");
    std::string tmp = rig.Path("tmp");
    std::string outside = rig.Path("keep.xml");
    ASSERT_TRUE(WriteFileBytes(outside, "mine", nullptr));
    // Files planted in tmp/: numbered .xml names, s and t files with a number, and names that fit
    // neither form.
    for (const char* n : {"0.xml", "19.xml", "s3.json", "t12.json", "20.xml", "05.xml", "notes.txt",
                          "s.json", "sx.json", "k1.json"})
        ASSERT_TRUE(WriteFileBytes(JoinPath(tmp, n), "x", nullptr));
    // A folder and a symbolic link under numbered .xml names.
    ASSERT_TRUE(EnsureDir(JoinPath(tmp, "7.xml")));
    ASSERT_EQ(symlink(outside.c_str(), JoinPath(tmp, "3.xml").c_str()), 0);
    rig.app->undoIndex = 5;
    rig.app->ClearScratch();
    // The undo index resets to 0.
    EXPECT_EQ(rig.app->undoIndex, 0);
    for (const char* gone : {"0.xml", "1.xml", "19.xml", "s3.json", "t12.json", "3.xml"}) {
        struct stat st;
        // lstat checks the link itself, so the removed symbolic link counts as gone while its
        // target stays.
        EXPECT_NE(lstat(JoinPath(tmp, gone).c_str(), &st), 0) << gone;
    }
    // Kept: 20.xml, the zero-led 05.xml, the text file, s and sx without a number, and k1.json.
    for (const char* kept : {"20.xml", "05.xml", "notes.txt", "s.json", "sx.json", "k1.json"})
        EXPECT_TRUE(FileExists(JoinPath(tmp, kept))) << kept;
    // The folder named 7.xml survives.
    EXPECT_TRUE(DirectoryExists(JoinPath(tmp, "7.xml")));
    EXPECT_EQ(*ReadFileBytes(outside), "mine");
}

// Snapshots written at once (the CLI) and by the window's background writer.
class ProjectSnapshots : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // In background mode the writer's callbacks are queued under a lock instead of being run,
        // since posting can happen while the test reads the queue; RunPosted applies them.
        if (GetParam())
            rig.app->WriteSnapshotsInBackground([this](std::function<void()> f) {
                std::lock_guard lock(postedMutex);
                posted.push_back(std::move(f));
            });
    }
    // Waits for pending writes before the rig is torn down.
    void TearDown() override { rig.app->WaitForSnapshots(); }
    // What the writer asked to run on the owning thread, run there.
    void RunPosted() {
        // Takes the queue under the lock and runs it afterwards, so a callback that posts again
        // does not wait on a lock this thread already holds.
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(postedMutex);
            now.swap(posted);
        }
        for (auto& f : now)
            f();
    }
    TCommandRig rig;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
};

// Each case runs twice, named AtOnce and Background.
INSTANTIATE_TEST_SUITE_P(Modes, ProjectSnapshots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Background" : "AtOnce"; });

TEST_P(ProjectSnapshots, ThreeChangesThenThreeUndoStepsShowTheOpeningState) {
    rig.NewProject("plant");
    const std::string opening = rig.State();
    std::vector<std::string> states{opening};
    for (int id : {1, 2, 3}) {
        rig.dev->AddDevice("10.0.0.1", id, "", "RL4");
        states.push_back(rig.State());
    }
    // New filled slot 1 and each change the next slot, so three changes leave the index at 4.
    EXPECT_EQ(rig.app->undoIndex, 4);
    for (int step = 3; step >= 1; --step) {
        rig.cmd.Undo();
        EXPECT_EQ(rig.State(), states[static_cast<size_t>(step - 1)]) << step;
    }
    rig.cmd.Undo(); // nothing before the opening state
    EXPECT_EQ(rig.State(), opening);
    // Undo past the opening state leaves the index at 1 and the project unmodified.
    EXPECT_EQ(rig.app->undoIndex, 1);
    EXPECT_FALSE(rig.app->IsModified());

    rig.cmd.Redo();
    EXPECT_EQ(rig.State(), states[1]);
    // A change after Undo overwrites the next position; the older "future" stays.
    rig.dev->AddDevice("10.0.0.1", 9, "", "RL4");
    std::string branched = rig.State();
    rig.cmd.Undo();
    EXPECT_EQ(rig.State(), states[1]);
    // The change after Undo rewrote slot 3 only, so Redo reaches it and then the untouched slot 4
    // with states[3].
    rig.cmd.Redo();
    EXPECT_EQ(rig.State(), branched);
    rig.cmd.Redo();
    EXPECT_EQ(rig.State(), states[3]);
}

TEST_P(ProjectSnapshots, TwentyUndoStepsCycleBackToTheNewest) {
    rig.NewProject("plant");
    // Twenty-four changes after New wrap the ring, which keeps the states with 5 to 24 devices: 19
    // undos reach 5 devices, and the twentieth returns to the newest.
    for (int id = 1; id <= 24; ++id)
        rig.dev->AddDevice("10.0.0.1", id, "", "RL4");
    const std::string newest = rig.State();
    for (int step = 1; step <= 19; ++step)
        rig.cmd.Undo();
    EXPECT_NE(rig.State(), newest);
    EXPECT_EQ(rig.Tree().Root(0)->Count(), 5u); // the oldest surviving snapshot
    rig.cmd.Undo();
    EXPECT_EQ(rig.State(), newest);
}

// The snapshot of an opened project is what was opened, under the snapshot's own name,
// and marks it saved; an edit undone returns to it.
TEST_P(ProjectSnapshots, AnOpenedProjectIsTheFirstUndoStateAndSaved) {
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.cmd.Save();
    const std::string opened = rig.State();
    rig.AnswerOpen(rig.Path("plant.xml"));
    // In background mode, waiting for the writer and running what it posted must come before the
    // checks.
    rig.cmd.Open();
    rig.app->WaitForSnapshots();
    RunPosted();
    EXPECT_EQ(rig.State(), opened);
    EXPECT_FALSE(rig.app->IsModified());
    pugi::xml_document snapshot;
    // Slot 1 holds the opened project, with its devName section present.
    ASSERT_TRUE(snapshot.load_file(rig.Path("tmp/1.xml").c_str()));
    EXPECT_STREQ(snapshot.document_element().attribute("name").value(), "1.xml");
    EXPECT_NE(snapshot.document_element().child("devName"), pugi::xml_node());
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4");
    rig.cmd.Undo();
    rig.app->WaitForSnapshots();
    RunPosted();
    EXPECT_EQ(rig.State(), opened);
    EXPECT_FALSE(rig.app->IsModified());
}

TEST_P(ProjectSnapshots, AFailedSnapshotIsToldAndItsStateCountsAsUnknown) {
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.cmd.Save();
    // A folder in the place of the next snapshot: its write cannot land.
    ASSERT_TRUE(EnsureDir(rig.Path("tmp/3.xml")));
    ASSERT_TRUE(EnsureDir(rig.Path("tmp/3.xml/x")));
    rig.prompt.messages.clear();
    // Slot 2 holds device 1, so device 2 goes to slot 3, where the folder blocks it, and device 3
    // goes to slot 4.
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4");
    rig.dev->AddDevice("10.0.0.1", 3, "", "RL4");
    rig.app->WaitForSnapshots();
    RunPosted();
    // One prompt, naming the blocked slot.
    ASSERT_EQ(rig.prompt.messages.size(), 1u);
    EXPECT_NE(rig.prompt.messages[0].find("3.xml"), std::string::npos);
    // Undo into the failed slot finds no snapshot there and stays.
    rig.cmd.Undo();
    EXPECT_EQ(rig.Tree().Root(0)->Count(), 3u);
    EXPECT_TRUE(rig.app->IsModified());
}

TEST_P(ProjectSnapshots, AStoreThatChangesNothingLeavesTheProjectSaved) {
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.cmd.Save();
    // Counted as a change until the writer has worked out the key; told through post.
    auto settled = [&] {
        if (!GetParam()) return;
        EXPECT_TRUE(rig.app->IsModified());
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(postedMutex);
                if (!posted.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        RunPosted();
    };
    rig.app->WaitForSnapshots();
    RunPosted(); // what earlier changes posted
    // A snapshot of an unchanged project, then a RecordChange with recording switched off; neither
    // leaves the project modified once settled.
    rig.app->TakeSnapshot();
    settled();
    EXPECT_FALSE(rig.app->IsModified());
    rig.dev->recording = false;
    rig.dev->RecordChange();
    rig.dev->recording = true;
    settled();
    EXPECT_FALSE(rig.app->IsModified());
}

TEST(ProjectUndo, ADamagedSnapshotChangesNothing) {
    TCommandRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4");
    const std::string state = rig.State();
    const struct {
        const char* what;
        std::string bytes;
    } damage[] = {{"cut short", "<vesk><devName><host>"},
                  {"non-numeric id", "<vesk><devName><host><ip>1.1.1.1</ip><list><device><id>z"
                                     "</id></device></list></host></devName></vesk>"}};
    for (const auto& d : damage) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(WriteFileBytes(rig.Path("tmp/2.xml"), d.bytes, nullptr));
        rig.prompt.messages.clear();
        rig.cmd.Undo();
        EXPECT_EQ(rig.State(), state);
        // Undo keeps the state and the index and reports once.
        EXPECT_EQ(rig.app->undoIndex, 3);
        EXPECT_EQ(rig.prompt.messages.size(), 1u);
    }
}

// Observer that records each grid's new current cell under a given name and ignores the other
// notifications; the vector is held by reference and must outlive it.
class TCurrentCellLog : public IGridObserver {
  public:
    TCurrentCellLog(std::string name, std::vector<std::string>& out)
        : name_(std::move(name)), out_(out) {}
    void GridAboutToReset() override {}
    void GridReset() override {}
    void GridCellChanged(int, int) override {}
    void GridCurrentChanged(int col, int row) override {
        out_.push_back(name_ + " " + std::to_string(col) + "," + std::to_string(row));
    }

  private:
    std::string name_;
    std::vector<std::string>& out_;
};

TEST(ProjectUndo, UndoEndsInPlaceEditingInTheStatedOrder) {
    TCommandRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    std::vector<std::string> order;
    const char* names[] = {"gridDevName", "gridScence", "gridTimer",
                           "gridPanel",   "gridSence",  "gridVirtual"};
    std::vector<std::unique_ptr<TCurrentCellLog>> logs;
    for (int i = 0; i < kCategoryCount; ++i) {
        logs.push_back(std::make_unique<TCurrentCellLog>(names[i], order));
        // The current cell is moved away from 0,0 first, so the undo's reset shows as a change.
        rig.ws.grids[static_cast<size_t>(i)]->SetCurrent(3, 1);
        rig.ws.grids[static_cast<size_t>(i)]->AddObserver(logs.back().get());
    }
    rig.cmd.Undo();
    // Undo resets the grids in its own order, not in the order of ws.grids.
    EXPECT_EQ(order,
              (std::vector<std::string>{"gridDevName 0,0", "gridScence 0,0", "gridSence 0,0",
                                        "gridTimer 0,0", "gridVirtual 0,0", "gridPanel 0,0"}));
    // Removed before the logs are destroyed, since the grids live on in rig.ws.
    for (int i = 0; i < kCategoryCount; ++i)
        rig.ws.grids[static_cast<size_t>(i)]->RemoveObserver(logs[static_cast<size_t>(i)].get());
}

// The other categories follow the device tree; a change that spans them is one step.
struct TCascadeRig : TCommandRig {
    // Follower editors for the other categories, recording the calls they receive.
    TFollowerEditor scene{ws, catScenes}, timer{ws, catTimers}, panel{ws, catPanels},
        sensor{ws, catSensors}, virt{ws, catVirtual};
    TMainController main{ws};
    TCascadeRig() {
        // Joins the editors to the application and binds the controller to the same commands.
        app->AttachEditors();
        BindProjectCommands(main.project, cmd);
    }
    // Device tree text plus the scene and timer host lists, one fingerprint for everything a
    // cascade touches.
    std::string All() { return State() + scene.Hosts() + "|" + timer.Hosts(); }
};

TEST(ProjectUndo, DeletingAGatewayIsOneUndoStep) {
    TCascadeRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    rig.dev->AddDevice("10.0.0.2", 1, "", "RL4");
    EXPECT_EQ(rig.scene.Hosts(), "10.0.0.1;10.0.0.2;");
    EXPECT_EQ(rig.scene.calls, (std::vector<std::string>{"AddHost 10.0.0.1", "AddHost 10.0.0.2"}));
    EXPECT_EQ(rig.virt.calls, (std::vector<std::string>{"Sync", "Sync", "Sync", "Sync"}));
    // Each AddDevice that made its gateway is one step.
    EXPECT_EQ(rig.app->undoIndex, 3);
    const std::string before = rig.All();

    TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
    rig.main.PopupOpened(catDevices, host);
    rig.prompt.answers = {TAnswer::No};
    rig.main.PopupDelete();
    // No leaves everything as it was.
    EXPECT_EQ(rig.All(), before);
    EXPECT_EQ(rig.prompt.questions.back(), "确定要删除吗？");

    rig.prompt.answers = {TAnswer::Yes};
    rig.main.PopupDelete();
    // Yes removes the gateway from scenes and timers and drops it in panels, all as the one step
    // from 3 to 4 that a single Undo reverses.
    EXPECT_EQ(rig.scene.Hosts(), "10.0.0.2;");
    EXPECT_EQ(rig.timer.Hosts(), "10.0.0.2;");
    EXPECT_EQ(rig.panel.calls.back(), "Drop");
    EXPECT_EQ(rig.app->undoIndex, 4);
    rig.cmd.Undo();
    EXPECT_EQ(rig.All(), before);
}

TEST(ProjectUndo, RenamingAGatewayEverywhereIsOneUndoStep) {
    TCascadeRig rig;
    rig.NewProject("plant");
    rig.dev->AddHost("10.0.0.1", "HX300R", "");
    const std::string before = rig.All();
    int ring = rig.app->undoIndex;
    // The device dialog is answered with a new gateway address, and the edit renames the gateway
    // in the followers too.
    AnswerDevDialog(rig.dev->Dialog(), [](TfmDevName& d) { d.gatewayAddress = "10.0.0.7"; });
    rig.dev->EditItem(rig.dev->FindHostNode("10.0.0.1"));
    EXPECT_EQ(rig.scene.Hosts(), "10.0.0.7;");
    EXPECT_EQ(rig.panel.calls.back(), "Rename 10.0.0.1>10.0.0.7");
    EXPECT_EQ(rig.app->undoIndex, ring + 1);
    rig.cmd.Undo();
    EXPECT_EQ(rig.All(), before);
}

TEST(ProjectUndo, AGridEditIsRecordedAndUndone) {
    TCommandRig rig;
    rig.NewProject("plant");
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    TTreeNode* dev = rig.dev->FindDeviceNode(rig.dev->FindHostNode("10.0.0.1"), 1);
    // Selecting and showing the device fills the grid; SaveGrid stores the edited note in the
    // device's data.
    rig.Tree().Select(dev);
    rig.dev->ShowNode(dev);
    rig.Grid().SetCell(2, 1, "吊灯");
    rig.dev->SaveGrid();
    EXPECT_EQ(rig.dev->PortNotes("10.0.0.1", 1, 1), "吊灯");
    rig.cmd.Undo();
    EXPECT_EQ(rig.dev->PortNotes("10.0.0.1", 1, 1), "");
    // The selection survives the undo and the grid shows the restored record.
    ASSERT_NE(rig.dev->currentNode, nullptr);
    // The grid follows Undo and Redo to the restored record.
    EXPECT_EQ(rig.Grid().Cell(2, 1), "");
    rig.cmd.Redo();
    EXPECT_EQ(rig.Grid().Cell(2, 1), "吊灯");
}

} // namespace

// The CLI counts changes instead of keying contents: the same answers, except that a
// change undone by hand still counts.
// A change, a save, then undo leaves the saved state and redo returns to it; a change
// undone by the ring is unmodified again.
void ExpectModifiedFollowsSaveUndoAndRedo(TCommandRig& rig) {
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    EXPECT_TRUE(rig.app->IsModified());
    rig.cmd.Save();
    EXPECT_FALSE(rig.app->IsModified());
    // Undo after the save returns to the slot before it, which differs from the saved state; Redo
    // reaches the saved slot again.
    rig.cmd.Undo();
    EXPECT_TRUE(rig.app->IsModified());
    rig.cmd.Redo();
    EXPECT_FALSE(rig.app->IsModified());
    rig.dev->AddDevice("10.0.0.1", 2, "", "RL4");
    rig.cmd.Undo();
    EXPECT_FALSE(rig.app->IsModified());
}

TEST(ProjectCountedChanges, ModifiedFollowsChangesSavesAndTheUndoRing) {
    TCommandRig rig;
    rig.app->keysContent = false;
    rig.NewProject("plant");
    EXPECT_FALSE(rig.app->IsModified());
    ExpectModifiedFollowsSaveUndoAndRedo(rig);
    rig.dev->AddDevice("10.0.0.1", 3, "", "RL4");
    rig.dev->DeleteNode(rig.dev->FindDeviceNode(rig.dev->FindHostNode("10.0.0.1"), 3));
    EXPECT_TRUE(rig.app->IsModified());
}

TEST_P(ProjectSnapshots, ModifiedFollowsChangesSavesAndTheUndoRing) {
    int notified = 0;
    rig.app->onStateChanged = [&] { ++notified; };
    EXPECT_FALSE(rig.app->IsModified());
    rig.NewProject("plant");
    EXPECT_FALSE(rig.app->IsModified()); // nothing typed yet
    EXPECT_GT(notified, 0);

    ExpectModifiedFollowsSaveUndoAndRedo(rig);

    // Save as writes another file: the project's own is still behind.
    rig.dev->AddDevice("10.0.0.1", 3, "", "RL4");
    rig.cmd.onSaveAsPath = [&]() -> std::optional<std::string> { return rig.Path("copy.xml"); };
    rig.cmd.SaveAs();
    EXPECT_TRUE(rig.app->IsModified());

    // A change stored without a snapshot (a drop-down pick) counts too.
    rig.cmd.Save();
    const int ring = rig.app->undoIndex;
    rig.dev->recording = false;
    rig.dev->AddDevice("10.0.0.1", 4, "", "RL4");
    rig.dev->recording = true;
    EXPECT_EQ(rig.app->undoIndex, ring);
    EXPECT_TRUE(rig.app->IsModified());

    // Once the ring has gone round, the slot of the saved state holds a newer one.
    rig.cmd.Save();
    // These changes overwrite every slot, the saved one included, so each of the undos below stays
    // modified.
    for (int id = 10; id < 10 + TApplicationVesk::kUndoSlots; ++id)
        rig.dev->AddDevice("10.0.0.1", id, "", "RL4");
    for (int step = 0; step < TApplicationVesk::kUndoSlots; ++step) {
        rig.cmd.Undo();
        EXPECT_TRUE(rig.app->IsModified()) << step;
    }
}

TEST(ProjectModified, TheSaveQuestionComesOnlyWithUnsavedChanges) {
    TCommandRig rig;
    TMainController main(rig.ws);
    BindProjectCommands(main.project, rig.cmd);
    bool shown = false;
    main.project.onStateChanged = [&] { shown = true; };

    // Close, New over an open project, Open over it and the window's close query.
    const std::function<bool()> closers[] = {
        [&] { return rig.cmd.Close(); },
        [&] {
            rig.AnswerNew(rig.dir, "other");
            rig.cmd.New();
            return rig.app->projectFile == "other.xml";
        },
        [&] {
            rig.AnswerOpen(rig.Path("open.xml"));
            rig.cmd.Open();
            return rig.openShown > 0;
        },
        [&] { return main.CloseQuery(); },
    };
    ASSERT_TRUE(
        WriteFileBytes(rig.Path("open.xml"), *ReadFileBytes(kEncodings + "utf8.xml"), nullptr));
    int i = 0;
    for (const auto& close : closers) {
        SCOPED_TRACE(i++);
        // The old plant.xml is removed first so New does not ask to overwrite it, which would add
        // a question.
        std::remove(rig.Path("plant.xml").c_str());
        rig.NewProject("plant");
        rig.cmd.Save();
        rig.prompt.questions.clear();
        // With everything saved, each closer goes ahead without asking.
        EXPECT_TRUE(close());
        EXPECT_TRUE(rig.prompt.questions.empty());
        // New and Open leave a project open; it is closed before the next round.
        if (rig.app->IsOpen()) rig.cmd.Close();

        std::remove(rig.Path("plant.xml").c_str());
        rig.NewProject("plant");
        rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
        rig.prompt.answers = {TAnswer::Cancel};
        rig.prompt.questions.clear();
        // An unsaved change makes each closer ask once, and Cancel keeps the change.
        close();
        EXPECT_EQ(rig.prompt.questions, (std::vector<std::string>{"是否保存工程"}));
        EXPECT_TRUE(rig.app->IsModified());
        rig.prompt.answers = {TAnswer::No};
        rig.cmd.Close();
    }
    // The controller's state callback fired through the binding.
    EXPECT_TRUE(shown);
}
