/*
 * Serialises a snapshot's section pieces to the UTF-16LE bytes of a project file and folds its
 * content key. Frame saves a document that holds only the root and one empty child through
 * SaveProjectXml, then splits the output at that child's bytes. WriteSnapshotContent writes the
 * head, then each category's section in kSectionNames order, then the tail. WriteAscii widens the
 * hand-written tags to UTF-16LE so that they match pugixml's output. SnapshotKey and DocumentKey
 * make the same order of Section, Child and EndSection calls on TKeyFold.
 */
#include "project/snapshot_content.hpp"

#include "common/paths.hpp"

#include <pugixml.hpp>

namespace vesk {

namespace {

// The byte-order mark comes out once, at the start of the head that Frame cuts.
constexpr unsigned kFormat = pugi::format_indent | pugi::format_write_bom;

// Gathers serialised bytes in memory, for Frame and SnapshotBytes.
struct TStringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

// The text must be ASCII: each byte becomes one UTF-16LE unit with a zero high byte, so "\t<a
// />\n" (7 chars) gives 14 bytes.
void WriteAscii(pugi::xml_writer& w, const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    w.write(bytes.data(), bytes.size());
}

// What the whole document's save writes before and after the sections: the root's tags
// around a stand-in child, cut at the child.
void Frame(const TSnapshotContent& content, std::string& head, std::string& tail) {
    pugi::xml_document doc;
    AppendProjectRoot(doc, content.name, content.buildDate).append_child("x");
    TStringWriter w;
    SaveProjectXml(doc, w);
    // This is the child's line as pugixml prints it at depth 1 with a "\t" indent, widened the
    // same way. rfind takes the last match, so the head keeps the mark, the declaration and the
    // root's opening tag.
    std::string mark;
    for (char c : std::string("\t<x />\n")) {
        mark.push_back(c);
        mark.push_back('\0');
    }
    const size_t at = w.out.rfind(mark);
    head = w.out.substr(0, at);
    tail = w.out.substr(at + mark.size());
}

} // namespace

pugi::xml_node AppendProjectRoot(pugi::xml_document& doc, const std::string& name,
                                 const std::string& buildDate) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-16";
    pugi::xml_node root = doc.append_child("vesk");
    root.append_attribute("name") = name.c_str();
    root.append_attribute("complierVersion") = "V2.0";
    root.append_attribute("buildDate") = buildDate.c_str();
    return root;
}

void SaveProjectXml(const pugi::xml_document& doc, pugi::xml_writer& w) {
    doc.save(w, "\t", kFormat, pugi::encoding_utf16_le);
}

void WriteSnapshotSection(const TSnapshotContent& content, int category, pugi::xml_writer& w) {
    const std::string name = kSectionNames[category];
    const TPieces& pieces = content.sections[static_cast<size_t>(category)];
    // With no pieces, or only Empty ones, the section is a self-closing tag, as pugixml prints a
    // childless element.
    bool empty = true;
    for (const TPiecePtr& p : pieces)
        empty = empty && p->Empty();
    if (empty) {
        WriteAscii(w, "\t<" + name + " />\n");
        return;
    }
    WriteAscii(w, "\t<" + name + ">\n");
    for (const TPiecePtr& p : pieces)
        p->ForEachNode([&w](const pugi::xml_node& n) {
            // Depth 2 puts each node two tabs in, under the root and the section. There is no BOM
            // flag here, so none is written mid-stream.
            n.print(w, "\t", pugi::format_indent, pugi::encoding_utf16_le, 2);
        });
    WriteAscii(w, "\t</" + name + ">\n");
}

void WriteSnapshotContent(const TSnapshotContent& content, pugi::xml_writer& w) {
    std::string head, tail;
    // Frame is rebuilt on every call from the content's name and date.
    Frame(content, head, tail);
    w.write(head.data(), head.size());
    for (int i = 0; i < kCategoryCount; ++i)
        WriteSnapshotSection(content, i, w);
    w.write(tail.data(), tail.size());
}

std::string SnapshotBytes(const TSnapshotContent& content) {
    TStringWriter w;
    WriteSnapshotContent(content, w);
    return std::move(w.out);
}

bool WriteSnapshotFile(const std::string& path, const TSnapshotContent& content, std::string& error,
                       bool durable) {
    // The content is streamed into the file's sink as it is serialised, never held whole in
    // memory.
    auto fill = [&content](const TByteSink& sink) {
        TSinkXmlWriter w(sink);
        WriteSnapshotContent(content, w);
    };
    return WriteFileAtomicFrom(path, fill, &error, durable);
}

uint64_t SnapshotKey(const TSnapshotContent& content) {
    TKeyFold fold;
    for (int i = 0; i < kCategoryCount; ++i) {
        fold.Section(kSectionNames[i]);
        for (const TPiecePtr& p : content.sections[static_cast<size_t>(i)])
            for (uint64_t h : p->Hashes())
                fold.Child(h);
        fold.EndSection();
    }
    return fold.Key();
}

// The parsed root's children are taken as sections, and each child node is hashed with
// XmlNodeHash. SnapshotKey uses each piece's cached hashes instead, and neither function reads the
// root's attributes.
uint64_t DocumentKey(const pugi::xml_document& doc) {
    TKeyFold fold;
    for (const pugi::xml_node& section : doc.document_element().children()) {
        fold.Section(section.name());
        for (const pugi::xml_node& child : section.children())
            fold.Child(XmlNodeHash(child));
        fold.EndSection();
    }
    return fold.Key();
}

} // namespace vesk
