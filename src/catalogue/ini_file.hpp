#pragma once
// Read-only INI files as the definition files are written for them: section and key
// names match without regard to (ASCII) case, the first occurrence of a key wins, values
// are trimmed and lose one pair of enclosing quotes. Texts come back as UTF-8 whether the
// file was UTF-8 or GBK.
#include "common/strings.hpp"

#include <string>
#include <vector>

namespace vesk {

class TIniFile {
  public:
    // A value is cut to this many bytes of the file's own encoding.
    static constexpr size_t kMaxValueBytes = 2047;
    // The key names of one section, each followed by a zero byte, must fit in this.
    static constexpr size_t kMaxKeyListBytes = 16384;

    TIniFile() = default;
    // Reads the file at once; a file that cannot be read behaves as an empty one.
    explicit TIniFile(const std::string& path);
    static TIniFile FromBytes(const std::string& bytes);

    bool Opened() const { return opened_; }
    bool IsGbk() const { return gbk_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Key names of a section in file order, every occurrence listed; empty when missing.
    TStrings ReadSection(const std::string& section) const;
    bool SectionExists(const std::string& section) const;
    // Section names in file order (a repeated section is listed once).
    TStrings Sections() const;

  private:
    struct TEntry {
        std::string key;   // UTF-8, as written (trimmed)
        std::string value; // UTF-8, trimmed, unquoted and cut
        size_t keyBytes;   // length of the key in the file's own encoding
    };
    struct TSection {
        std::string name;
        std::vector<TEntry> entries;
    };

    void Parse(const std::string& bytes);
    const TSection* Find(const std::string& section) const;

    std::vector<TSection> sections_;
    bool opened_ = false;
    bool gbk_ = false;
};

} // namespace vesk
