/*
 * Parses INI text into ordered sections of key/value entries and answers lookups on them. Parse
 * picks the encoding from the bytes: a UTF-8 BOM first, else valid UTF-8, else GBK. It then scans
 * each line with TByteText, so searches and the value cut step over whole characters before
 * decoding to UTF-8. Section and key lookups match case-insensitively on ASCII and return the
 * first match.
 */
#include "catalogue/ini_file.hpp"

#include "common/gbk.hpp"
#include "common/paths.hpp"

#include <algorithm>

namespace vesk {

namespace {

// Space and every control byte count as blank, while bytes at or above 0x80 never do, so trimming
// cannot cut into a multi-byte character.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Works on the file's own bytes, so that the value cut and the key list budget count
// what the file holds and no character is ever split.
class TByteText {
  public:
    TByteText(const std::string& bytes, bool gbk, bool repair)
        : s_(bytes), gbk_(gbk), repair_(repair) {}

    // Length of the character that starts at i: 1 for ASCII and stray continuation bytes, 2 for a
    // GBK lead in 0x81..0xFE, otherwise 2/3/4 for UTF-8 leads from 0xC0/0xE0/0xF0. It is clamped
    // to what is left, so a truncated last character never runs past the end.
    size_t CharLen(size_t i) const {
        auto c = static_cast<unsigned char>(s_[i]);
        size_t len = 1;
        if (gbk_) {
            if (c >= 0x81 && c <= 0xFE) len = 2;
        } else if (c >= 0xF0) {
            len = 4;
        } else if (c >= 0xE0) {
            len = 3;
        } else if (c >= 0xC0) {
            len = 2;
        }
        return std::min(len, s_.size() - i);
    }

    // First position of an ASCII character at a character boundary in [from, to).
    size_t Find(char ch, size_t from, size_t to) const {
        // Stepping by whole characters keeps a GBK trail byte that equals ']' or '=' from being
        // taken for that character.
        for (size_t i = from; i < to; i += CharLen(i))
            if (s_[i] == ch) return i;
        return std::string::npos;
    }

    // The longest prefix of [from, to) that ends on a character boundary and holds at
    // most max bytes.
    size_t CutAt(size_t from, size_t to, size_t max) const {
        size_t i = from;
        // Example: 'a', 'b', then a 3-byte character, with max 4: i goes 0, 1, 2, but next would
        // be 5, which is over the cap, so 2 is returned.
        while (i < to) {
            size_t next = i + CharLen(i);
            if (next > to || next - from > max) break;
            i = next;
        }
        return i;
    }

    std::string Decode(size_t from, size_t to) const {
        std::string raw = s_.substr(from, to - from);
        if (gbk_) return GbkToUtf8(raw);
        return repair_ ? RepairUtf8(raw) : raw;
    }

  private:
    const std::string& s_;
    bool gbk_;
    bool repair_; // a BOM file that is not valid UTF-8 throughout
};

void TrimRange(const std::string& s, size_t& from, size_t& to) {
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
}

} // namespace

TIniFile::TIniFile(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return;
    Parse(*bytes);
    opened_ = true;
}

TIniFile TIniFile::FromBytes(const std::string& bytes) {
    TIniFile ini;
    ini.Parse(bytes);
    ini.opened_ = true;
    return ini;
}

void TIniFile::Parse(const std::string& raw) {
    std::string bytes = raw;
    bool repair = false;
    // A BOM forces UTF-8, and invalid bytes after it are repaired rather than read as GBK. Without
    // a BOM, any invalid UTF-8 makes the whole file GBK.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
        gbk_ = false;
        repair = !IsValidUtf8(bytes);
    } else {
        gbk_ = !IsValidUtf8(bytes);
    }
    TByteText text(bytes, gbk_, repair);
    TSection* current = nullptr;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Either CR or LF ends a line; a CRLF pair yields an empty second line, which the trim
        // then skips.
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        size_t from = pos, to = end;
        pos = end + 1;
        TrimRange(bytes, from, to);
        if (from == to || bytes[from] == ';') continue;
        if (bytes[from] == '[') {
            size_t close = text.Find(']', from + 1, to);
            size_t nameFrom = from + 1, nameTo = close == std::string::npos ? to : close;
            TrimRange(bytes, nameFrom, nameTo);
            std::string name = text.Decode(nameFrom, nameTo);
            // A repeated section adds nothing: reads find the first one.
            current = nullptr;
            if (!Find(name)) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // Keys before any section, or under a repeated section, are dropped.
        if (!current) continue;
        size_t eq = text.Find('=', from, to);
        if (eq == std::string::npos) continue;
        size_t keyFrom = from, keyTo = eq;
        TrimRange(bytes, keyFrom, keyTo);
        if (keyFrom == keyTo) continue;
        size_t valFrom = eq + 1, valTo = to;
        TrimRange(bytes, valFrom, valTo);
        if (valTo - valFrom >= 2) {
            char q = bytes[valFrom];
            // Matching quotes at both ends are stripped once: "x" gives x, while a lone quote
            // stays.
            if ((q == '"' || q == '\'') && bytes[valTo - 1] == q) {
                ++valFrom;
                --valTo;
            }
        }
        // The cap counts file bytes; decoding GBK or repairing may make the stored value longer.
        valTo = text.CutAt(valFrom, valTo, kMaxValueBytes);
        current->entries.push_back(
            {text.Decode(keyFrom, keyTo), text.Decode(valFrom, valTo), keyTo - keyFrom});
    }
}

const TIniFile::TSection* TIniFile::Find(const std::string& section) const {
    for (const auto& s : sections_)
        if (SameName(s.name, section)) return &s;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const TSection* s = Find(section);
    if (!s) return def;
    for (const auto& e : s->entries)
        if (SameName(e.key, key)) return e.value;
    return def;
}

TStrings TIniFile::ReadSection(const std::string& section) const {
    TStrings keys;
    const TSection* s = Find(section);
    if (!s) return keys;
    size_t used = 0;
    for (const auto& e : s->entries) {
        // Each key costs its file bytes plus one. Listing stops at the first key that pushes the
        // total past kMaxKeyListBytes, so later keys are left out even though ReadString still
        // finds them.
        used += e.keyBytes + 1;
        if (used > kMaxKeyListBytes) break;
        keys.push_back(e.key);
    }
    return keys;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return Find(section) != nullptr;
}

TStrings TIniFile::Sections() const {
    TStrings names;
    for (const auto& s : sections_)
        names.push_back(s.name);
    return names;
}

} // namespace vesk
