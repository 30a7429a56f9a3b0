#include "project/application.hpp"

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/editor.hpp"
#include "project/xml_text.hpp"

#include <ctime>
#include <dirent.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

std::string LocalTimeText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

struct TStringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

// Names the program itself writes into the scratch directory: the snapshots N.xml and
// the single compiled items sN.json / tN.json. Anything else there is the user's.
bool IsScratchFile(const std::string& name) {
    auto digitsThen = [&](size_t from, const std::string& suffix) {
        if (name.size() <= from + suffix.size()) return false;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
        return IsDigits(name.substr(from, name.size() - suffix.size() - from));
    };
    if (digitsThen(0, ".xml")) {
        std::string n = name.substr(0, name.size() - 4);
        return n.size() <= 2 && std::stoi(n) < TApplicationVesk::kUndoSlots &&
               (n.size() == 1 || n[0] != '0');
    }
    return (name[0] == 's' || name[0] == 't') && digitsThen(1, ".json");
}

} // namespace

TApplicationVesk::TApplicationVesk(TWorkspace& ws)
    : templatePath(DataPath() + "init.db"), clock(LocalTimeText), ws_(ws) {
    AttachEditors();
}

void TApplicationVesk::AttachEditors() {
    for (TEditor* e : ws_.editors)
        if (e) {
            e->onRecordChange = [this] { TakeSnapshot(); };
            e->onQuietChange = [this] {
                if (loading_) return;
                NewRevision();
                Notify();
            };
        }
}

void TApplicationVesk::NewRevision() {
    revision_ = IsOpen() ? ContentKey() : 0;
}

void TApplicationVesk::MarkSaved() {
    NewRevision();
    savedRevision_ = revision_;
    Notify();
}

uint64_t TApplicationVesk::ContentKey() {
    // FNV-1a over the sections as they would be written: a change that is undone, or a
    // store that changes nothing, gives the same key again.
    struct THashWriter : pugi::xml_writer {
        uint64_t h = 14695981039346656037ull;
        void write(const void* data, size_t size) override {
            const auto* p = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i)
                h = (h ^ p[i]) * 1099511628211ull;
        }
    } w;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("vesk");
    for (int i = 0; i < kCategoryCount; ++i) {
        pugi::xml_node section = root.append_child(kSectionNames[i]);
        if (TEditor* e = ws_.Editor(i)) e->SaveSection(section);
    }
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    // 0 marks an unknown snapshot.
    return w.h == 0 ? 1 : w.h;
}

void TApplicationVesk::Notify() {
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
    if (!CheckDirectory(directory)) return false;
    std::string name = fileName;
    if (addExtension && name.find('.') == std::string::npos) name += ".xml";
    projectDir = Trim(directory);
    projectFile = name;
    LoadTemplate();
    EnsureDir(JoinPath(projectDir, "objs"));
    EnsureDir(ScratchDir());
    Notify();
    return true;
}

void TApplicationVesk::CloseProject() {
    projectDir.clear();
    projectFile.clear();
    LoadTemplate();
    Notify();
}

void TApplicationVesk::ProjectDocument(const std::string& name, pugi::xml_document& doc) {
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-16";
    pugi::xml_node root = doc.append_child("vesk");
    root.append_attribute("name") = name.c_str();
    root.append_attribute("complierVersion") = "V2.0";
    root.append_attribute("buildDate") = (clock ? clock() : LocalTimeText()).c_str();
    for (int i = 0; i < kCategoryCount; ++i) {
        pugi::xml_node section = root.append_child(kSectionNames[i]);
        if (TEditor* e = ws_.Editor(i)) e->SaveSection(section);
    }
}

namespace {
std::string Serialise(const pugi::xml_document& doc) {
    TStringWriter w;
    doc.save(w, "\t", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf16_le);
    return std::move(w.out);
}
} // namespace

std::string TApplicationVesk::ProjectBytes(const std::string& name) {
    pugi::xml_document doc;
    ProjectDocument(name, doc);
    return Serialise(doc);
}

bool TApplicationVesk::SaveProject(const std::string& path, pugi::xml_document* written) {
    if (!WriteProject(path, true, written)) return false;
    if (path == ProjectPath()) {
        ++saves_;
        MarkSaved();
    }
    return true;
}

bool TApplicationVesk::WriteProject(const std::string& path, bool durable,
                                    pugi::xml_document* written) {
    if (projectFile.empty()) return false;
    pugi::xml_document local;
    pugi::xml_document& doc = written ? *written : local;
    ProjectDocument(FileNameOf(path), doc);
    std::string error;
    if (!WriteFileAtomic(path, Serialise(doc), &error, durable)) {
        Prompt().Message(path + ": " + error, "错误");
        return false;
    }
    return true;
}

TApplicationVesk::TReadError TApplicationVesk::ReadProject(const std::string& path,
                                                           pugi::xml_document& doc,
                                                           std::string& reason) const {
    if (!FileExists(path)) {
        reason = path + ": 文件不存在";
        return TReadError::Missing;
    }
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        reason = path + ": 无法读取";
        return TReadError::Unreadable;
    }
    TReadError err = ParseProject(*bytes, doc, reason);
    if (err == TReadError::Syntax) reason = "工程文件 " + FileNameOf(path) + " 无法解析：" + reason;
    return err;
}

TApplicationVesk::TReadError TApplicationVesk::ParseProject(const std::string& bytes,
                                                            pugi::xml_document& doc,
                                                            std::string& reason) const {
    if (!ParseXmlBytes(bytes, doc, reason)) return TReadError::Syntax;
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "vesk") {
        reason = "非工程文件,加入失败！";
        return TReadError::Root;
    }
    for (int i = 0; i < kCategoryCount; ++i) {
        TEditor* e = ws_.Editor(i);
        pugi::xml_node section = root.child(kSectionNames[i]);
        if (e && section && !e->ValidateSection(section, reason)) return TReadError::Other;
    }
    return TReadError::None;
}

void TApplicationVesk::Report(TReadError err, const std::string& reason) {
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

void TApplicationVesk::Apply(pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    // Reading never records snapshots.
    loading_ = true;
    for (int i = 0; i < kCategoryCount; ++i) {
        pugi::xml_node section = root.child(kSectionNames[i]);
        if (!section) section = root.append_child(kSectionNames[i]);
        TEditor* e = ws_.Editor(i);
        if (!e) continue;
        bool wasRecording = e->recording;
        e->recording = false;
        e->LoadSection(section);
        e->recording = wasRecording;
    }
    loading_ = false;
    NewRevision();
    Notify();
}

void TApplicationVesk::ApplyEmpty() {
    pugi::xml_document doc;
    doc.append_child("vesk");
    Apply(doc);
}

bool TApplicationVesk::LoadProject(const std::string& path) {
    return Load(path, true);
}

bool TApplicationVesk::Load(const std::string& path, bool reportContent) {
    pugi::xml_document doc;
    std::string reason;
    TReadError err = ReadProject(path, doc, reason);
    if (err != TReadError::None) {
        Report(err, reason);
        return false;
    }
    Apply(doc);
    if (reportContent) ReportContent(doc);
    return true;
}

void TApplicationVesk::ReportContent(const pugi::xml_document& doc) {
    TStrings lines = DuplicateLines(doc.document_element());
    // The file against the same project written back: what is missing there is lost.
    // Elements and attributes, all that is compared, read back as they were written.
    pugi::xml_document saved;
    ProjectDocument("check.xml", saved);
    const TStrings dropped = DroppedLines(doc, saved);
    lines.insert(lines.end(), dropped.begin(), dropped.end());
    constexpr size_t kMaxLines = 20;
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
    if (ReadProject(path, doc, reason) != TReadError::None) return false;
    Apply(doc);
    ReportContent(doc);
    return true;
}

bool TApplicationVesk::OpenProject(const std::string& path, bool addExtension) {
    pugi::xml_document doc;
    std::string reason;
    const TReadError err = ReadProject(path, doc, reason);
    Report(err, reason);
    if (err != TReadError::None) return false;
    if (!SetProject(DirOf(path), FileNameOf(path), addExtension)) return false;
    // A name that was given an extension is another file.
    if (ProjectPath() != path) return LoadProject(ProjectPath());
    Apply(doc);
    ReportContent(doc);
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
    return IsOpen() && DirectoryExists(projectDir) && EnsureDir(ScratchDir());
}

void TApplicationVesk::ClearScratch() {
    if (!IsOpen()) return;
    undoIndex = 0;
    slotRevision_.fill(0);
    std::string dir = ScratchDir();
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> doomed;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !IsScratchFile(name)) continue;
        struct stat st;
        std::string path = JoinPath(dir, name);
        if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) doomed.push_back(path);
    }
    closedir(d);
    for (const auto& p : doomed)
        unlink(p.c_str());
}

void TApplicationVesk::TakeSnapshot() {
    if (batchDepth_ > 0) {
        batchPending_ = true;
        return;
    }
    if (loading_) return;
    NewRevision();
    if (ScratchReady()) {
        undoIndex = (undoIndex + 1) % kUndoSlots;
        // A snapshot need not survive a crash (a damaged one is refused by Undo), so it
        // is not flushed: every edit would otherwise wait for the disk.
        bool written = WriteProject(JoinPath(ScratchDir(), std::to_string(undoIndex) + ".xml"),
                                    false, nullptr);
        slotRevision_[static_cast<size_t>(undoIndex)] = written ? revision_ : 0;
    }
    Notify();
}

void TApplicationVesk::EndGridEditing() {
    for (int cat : {catDevices, catScenes, catSensors, catTimers, catVirtual, catPanels})
        if (auto& g = ws_.grids[static_cast<size_t>(cat)]) g->SetCurrent(0, 0);
}

void TApplicationVesk::Step(int target) {
    if (!ScratchReady()) return;
    std::string path = JoinPath(ScratchDir(), std::to_string(target) + ".xml");
    if (!FileExists(path)) return;
    EndGridEditing();
    // A damaged snapshot changes nothing, the position included. What the file held
    // was told when it was opened.
    if (!Load(path, false)) return;
    undoIndex = target;
    if (uint64_t known = slotRevision_[static_cast<size_t>(target)])
        revision_ = known;
    else
        NewRevision();
    Notify();
}

void TApplicationVesk::Undo() {
    Step((undoIndex + kUndoSlots - 1) % kUndoSlots);
}

void TApplicationVesk::Redo() {
    Step((undoIndex + 1) % kUndoSlots);
}

void TApplicationVesk::BeginChange() {
    ++batchDepth_;
}

void TApplicationVesk::EndChange() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    if (batchPending_) {
        batchPending_ = false;
        TakeSnapshot();
    }
}

} // namespace vesk
