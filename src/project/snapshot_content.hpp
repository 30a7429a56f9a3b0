#pragma once
// A project file as the sections' pieces (editors/section_piece.hpp) under the root's
// attributes: what an undo snapshot holds. Written straight to the file piece by piece,
// it gives the same bytes as the whole document's save; its content key is folded from
// the pieces' cached hashes and equals that of the whole document.
#include "common/paths.hpp"
#include "editors/section_piece.hpp"
#include "editors/workspace.hpp"

#include <array>
#include <string>

namespace pugi {
class xml_document;
class xml_node;
class xml_writer;
} // namespace pugi

namespace vesk {

// Section names in file order; index = category of the owning editor.
inline constexpr const char* kSectionNames[kCategoryCount] = {"devName", "scene", "timer",
                                                              "panel",   "sence", "virtual"};

struct TSnapshotContent {
    std::string name;      // the root's "name"
    std::string buildDate; // the root's "buildDate"
    std::array<TPieces, kCategoryCount> sections;
};

// The declaration and the root element of a project document, without sections.
pugi::xml_node AppendProjectRoot(pugi::xml_document& doc, const std::string& name,
                                 const std::string& buildDate);

// What pugixml serialises, handed on to a file's byte sink as it comes.
struct TSinkXmlWriter : pugi::xml_writer {
    const TByteSink& sink;
    explicit TSinkXmlWriter(const TByteSink& s) : sink(s) {}
    void write(const void* data, size_t size) override {
        sink(static_cast<const char*>(data), size);
    }
};

// How every project file is saved: "\t" indent, UTF-16LE with BOM.
void SaveProjectXml(const pugi::xml_document& doc, pugi::xml_writer& w);

void WriteSnapshotContent(const TSnapshotContent& content, pugi::xml_writer& w);
// One section as it stands in the file.
void WriteSnapshotSection(const TSnapshotContent& content, int category, pugi::xml_writer& w);
std::string SnapshotBytes(const TSnapshotContent& content);
// Not flushed to the disk when durable is false.
bool WriteSnapshotFile(const std::string& path, const TSnapshotContent& content, std::string& error,
                       bool durable);

// The content key of a project: a hash of the sections' tree, not of the root's attributes
// (the file name and the date), so a change that is undone, or a store that changes
// nothing, gives the same key again. Never 0, top bit clear.
uint64_t SnapshotKey(const TSnapshotContent& content);
uint64_t DocumentKey(const pugi::xml_document& doc);

} // namespace vesk
