#include "project/xml_text.hpp"

#include "common/gbk.hpp"
#include "common/log.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>

namespace vesk {

namespace {

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "line N (byte B)" of a failure, the line counted in what was decoded before it.
std::string Place(const std::string& decoded, size_t offset) {
    const auto lines = std::count(decoded.begin(), decoded.end(), '\n') + 1;
    return "第" + std::to_string(lines) + "行（字节 " + std::to_string(offset) + "）";
}

bool ToUtf8(const std::string& in, const std::string& from, std::string& out, std::string& error) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = "不支持的编码: " + from;
        return false;
    }
    out.clear();
    out.reserve(in.size() * 3 / 2 + 16);
    char buf[16384];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool ok = true;
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            error = "编码错误 (" + from + "): " + Place(out, in.size() - left) + "无效字符";
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

// The Unicode form a byte-order mark or the shape of "<?" shows, with the bytes of the
// mark to skip; empty for 8-bit text.
std::string UnicodeForm(const std::string& b, size_t& skip) {
    static const struct {
        const char* start;
        size_t size, skip;
        const char* form;
    } shapes[] = {
        {"\xEF\xBB\xBF", 3, 3, "UTF-8"},    {"\xFF\xFE\0\0", 4, 4, "UTF-32LE"},
        {"\0\0\xFE\xFF", 4, 4, "UTF-32BE"}, {"\xFF\xFE", 2, 2, "UTF-16LE"},
        {"\xFE\xFF", 2, 2, "UTF-16BE"},     {"<\0\0\0", 4, 0, "UTF-32LE"},
        {"\0\0\0<", 4, 0, "UTF-32BE"},      {"<\0?\0", 4, 0, "UTF-16LE"},
        {"\0<\0?", 4, 0, "UTF-16BE"},
    };
    for (const auto& s : shapes)
        if (StartsWith(b, s.start, s.size)) {
            skip = s.skip;
            return s.form;
        }
    skip = 0;
    return {};
}

bool IsBanned(unsigned long c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ||
           (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

// Control characters are not text: raw ones and character references to them (&#0;
// would cut a text short) become U+FFFD. Returns how many were replaced and where the
// first one was.
size_t ReplaceControls(std::string& text, std::string& first) {
    std::string out;
    out.reserve(text.size());
    size_t count = 0;
    auto note = [&](size_t at) {
        if (count++ == 0) first = Place(text.substr(0, at), at);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '&' && i + 2 < text.size() && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x';
            size_t j = i + (hex ? 3 : 2);
            unsigned long v = 0;
            bool digits = false;
            while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j])) &&
                   (hex || std::isdigit(static_cast<unsigned char>(text[j])))) {
                if (v <= 0x10FFFF)
                    v = v * (hex ? 16 : 10) +
                        static_cast<unsigned long>(std::isdigit(static_cast<unsigned char>(text[j]))
                                                       ? text[j] - '0'
                                                       : std::tolower(text[j]) - 'a' + 10);
                digits = true;
                ++j;
            }
            if (digits && j < text.size() && text[j] == ';' && IsBanned(v)) {
                note(i);
                out += "&#xFFFD;";
                i = j;
                continue;
            }
        }
        if (b != '&' && IsBanned(b)) {
            note(i);
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.push_back(text[i]);
    }
    text = std::move(out);
    return count;
}

// Whitespace-only text is layout between elements; kept where it is a whole value.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// UTF-16LE (what the editors write) that decodes without error and holds no control
// character, raw or as a character reference: the parser may read it as it is.
bool PlainUtf16Le(const char* data, size_t size) {
    if (size % 2 != 0) return false;
    const auto* u = reinterpret_cast<const unsigned char*>(data);
    auto unit = [u](size_t i) { return u[i] | (static_cast<unsigned>(u[i + 1]) << 8); };
    // Eight characters at a time: a block of plain text costs a few vector instructions;
    // a block with anything to look at is looked at character by character.
    typedef uint16_t TUnits __attribute__((vector_size(16)));
    typedef uint64_t TWords __attribute__((vector_size(16)));
    constexpr size_t kBlock = sizeof(TUnits);
    for (size_t i = 0; i < size;) {
        if (std::endian::native == std::endian::little && i + kBlock <= size) {
            TUnits c;
            std::memcpy(&c, u + i, kBlock);
            const TUnits look = ((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) |
                                (c == 0x7F) | (c == '&') | ((c & 0xF800) == 0xD800);
            TWords w;
            std::memcpy(&w, &look, kBlock);
            if ((w[0] | w[1]) == 0) {
                i += kBlock;
                continue;
            }
        }
        const size_t end = std::min(size, i + kBlock);
        for (; i < end; i += 2) {
            const unsigned c = unit(i);
            if (c >= 0x80 && c < 0xD800) continue;
            if (c < 0x20) {
                if (c != '\t' && c != '\n' && c != '\r') return false;
            } else if (c == 0x7F) {
                return false;
            } else if (c == '&') {
                if (i + 3 < size && u[i + 2] == '#' && u[i + 3] == 0) return false;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                if (c >= 0xDC00 || i + 3 >= size) return false;
                const unsigned d = unit(i + 2);
                if (d < 0xDC00 || d > 0xDFFF) return false;
                i += 2;
            }
        }
    }
    return true;
}

const char* StatusText(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_ok:
        return "";
    case pugi::status_file_not_found:
        return "文件不存在";
    case pugi::status_io_error:
        return "读取错误";
    case pugi::status_out_of_memory:
        return "内存不足";
    case pugi::status_internal_error:
        return "内部错误";
    case pugi::status_unrecognized_tag:
        return "无法识别的标记";
    case pugi::status_bad_pi:
        return "XML声明或处理指令有误";
    case pugi::status_bad_comment:
        return "注释有误";
    case pugi::status_bad_cdata:
        return "CDATA段有误";
    case pugi::status_bad_doctype:
        return "文档类型声明有误";
    case pugi::status_bad_pcdata:
        return "文本有误";
    case pugi::status_bad_start_element:
        return "元素的开始标记有误";
    case pugi::status_bad_attribute:
        return "属性有误";
    case pugi::status_bad_end_element:
        return "元素的结束标记有误";
    case pugi::status_end_element_mismatch:
        return "结束标记与开始标记不匹配";
    case pugi::status_append_invalid_root:
        return "根元素无效";
    case pugi::status_no_document_element:
        return "没有根元素";
    }
    return "格式错误";
}

// The line (from 1) at an offset of the decoded text.
int LineOfOffset(const std::string& utf8, ptrdiff_t offset) {
    const auto end = utf8.begin() + std::clamp<ptrdiff_t>(offset, 0, std::ssize(utf8));
    return 1 + static_cast<int>(std::count(utf8.begin(), end, '\n'));
}

} // namespace

std::string DeclaredEncoding(const std::string& bytes) {
    if (!StartsWith(bytes, "<?xml", 5)) return {};
    size_t end = bytes.find("?>");
    if (end == std::string::npos) return {};
    std::string decl = bytes.substr(0, end);
    size_t p = decl.find("encoding");
    if (p == std::string::npos) return {};
    p = decl.find_first_of("\"'", p);
    if (p == std::string::npos) return {};
    size_t q = decl.find(decl[p], p + 1);
    if (q == std::string::npos) return {};
    return decl.substr(p + 1, q - p - 1);
}

bool ParseXmlBytes(const std::string& bytes, pugi::xml_document& doc, std::string& error,
                   TStrings* notes) {
    const unsigned options = kParseOptions;
    // Everything is decoded to UTF-8 here, strictly: a stray byte or a lone surrogate is
    // refused with its place instead of being dropped or written back broken.
    std::string text;
    size_t skip = 0;
    std::string form = UnicodeForm(bytes, skip);
    if (form.empty()) {
        std::string declared = Lower(DeclaredEncoding(bytes));
        // Without a declaration the text should be UTF-8; bytes that are not are taken
        // as the local code page, as the system's other text files are.
        if (declared.empty() && !IsValidUtf8(bytes)) declared = "gbk";
        if (declared.empty() || declared == "utf-8" || declared == "utf8" ||
            declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0) {
            // An 8-bit file that declares UTF-16 was converted by some tool without
            // fixing its declaration; its bytes are UTF-8.
            form = "UTF-8";
        } else if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1") {
            form = "ISO-8859-1";
        } else if (declared == "gb2312" || declared == "gbk" || declared == "cp936" ||
                   declared == "x-gbk" || declared == "windows-936") {
            // GB2312 files routinely hold GBK characters; GBK is its superset.
            form = "GBK";
        } else {
            form = declared;
        }
    }
    if (form == "UTF-16LE" && PlainUtf16Le(bytes.data() + skip, bytes.size() - skip)) {
        // Decoding first would give the parser the same text; a failure is parsed again
        // below so that its message is the same.
        if (doc.load_buffer(bytes.data() + skip, bytes.size() - skip, options,
                            pugi::encoding_utf16_le))
            return true;
    }
    if (!ToUtf8(bytes.substr(skip), form, text, error)) return false;
    std::string first;
    if (const size_t n = ReplaceControls(text, first)) {
        std::string line =
            first + "起有 " + std::to_string(n) + " 个控制字符，已替换为 \xEF\xBF\xBD";
        if (notes)
            notes->push_back(std::move(line));
        else
            LogLine(line);
    }
    pugi::xml_parse_result r =
        doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!r) {
        error = "第" + std::to_string(LineOfOffset(text, r.offset)) + "行，" + StatusText(r.status);
        return false;
    }
    return true;
}

bool ParseXmlFileBytes(std::string&& bytes, pugi::xml_document& doc, std::string& error,
                       const std::function<std::optional<std::string>()>& again, TStrings* notes) {
    size_t skip = 0;
    if (UnicodeForm(bytes, skip) == "UTF-16LE" &&
        PlainUtf16Le(bytes.data() + skip, bytes.size() - skip) && bytes.size() > skip) {
        // Handed to the parser, which frees the bytes once they are decoded and before
        // it builds the tree: the file and its tree are never in memory together.
        const size_t size = bytes.size() - skip;
        void* own = pugi::get_memory_allocation_function()(size);
        if (own) {
            std::memcpy(own, bytes.data() + skip, size);
            std::string().swap(bytes);
            if (doc.load_buffer_inplace_own(own, size, kParseOptions, pugi::encoding_utf16_le))
                return true;
            // What went wrong is told from the file as ParseXmlBytes tells it.
            std::optional<std::string> read = again();
            if (!read) {
                error = "无法读取";
                return false;
            }
            bytes = std::move(*read);
        }
    }
    return ParseXmlBytes(bytes, doc, error, notes);
}

namespace {

// How many elements and attributes the tree holds at each path ("/a/b", "/a/b@c"). The
// paths are interned as the walk meets them: a tree of millions of nodes has a few
// hundred distinct paths.
class TPathCounter {
  public:
    explicit TPathCounter(std::map<std::string, int>& out) : out_(out) { paths_.push_back({}); }
    ~TPathCounter() {
        for (size_t i = 1; i < paths_.size(); ++i)
            out_[paths_[i].path] += paths_[i].count;
    }
    TPathCounter(const TPathCounter&) = delete;
    TPathCounter& operator=(const TPathCounter&) = delete;

    void Count(const pugi::xml_node& node, size_t at) {
        size_t last = 0;
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const char* name = c.name();
            // Siblings mostly share their name.
            if (last == 0 || std::strcmp(paths_[last].name.c_str(), name) != 0)
                last = Child(at, name, false);
            ++paths_[last].count;
            for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
                ++paths_[Child(last, a.name(), true)].count;
            Count(c, last);
        }
    }

  private:
    struct TPath {
        std::string path, name;
        bool attribute = false;
        int count = 0;
        std::vector<size_t> children;
        size_t next = 0; // where the last child found was, plus one
    };
    size_t Child(size_t parent, const char* name, bool attribute) {
        // Siblings come in the same order element after element: the search starts after
        // the one found last.
        TPath& at = paths_[parent];
        const size_t n = at.children.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t slot = (at.next + i) % n;
            const TPath& c = paths_[at.children[slot]];
            if (c.attribute == attribute && c.name[0] == name[0] &&
                std::strcmp(c.name.c_str(), name) == 0) {
                at.next = slot + 1;
                return at.children[slot];
            }
        }
        TPath p;
        p.path = paths_[parent].path + (attribute ? "@" : "/") + name;
        p.name = name;
        p.attribute = attribute;
        paths_.push_back(std::move(p));
        paths_[parent].children.push_back(paths_.size() - 1);
        return paths_.size() - 1;
    }
    std::map<std::string, int>& out_;
    std::vector<TPath> paths_;
};

} // namespace

TPathCounts CountPaths(const pugi::xml_node& node) {
    TPathCounts counts;
    TPathCounter(counts).Count(node, 0);
    return counts;
}

TStrings DuplicateLines(const pugi::xml_node& root, const std::string& host) {
    TStrings out;
    for (pugi::xml_node section = root.first_child(); section; section = section.next_sibling()) {
        if (section.type() != pugi::node_element) continue;
        const std::string name = section.name();
        std::set<std::string> ips;
        for (pugi::xml_node h : section.children("host")) {
            const std::string ip = Trim(h.child("ip").text().get());
            if (!host.empty() && ip != host) continue;
            if (!ips.insert(ip).second) out.push_back(name + ": 网关 " + ip + " 重复");
            std::set<std::string> ids;
            for (pugi::xml_node item = h.child("list").first_child(); item;
                 item = item.next_sibling()) {
                if (item.type() != pugi::node_element || !item.child("id")) continue;
                const std::string text = Trim(item.child("id").text().get());
                int32_t n = 0;
                const std::string id = ParseIdNumber(text, n) ? std::to_string(n) : text;
                if (!ids.insert(id).second)
                    out.push_back(name + ": 网关 " + ip + " 编号 " + id + " 重复");
            }
        }
    }
    return out;
}

TStrings DroppedLines(const TPathCounts& before, const TPathCounts& after) {
    auto count = [](const std::map<std::string, int>& m, const std::string& path) {
        const auto it = m.find(path);
        return it == m.end() ? 0 : it->second;
    };
    TStrings out;
    for (const auto& [path, n] : before) {
        const int kept = count(after, path);
        if (kept >= n) continue;
        const std::string parent = path.substr(0, path.find_last_of("/@"));
        // A kind of element never written back, under one that is: unknown. More of a
        // kind than written back, under a parent that lost nothing: the extra ones.
        const bool unknown = kept == 0 && (parent.empty() || count(after, parent) > 0);
        const bool extra = kept > 0 && count(after, parent) >= count(before, parent);
        if (unknown || extra || parent.empty())
            out.push_back("未知内容 " + path.substr(1) + " 将被丢弃");
    }
    return out;
}

} // namespace vesk
