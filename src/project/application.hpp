#pragma once
// The project manager: which project is open, the project file's frame around the
// editors' sections, and the ring of twenty undo snapshots in the scratch directory.
#include "common/strings.hpp"
#include "editors/workspace.hpp"
#include "project/snapshot_content.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace vesk {

class TSnapshotWriter;

class TApplicationVesk {
  public:
    static constexpr int kUndoSlots = 20;

    // Connects every editor present in ws to TakeSnapshot.
    explicit TApplicationVesk(TWorkspace& ws);
    ~TApplicationVesk();
    TApplicationVesk(const TApplicationVesk&) = delete;
    TApplicationVesk& operator=(const TApplicationVesk&) = delete;

    std::string projectDir;  // empty: no project
    std::string projectFile; // file name with extension, no directory
    std::vector<int> keyFileNumbers;
    TStrings keyEntries;
    int undoIndex = 0;

    // The template loaded at New, Open and Close; DataPath() + "init.db" by default.
    std::string templatePath;
    // "yyyy-mm-dd hh:nn" for buildDate; local time unless replaced (tests).
    std::function<std::string()> clock;
    // Runs work on another thread while the caller's window stays live, and returns when
    // it is done (unset: inline). Opening a project reads, parses and counts through it;
    // the work touches no editor.
    std::function<void(const std::function<void()>& work)> aside;

    TWorkspace& Workspace() { return ws_; }
    // Connects editors made after the project manager.
    void AttachEditors();

    // A project is open from New/Open until Close, also while its directory is gone
    // (a removed drive), so the close prompt still asks and Save reports the error.
    bool IsOpen() const { return !projectDir.empty(); }
    std::string ProjectPath() const;
    std::string ScratchDir() const;

    // False (nothing set) when the directory does not exist; warns "输入路径不存在。".
    // A name without extension gets ".xml" (a new project); an existing file that is
    // opened keeps its own name (addExtension false).
    bool SetProject(const std::string& directory, const std::string& fileName,
                    bool addExtension = true);
    void CloseProject();
    // Atomic; a failure shows the system's error text and returns false. written, when
    // given, receives the document whose bytes were written. meanwhile runs on this
    // thread while the file is written, and may only read written.
    bool SaveProject(const std::string& path, pugi::xml_document* written = nullptr,
                     const std::function<void()>& meanwhile = {});
    // All or nothing: on any failure every editor keeps its contents. A wrong root logs
    // "非工程文件,加入失败！"; other errors are shown; a missing file says nothing.
    // What the file holds twice and what the editors will not keep are logged.
    bool LoadProject(const std::string& path);
    // The checks of LoadProject, reported the same way, without loading.
    bool CheckProjectFile(const std::string& path);
    // LoadProject whose failure is not shown: its reason comes back instead.
    bool TryLoadProject(const std::string& path, std::string& reason);
    // CheckProjectFile, SetProject and LoadProject of one file, which is read once. False
    // when the file is refused or the project could not be set.
    bool OpenProject(const std::string& path, bool addExtension = false);
    // TryLoadProject of file contents already read; logs nothing.
    bool TryLoadProjectBytes(const std::string& bytes, std::string& reason);
    // Resets the editors from the template, or to an empty project when it is missing.
    void LoadTemplate();
    // Removes the snapshots and single compiled items; restarts the ring.
    void ClearScratch();
    void TakeSnapshot();
    // The first snapshot right after OpenProject: with the snapshot writer its sections
    // are those of the document the open wrote back for its report, so none is built again.
    void TakeOpeningSnapshot();
    // Every snapshot is also built whole from the editors and compared byte for byte and
    // key for key; a difference (a change some editor did not tell) aborts with the
    // section's name. On when VESK_CHECK_SNAPSHOTS is set (the test suites set it).
    static bool checkSnapshots;
    void Undo();
    void Redo();
    // From now on snapshots are written, and the content keys of changes worked out, by
    // a thread of their own; post runs a function on the thread that owns this object,
    // where results and failed writes are told. Until a change's key is known the
    // project counts as modified. Undo, Redo and clearing the scratch directory wait for
    // the work still pending, as should whoever needs IsModified exact.
    void WriteSnapshotsInBackground(std::function<void(std::function<void()>)> post);
    void WaitForSnapshots();

    // The project file bytes (UTF-16LE with BOM) whose root is named name.
    std::string ProjectBytes(const std::string& name);
    // The document those bytes are written from.
    void ProjectDocument(const std::string& name, pugi::xml_document& doc);

    // False where nobody needs a change that was undone by hand to count as none (the
    // CLI): changes are counted instead of keyed by content, which spares walking the
    // whole project on every load and save.
    bool keysContent = true;
    // Whether the editors hold changes the project file lacks. Every state of the editors
    // gets a key from its contents and the ring remembers the key of each snapshot, so
    // undoing back to the saved state is unmodified again.
    bool IsModified() const { return IsOpen() && revision_ != savedRevision_; }
    // The editors match the project file as it is (a new project before any change, an
    // opened one); a save to the project's own file does this itself.
    void MarkSaved();
    // After IsOpen, the project's path or IsModified changed, and after every save to
    // the project's own file.
    std::function<void()> onStateChanged;

    // Snapshots requested inside a batch become one snapshot at its end.
    void BeginChange();
    void EndChange();
    class TChangeBatch {
      public:
        explicit TChangeBatch(TApplicationVesk& app) : app_(app) { app_.BeginChange(); }
        ~TChangeBatch() { app_.EndChange(); }
        TChangeBatch(const TChangeBatch&) = delete;
        TChangeBatch& operator=(const TChangeBatch&) = delete;

      private:
        TApplicationVesk& app_;
    };

  private:
    enum class TReadError { None, Missing, Unreadable, Root, Syntax, Other };
    TReadError ReadProject(const std::string& path, pugi::xml_document& doc, std::string& reason,
                           TStrings* notes = nullptr) const;
    TReadError ParseProject(const std::string& bytes, pugi::xml_document& doc,
                            std::string& reason) const;
    // The root and the sections of a parsed file.
    TReadError CheckProject(const pugi::xml_document& doc, std::string& reason) const;
    static void Report(TReadError err, const std::string& reason);
    void Aside(const std::function<void()>& work);
    // ReadProject through aside.
    TReadError ReadAside(const std::string& path, pugi::xml_document& doc, std::string& reason,
                         TStrings* notes = nullptr);
    // knownKey: the content key of what doc holds, when known (0: work it out).
    void Apply(pugi::xml_document& doc, uint64_t knownKey = 0);
    bool Load(const std::string& path, bool reportContent, uint64_t knownKey = 0);
    // Apply followed by the report of what the file holds twice and what the editors did
    // not take (the file against the project written back); doc is emptied.
    // notes: what the read replaced, told with the report once the editors are filled
    // (showing a node clears the log).
    void ApplyAndReport(pugi::xml_document& doc, const TStrings& notes = {});
    void ReadIntoEditors(pugi::xml_document& doc);
    static void AddMissingSections(pugi::xml_document& doc);
    // The first 20 lines and how many more there are.
    void ReportLines(const TStrings& lines);
    void ApplyEmpty();
    void EndGridEditing();
    void Step(int target);
    bool WriteProject(const std::string& path, bool durable, pugi::xml_document* written,
                      const std::function<void()>& meanwhile = {});
    bool ScratchReady();

    void NewRevision();
    void SectionsInto(pugi::xml_node& root);
    void DatedDocument(const std::string& name, const std::string& buildDate,
                       pugi::xml_document& doc);
    std::string Now() const;
    uint64_t ContentKey();
    // DocumentKey, or the next change count where contents are not keyed.
    uint64_t RevisionOf(const pugi::xml_document& doc);
    uint64_t RevisionOf(const TSnapshotContent& content);
    uint64_t changes_ = 0;
    // The project as it is now for a snapshot whose root is named name: the sections whose
    // editor's generation did not move since the last one are taken as they were.
    std::shared_ptr<const TSnapshotContent> Content(const std::string& name);
    void Check(const TSnapshotContent& content);
    // The document the open wrote back: its sections stand for the editors' as they are.
    void KeepSections(std::shared_ptr<const pugi::xml_document> doc);
    struct TKeptSection {
        const TEditor* editor = nullptr;
        uint64_t generation = 0;
        TPieces pieces;
    };
    std::array<TKeptSection, kCategoryCount> kept_;
    // Hands content to the writer (path empty: its key only); until the key comes back
    // the revision is a provisional one that matches no key.
    uint64_t KeyLater(std::string path, std::shared_ptr<const TSnapshotContent> content);
    // Takes in what the writer has finished.
    void ApplyResults();
    void Notify();

    TWorkspace& ws_;
    // Content keys; 0 stands for a snapshot whose contents are not known.
    uint64_t revision_ = 0;
    uint64_t savedRevision_ = 0;
    std::array<uint64_t, kUndoSlots> slotRevision_{};
    // The writer's job of each slot whose key is still being worked out.
    std::array<uint64_t, kUndoSlots> slotTicket_{};
    // The jobs whose keys the present and the saved revision wait for (0: none).
    uint64_t pendingTicket_ = 0;
    uint64_t savedTicket_ = 0;
    uint64_t provisionals_ = 0;
    std::unique_ptr<TSnapshotWriter> writer_;
    // What the last open wrote back, until the opening snapshot, a change or a save
    // before any change takes it. The window's snapshots share its sections.
    std::shared_ptr<pugi::xml_document> opened_;
    // Lets what the writer posts find out whether this object still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    struct TShownState {
        bool open = false;
        bool modified = false;
        std::string path;
        int saves = 0; // a save to the project's own file is news (it now exists)
        bool operator==(const TShownState&) const = default;
    } shown_;
    int saves_ = 0;
    int batchDepth_ = 0;
    bool batchPending_ = false;
    bool loading_ = false;
};

} // namespace vesk
