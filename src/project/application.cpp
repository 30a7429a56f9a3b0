/*
 * Keeps the project: which file is open, reading and checking project files into the editors,
 * writing them back atomically, and a ring of kUndoSlots snapshot files in the scratch directory
 * for undo and redo. IsModified compares revision_ with savedRevision_, which are content keys
 * when keysContent is set and change counts otherwise. With a background writer, a change first
 * gets a provisional revision and a ticket; ApplyResults swaps in the key when the writer reports
 * that ticket, for the present state, the saved one and each ring slot. Content reuses an editor's
 * section pieces while its generation stands still, and an open keeps the document it wrote back
 * (opened_) for a save before any change. Notify calls onStateChanged only when what is shown
 * differs.
 */
#include "project/application.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/editor.hpp"
#include "project/snapshot_writer.hpp"
#include "project/xml_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <future>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk {

namespace {

// Local time to the minute, in the buildDate form.
std::string LocalTimeText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Collects pugixml output in memory so two serialisations can be compared byte for byte.
struct TStringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

bool EnvironmentSays(const char* name) {
    const char* v = std::getenv(name);
    // Set, non-empty and not exactly "0", so "false" or "00" still turn the option on.
    return v && *v && std::strcmp(v, "0") != 0;
}

// Names the program itself writes into the scratch directory: the snapshots N.xml and
// the single compiled items sN.json / tN.json. Anything else there is the user's.
bool IsScratchFile(const std::string& name) {
    // True when name ends in suffix and at least one character lies between position from and the
    // suffix, all of them digits; e.g. "s12.json" with from 1 checks "12", while "s.json" fails
    // the length test.
    auto digitsThen = [&](size_t from, const std::string& suffix) {
        if (name.size() <= from + suffix.size()) return false;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
        return IsDigits(name.substr(from, name.size() - suffix.size() - from));
    };
    // Slot numbers as TakeSnapshot writes them: "7.xml" and "19.xml" qualify, while "07.xml"
    // (leading zero) and "20.xml" (not below kUndoSlots) stay the user's. The size test runs
    // first, so stoi only sees one or two digits.
    if (digitsThen(0, ".xml")) {
        std::string n = name.substr(0, name.size() - 4);
        return n.size() <= 2 && std::stoi(n) < TApplicationVesk::kUndoSlots &&
               (n.size() == 1 || n[0] != '0');
    }
    return (name[0] == 's' || name[0] == 't') && digitsThen(1, ".json");
}

} // namespace

bool TApplicationVesk::checkSnapshots = EnvironmentSays("VESK_CHECK_SNAPSHOTS");

TApplicationVesk::TApplicationVesk(TWorkspace& ws)
    : templatePath(DataPath() + "init.db"), clock(LocalTimeText), ws_(ws) {
    AttachEditors();
}

TApplicationVesk::~TApplicationVesk() = default;

void TApplicationVesk::AttachEditors() {
    for (TEditor* e : ws_.editors)
        if (e) {
            // A recorded change takes a snapshot, which also moves the revision.
            e->onRecordChange = [this] { TakeSnapshot(); };
            e->onQuietChange = [this] {
                if (loading_) return;
                // The editors no longer match the written-back document, so a later save must
                // build it again.
                opened_.reset();
                if (writer_ && IsOpen()) {
                    // Background writer: the present content is keyed off-thread with no file
                    // written (empty path), and until then the revision is provisional.
                    KeyLater({}, Content(projectFile));
                } else {
                    NewRevision();
                }
                Notify();
            };
        }
}

void TApplicationVesk::NewRevision() {
    pendingTicket_ = 0;
    // No project: 0. Keyed: the key of the editors' content now, so editing back to the saved
    // content matches savedRevision_ again. Counted: the next count, which equals no earlier one.
    // Clearing pendingTicket_ keeps a late writer result from overwriting this.
    revision_ = !IsOpen() ? 0 : keysContent ? ContentKey() : ++changes_;
}

void TApplicationVesk::MarkSaved() {
    // Right after a snapshot whose key is still being worked out (New, Open) the saved
    // state is that snapshot's, known when its key comes back: no second document.
    if (pendingTicket_ == 0) NewRevision();
    // savedTicket_ follows pendingTicket_, so when that key arrives ApplyResults sets
    // savedRevision_ to it as well.
    savedRevision_ = revision_;
    savedTicket_ = pendingTicket_;
    Notify();
}

void TApplicationVesk::SectionsInto(pugi::xml_node& root) {
    // One child per category, in kAllCategories order, left empty when the category has no editor.
    for (TCategory i : kAllCategories) {
        pugi::xml_node section = root.append_child(kSectionNames[i]);
        if (TEditor* e = ws_.Editor(i)) e->SaveSection(section);
    }
}

uint64_t TApplicationVesk::ContentKey() {
    return SnapshotKey(*Content(projectFile));
}

uint64_t TApplicationVesk::RevisionOf(const pugi::xml_document& doc) {
    return keysContent ? DocumentKey(doc) : ++changes_;
}

uint64_t TApplicationVesk::RevisionOf(const TSnapshotContent& content) {
    return keysContent ? SnapshotKey(content) : ++changes_;
}

std::shared_ptr<const TSnapshotContent> TApplicationVesk::Content(const std::string& name) {
    // A category's pieces are built again only when its editor changed or its generation moved;
    // otherwise the previous pieces are shared, e.g. after editing only one section every other
    // one is reused. A category without an editor leaves its section empty and forgets what was
    // kept.
    auto content = std::make_shared<TSnapshotContent>();
    content->name = name;
    content->buildDate = Now();
    for (TCategory i : kAllCategories) {
        TKeptSection& kept = kept_[i];
        TEditor* e = ws_.Editor(i);
        if (!e) {
            kept = {};
        } else if (kept.editor != e || kept.generation != e->Generation()) {
            const uint64_t generation = e->Generation();
            kept = {e, generation, e->SectionPieces()};
        }
        content->sections[i] = kept.pieces;
    }
    if (checkSnapshots) Check(*content);
    return content;
}

void TApplicationVesk::Check(const TSnapshotContent& content) {
    // Rebuilt whole with the same name and date, so any byte difference comes from the sections
    // alone.
    pugi::xml_document whole;
    DatedDocument(content.name, content.buildDate, whole);
    pugi::xml_node section = whole.document_element().first_child();
    // Walks the root's children in step with index i, as SectionsInto appended them.
    for (int i = 0; i < kCategoryCount; ++i, section = section.next_sibling()) {
        TStringWriter built, kept;
        // Printed at depth 1, tab-indented, in UTF-16LE, so that it can equal
        // WriteSnapshotSection's output for the kept pieces.
        section.print(built, "\t", pugi::format_indent, pugi::encoding_utf16_le, 1);
        WriteSnapshotSection(content, i, kept);
        if (built.out != kept.out) {
            std::fprintf(stderr,
                         "snapshot check: section %s kept from before differs from the "
                         "editor's (a change that did not move the editor's generation)\n",
                         kSectionNames[i]);
            std::abort();
        }
    }
    TStringWriter w;
    SaveProjectXml(whole, w);
    // The whole save must then equal the snapshot's bytes and key, so piecewise writing and keying
    // agree with SaveProjectXml and DocumentKey.
    if (w.out != SnapshotBytes(content) || DocumentKey(whole) != SnapshotKey(content)) {
        std::fprintf(stderr, "snapshot check: the snapshot written piece by piece differs "
                             "from the whole document's save\n");
        std::abort();
    }
}

void TApplicationVesk::KeepSections(std::shared_ptr<const pugi::xml_document> doc) {
    // Each editor that is present and has a section in doc adopts it at its current generation, so
    // the next Content reuses these pieces.
    pugi::xml_node root = doc->document_element();
    for (TCategory i : kAllCategories) {
        TEditor* e = ws_.Editor(i);
        pugi::xml_node section = root.child(kSectionNames[i]);
        if (!e || !section) continue;
        kept_[i] = {e, e->Generation(), e->AdoptSection(doc, section)};
    }
}

void TApplicationVesk::Notify() {
    // saves_ is part of the state, so a save to the project's own file is reported even when open,
    // modified and path stay the same.
    TShownState now{IsOpen(), IsModified(), IsOpen() ? ProjectPath() : std::string(), saves_};
    if (now == shown_) return;
    shown_ = now;
    if (onStateChanged) onStateChanged();
}

std::string TApplicationVesk::ProjectPath() const {
    return JoinPath(projectDir, projectFile);
}

std::string TApplicationVesk::ScratchDir() const {
    return JoinPath(projectDir, "tmp");
}

bool TApplicationVesk::SetProject(const std::string& directory, const std::string& fileName,
                                  bool addExtension) {
    // Nothing is set when the directory is refused. "proj" becomes "proj.xml"; "proj.old" keeps
    // its name.
    if (!CheckDirectory(directory)) return false;
    std::string name = fileName;
    if (addExtension && name.find('.') == std::string::npos) name += ".xml";
    // Directory and name are set before LoadTemplate, so the template is applied with IsOpen true
    // and gets a real revision.
    projectDir = Trim(directory);
    projectFile = name;
    LoadTemplate();
    EnsureDir(JoinPath(projectDir, "objs"));
    EnsureDir(ScratchDir());
    Notify();
    return true;
}

void TApplicationVesk::CloseProject() {
    // Cleared first, so the template's Apply sees no project and sets revision 0.
    projectDir.clear();
    projectFile.clear();
    LoadTemplate();
    Notify();
}

std::string TApplicationVesk::Now() const {
    return clock ? clock() : LocalTimeText();
}

void TApplicationVesk::ProjectDocument(const std::string& name, pugi::xml_document& doc) {
    DatedDocument(name, Now(), doc);
}

void TApplicationVesk::DatedDocument(const std::string& name, const std::string& buildDate,
                                     pugi::xml_document& doc) {
    // Reset first, so a reused document does not get a second root.
    doc.reset();
    pugi::xml_node root = AppendProjectRoot(doc, name, buildDate);
    SectionsInto(root);
}

namespace {
std::string Serialise(const pugi::xml_document& doc) {
    TStringWriter w;
    SaveProjectXml(doc, w);
    return std::move(w.out);
}

// A failure is shown with the path and the system's reason. meanwhile runs on the calling
// thread while another writes the file: both only read the document.
bool WriteDocument(const std::string& path, const pugi::xml_document& doc, bool durable,
                   const std::function<void()>& meanwhile = {}) {
    std::string error;
    // Streamed: the serialised project never sits whole in memory beside its document.
    auto fill = [&doc](const TByteSink& sink) {
        TSinkXmlWriter w(sink);
        SaveProjectXml(doc, w);
    };
    bool written = false;
    if (meanwhile) {
        // The writer thread captures locals by reference; join comes before any of them is read or
        // goes out of scope.
        std::thread writer([&] { written = WriteFileAtomicFrom(path, fill, &error, durable); });
        meanwhile();
        writer.join();
    } else {
        written = WriteFileAtomicFrom(path, fill, &error, durable);
    }
    if (written) return true;
    Prompt().Message(path + ": " + error, "错误");
    return false;
}
} // namespace

std::string TApplicationVesk::ProjectBytes(const std::string& name) {
    pugi::xml_document doc;
    ProjectDocument(name, doc);
    return Serialise(doc);
}

bool TApplicationVesk::SaveProject(const std::string& path, pugi::xml_document* written,
                                   const std::function<void()>& meanwhile) {
    pugi::xml_document local;
    pugi::xml_document& doc = written ? *written : local;
    if (!WriteProject(path, true, &doc, meanwhile)) return false;
    // Only a save to the project's own file changes the saved state; a save elsewhere leaves
    // IsModified as it was.
    if (path == ProjectPath()) {
        ++saves_;
        // Any key still pending is dropped, so it cannot replace the revision of what was written.
        pendingTicket_ = 0;
        // Counted changes: what was just written is the present state.
        if (keysContent) revision_ = DocumentKey(doc);
        savedRevision_ = revision_;
        savedTicket_ = 0;
        Notify();
    }
    return true;
}

bool TApplicationVesk::WriteProject(const std::string& path, bool durable,
                                    pugi::xml_document* written,
                                    const std::function<void()>& meanwhile) {
    // No project file name: false, with nothing written and no prompt.
    if (projectFile.empty()) return false;
    pugi::xml_document local;
    pugi::xml_document& doc = written ? *written : local;
    // Taken apart only when the snapshots' sections do not point into it.
    if (opened_ && opened_.use_count() == 1) {
        // Nothing has changed since the project was read: what it was written back as
        // is this save, but for the name and the date.
        doc = std::move(*opened_);
        opened_.reset();
        pugi::xml_node root = doc.document_element();
        root.attribute("name").set_value(FileNameOf(path).c_str());
        root.attribute("buildDate").set_value((clock ? clock() : LocalTimeText()).c_str());
    } else {
        // Otherwise the document is built again from the editors.
        ProjectDocument(FileNameOf(path), doc);
    }
    return WriteDocument(path, doc, durable, meanwhile);
}

TApplicationVesk::TReadError TApplicationVesk::ReadProject(const std::string& path,
                                                           pugi::xml_document& doc,
                                                           std::string& reason,
                                                           TStrings* notes) const {
    // Missing and Unreadable reasons are just the path and a short text; only syntax failures get
    // the file-name prefix below.
    if (!FileExists(path)) {
        reason = path + ": 文件不存在";
        return TReadError::Missing;
    }
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        reason = path + ": 无法读取";
        return TReadError::Unreadable;
    }
    const bool parsed = ParseXmlFileBytes(
        std::move(*bytes), doc, reason, [&path] { return ReadFileBytes(path); }, notes);
    TReadError err = parsed ? CheckProject(doc, reason) : TReadError::Syntax;
    if (err == TReadError::Syntax) reason = "工程文件 " + FileNameOf(path) + " 无法解析：" + reason;
    return err;
}

TApplicationVesk::TReadError TApplicationVesk::ParseProject(const std::string& bytes,
                                                            pugi::xml_document& doc,
                                                            std::string& reason) const {
    if (!ParseXmlBytes(bytes, doc, reason)) return TReadError::Syntax;
    return CheckProject(doc, reason);
}

TApplicationVesk::TReadError TApplicationVesk::CheckProject(const pugi::xml_document& doc,
                                                            std::string& reason) const {
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "vesk") {
        reason = "非工程文件,加入失败！";
        return TReadError::Root;
    }
    for (TCategory i : kAllCategories) {
        TEditor* e = ws_.Editor(i);
        pugi::xml_node section = root.child(kSectionNames[i]);
        // Each section that has an editor must pass that editor's validation, and the first
        // failure returns Other with the editor's reason. Sections the file lacks are not checked.
        if (e && section && !e->ValidateSection(section, reason)) return TReadError::Other;
    }
    return TReadError::None;
}

void TApplicationVesk::Report(TReadError err, const std::string& reason) {
    // Missing is silent, and Root logs its fixed text while ignoring reason. Every other error
    // shows reason in a message.
    switch (err) {
    case TReadError::None:
    case TReadError::Missing:
        break;
    case TReadError::Root:
        LogLine("非工程文件,加入失败！");
        break;
    case TReadError::Unreadable:
    case TReadError::Syntax:
    case TReadError::Other:
        Prompt().Message(reason, "错误");
        break;
    }
}

void TApplicationVesk::Apply(pugi::xml_document& doc, uint64_t knownKey) {
    ReadIntoEditors(doc);
    // A known key (an undo slot's) is taken as the revision; 0 means working it out now, by count
    // or by content key.
    if (knownKey) {
        pendingTicket_ = 0;
        revision_ = knownKey;
    } else {
        NewRevision();
    }
    Notify();
}

void TApplicationVesk::Aside(const std::function<void()>& work) {
    if (aside)
        aside(work);
    else
        work();
}

TApplicationVesk::TReadError TApplicationVesk::ReadAside(const std::string& path,
                                                         pugi::xml_document& doc,
                                                         std::string& reason, TStrings* notes) {
    TReadError err = TReadError::None;
    Aside([&] { err = ReadProject(path, doc, reason, notes); });
    return err;
}

void TApplicationVesk::ApplyAndReport(pugi::xml_document& doc, const TStrings& notes) {
    // The file is counted while the editors read it (neither changes the document), and
    // before it goes, so it is never in memory together with the project written back.
    // That one serves the content key and the report of what the editors did not take.
    AddMissingSections(doc);
    auto counted = std::async(std::launch::async, [&doc] {
        return std::make_pair(DuplicateLines(doc.document_element()), CountPaths(doc));
    });
    ReadIntoEditors(doc);
    auto [duplicates, before] = counted.get();
    TStrings lines = notes;
    lines.insert(lines.end(), duplicates.begin(), duplicates.end());
    // Between the two, the window has its turn.
    Aside([&] { doc.reset(); });
    auto saved = std::make_shared<pugi::xml_document>();
    // The project written back from the editors, to compare against what the file held.
    ProjectDocument(projectFile, *saved);
    // The window's snapshots take these sections as they stand.
    if (writer_ && IsOpen()) KeepSections(saved);
    // Any key pending from before the open no longer describes the editors.
    pendingTicket_ = 0;
    const bool keyed = IsOpen() && keysContent;
    uint64_t key = 0;
    TStrings dropped;
    Aside([&] {
        // The key comes from the written-back document, not the file, so it matches what a save
        // would write.
        if (keyed) key = DocumentKey(*saved);
        // Elements and attributes, all that is compared, read back as they were written.
        dropped = DroppedLines(before, CountPaths(*saved));
    });
    revision_ = !IsOpen() ? 0 : keyed ? key : ++changes_;
    Notify();
    lines.insert(lines.end(), dropped.begin(), dropped.end());
    ReportLines(lines);
    // The window's snapshot of what was opened, or a save before any change, takes it.
    if (IsOpen()) opened_ = std::move(saved);
}

// A section the file lacks is read, and counted, as an empty one.
void TApplicationVesk::AddMissingSections(pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    for (TCategory i : kAllCategories)
        if (!root.child(kSectionNames[i])) root.append_child(kSectionNames[i]);
}

void TApplicationVesk::ReadIntoEditors(pugi::xml_document& doc) {
    // The editors are about to change, so the document written back by an earlier open no longer
    // matches.
    opened_.reset();
    AddMissingSections(doc);
    pugi::xml_node root = doc.document_element();
    // Reading never records snapshots.
    loading_ = true;
    // Each editor loads with recording off and then gets its previous recording flag back;
    // loading_ also stops quiet-change callbacks and snapshots until the loop ends.
    for (TCategory i : kAllCategories) {
        pugi::xml_node section = root.child(kSectionNames[i]);
        TEditor* e = ws_.Editor(i);
        if (!e) continue;
        bool wasRecording = e->recording;
        e->recording = false;
        e->LoadSection(section);
        e->Touch();
        e->recording = wasRecording;
    }
    loading_ = false;
}

void TApplicationVesk::ApplyEmpty() {
    // A root with no sections: Apply's AddMissingSections fills in empty ones, so every editor
    // loads an empty section.
    pugi::xml_document doc;
    doc.append_child("vesk");
    Apply(doc);
}

bool TApplicationVesk::LoadProject(const std::string& path) {
    return Load(path, true);
}

bool TApplicationVesk::Load(const std::string& path, bool reportContent, uint64_t knownKey) {
    pugi::xml_document doc;
    std::string reason;
    TStrings notes;
    // Reading finishes before anything is applied, so on failure the editors keep their contents.
    TReadError err = ReadAside(path, doc, reason, reportContent ? &notes : nullptr);
    if (err != TReadError::None) {
        Report(err, reason);
        return false;
    }
    // Undo and redo (reportContent false) skip the report and pass the slot's known key.
    if (reportContent)
        ApplyAndReport(doc, notes);
    else
        Apply(doc, knownKey);
    return true;
}

void TApplicationVesk::ReportLines(const TStrings& lines) {
    constexpr size_t kMaxLines = 20;
    // E.g. 25 lines: the first 20 are logged, then one line counting the other 5.
    for (size_t i = 0; i < lines.size() && i < kMaxLines; ++i)
        LogLine(lines[i]);
    if (lines.size() > kMaxLines)
        LogLine("另有 " + std::to_string(lines.size() - kMaxLines) + " 处未列出");
}

bool TApplicationVesk::CheckProjectFile(const std::string& path) {
    pugi::xml_document doc;
    std::string reason;
    TReadError err = ReadProject(path, doc, reason);
    Report(err, reason);
    return err == TReadError::None;
}

bool TApplicationVesk::TryLoadProject(const std::string& path, std::string& reason) {
    pugi::xml_document doc;
    TStrings notes;
    if (ReadAside(path, doc, reason, &notes) != TReadError::None) return false;
    ApplyAndReport(doc, notes);
    return true;
}

bool TApplicationVesk::OpenProject(const std::string& path, bool addExtension) {
    pugi::xml_document doc;
    std::string reason;
    TStrings notes;
    // The file is read and checked before SetProject, so a refused file leaves the current project
    // untouched.
    const TReadError err = ReadAside(path, doc, reason, &notes);
    Report(err, reason);
    if (err != TReadError::None) return false;
    if (!SetProject(DirOf(path), FileNameOf(path), addExtension)) return false;
    // A name that was given an extension is another file.
    if (ProjectPath() != path) return LoadProject(ProjectPath());
    ApplyAndReport(doc, notes);
    return true;
}

bool TApplicationVesk::TryLoadProjectBytes(const std::string& bytes, std::string& reason) {
    pugi::xml_document doc;
    if (ParseProject(bytes, doc, reason) != TReadError::None) return false;
    Apply(doc);
    return true;
}

void TApplicationVesk::LoadTemplate() {
    pugi::xml_document doc;
    std::string reason;
    TReadError err = ReadProject(templatePath, doc, reason);
    if (err == TReadError::None) {
        Apply(doc);
        return;
    }
    // Keeping the previous project's data in the editors would mix two projects.
    if (err == TReadError::Missing)
        LogLine("未找到模板文件" + templatePath + "，编辑器已清空");
    else {
        Report(err, reason);
        LogLine("模板文件无法读取" + templatePath + "，编辑器已清空");
    }
    ApplyEmpty();
}

bool TApplicationVesk::ScratchReady() {
    // Recreates tmp when the project directory still exists; false when no project is open or the
    // directory is gone.
    return IsOpen() && DirectoryExists(projectDir) && EnsureDir(ScratchDir());
}

void TApplicationVesk::ClearScratch() {
    // Pending writes finish first, so none lands in the directory after the sweep or reports into
    // a cleared slot.
    WaitForSnapshots();
    if (!IsOpen()) return;
    undoIndex = 0;
    slotRevision_.fill(0);
    std::string dir = ScratchDir();
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    // Names are gathered first and removed after closedir, so readdir never runs on a directory
    // being changed.
    std::vector<std::string> doomed;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !IsScratchFile(name)) continue;
        struct stat st;
        std::string path = JoinPath(dir, name);
        // lstat: a symbolic link is removed as a link, and directories with scratch-like names are
        // kept.
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) doomed.push_back(path);
    }
    closedir(d);
    for (const auto& p : doomed)
        unlink(p.c_str());
}

void TApplicationVesk::TakeSnapshot() {
    // Any change makes the written-back document stale, even one deferred by a batch.
    opened_.reset();
    if (batchDepth_ > 0) {
        batchPending_ = true;
        return;
    }
    if (loading_) return;
    // Without a scratch directory no file is written, but the revision still moves so the change
    // counts.
    if (!ScratchReady()) {
        NewRevision();
        Notify();
        return;
    }
    // Advances the ring: from 19 the next slot is 0, overwriting the oldest snapshot.
    undoIndex = (undoIndex + 1) % kUndoSlots;
    const auto slot = static_cast<size_t>(undoIndex);
    const std::string path = JoinPath(ScratchDir(), std::to_string(undoIndex) + ".xml");
    // One content gives both the key and the file.
    std::shared_ptr<const TSnapshotContent> content = Content(FileNameOf(path));
    if (writer_) {
        slotRevision_[slot] = 0;
        // The slot's key stays 0 (unknown) until the writer reports this ticket, so a Step to it
        // before then works the key out.
        slotTicket_[slot] = KeyLater(path, std::move(content));
    } else {
        pendingTicket_ = 0;
        revision_ = RevisionOf(*content);
        // A snapshot need not survive a crash (a damaged one is refused by Undo), so it
        // is not flushed: every edit would otherwise wait for the disk.
        std::string error;
        const bool written = WriteSnapshotFile(path, *content, error, false);
        if (!written) Prompt().Message(path + ": " + error, "错误");
        // A failed write leaves the slot with 0, an unknown key.
        slotRevision_[slot] = written ? revision_ : 0;
        slotTicket_[slot] = 0;
    }
    Notify();
}

void TApplicationVesk::TakeOpeningSnapshot() {
    // When no editor's generation has moved since the open, Content reuses the sections
    // KeepSections adopted from the written-back document.
    TakeSnapshot();
}

uint64_t TApplicationVesk::KeyLater(std::string path,
                                    std::shared_ptr<const TSnapshotContent> content) {
    pendingTicket_ = writer_->Add(std::move(path), std::move(content));
    // Provisional: top bit set plus a running count, e.g. the first is 2^63 + 1. Each one differs
    // from every earlier provisional, so the project counts as modified until the key arrives.
    revision_ = (uint64_t{1} << 63) | ++provisionals_;
    return pendingTicket_;
}

void TApplicationVesk::ApplyResults() {
    if (!writer_) return;
    bool known = false;
    // Each result is matched to any ring slot, saved state and present state waiting for its
    // ticket. A failed write zeroes the slot but still delivers the key to the revisions.
    for (const auto& r : writer_->TakeResults()) {
        for (size_t i = 0; i < slotTicket_.size(); ++i)
            if (slotTicket_[i] == r.ticket) {
                slotRevision_[i] = r.written ? r.key : 0;
                slotTicket_[i] = 0;
            }
        if (r.ticket == savedTicket_) {
            savedTicket_ = 0;
            savedRevision_ = r.key;
            known = true;
        }
        if (r.ticket == pendingTicket_) {
            pendingTicket_ = 0;
            revision_ = r.key;
            known = true;
        }
    }
    // Only revision changes can alter what is shown, so results that touch only slots notify
    // nothing.
    if (known) Notify();
}

void TApplicationVesk::WriteSnapshotsInBackground(std::function<void(std::function<void()>)> post) {
    // An earlier writer's pending work finishes and is applied before the writer is replaced.
    WaitForSnapshots();
    // Not flushed: a snapshot need not survive a crash (a damaged one is refused by Undo),
    // and every edit would otherwise wait for the disk.
    writer_ = std::make_unique<TSnapshotWriter>(
        [](const std::string& path, const TSnapshotContent& content, std::string& error) {
            return WriteSnapshotFile(path, content, error, false);
        },
        SnapshotKey);
    writer_->onDone = [this, post = std::move(post),
                       alive = std::weak_ptr<int>(alive_)](const TSnapshotWriter::TResult& r) {
        // The failure text is built here, so the posted function carries only strings, not the
        // result.
        std::string failure = r.written ? std::string() : r.path + ": " + r.error;
        post([this, alive, failure] {
            // A write for a project manager that is gone is nobody's news any more.
            if (!alive.lock()) return;
            ApplyResults();
            if (!failure.empty()) Prompt().Message(failure, "错误");
        });
    };
}

void TApplicationVesk::WaitForSnapshots() {
    if (!writer_) return;
    writer_->Wait();
    ApplyResults();
}

void TApplicationVesk::EndGridEditing() {
    for (int cat : {catDevices, catScenes, catSensors, catTimers, catVirtual, catPanels})
        if (auto& g = ws_.grids[static_cast<size_t>(cat)]) g->SetCurrent(0, 0);
}

void TApplicationVesk::Step(int target) {
    WaitForSnapshots();
    if (!ScratchReady()) return;
    std::string path = JoinPath(ScratchDir(), std::to_string(target) + ".xml");
    // A slot never written has no file, so the step does nothing.
    if (!FileExists(path)) return;
    EndGridEditing();
    // A damaged snapshot changes nothing, the position included. What the file held
    // was told when it was opened.
    if (!Load(path, false, slotRevision_[static_cast<size_t>(target)])) return;
    undoIndex = target;
    Notify();
}

void TApplicationVesk::Undo() {
    // One slot back, wrapping: from 0 to 19.
    Step((undoIndex + kUndoSlots - 1) % kUndoSlots);
}

void TApplicationVesk::Redo() {
    Step((undoIndex + 1) % kUndoSlots);
}

void TApplicationVesk::BeginChange() {
    ++batchDepth_;
}

void TApplicationVesk::EndChange() {
    // An EndChange without a BeginChange is ignored; only the outermost end takes the one deferred
    // snapshot.
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    if (batchPending_) {
        batchPending_ = false;
        TakeSnapshot();
    }
}

} // namespace vesk
