#include "project/xml_text.hpp"

#include "common/gbk.hpp"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <pugixml.hpp>

namespace vesk {

namespace {

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

// Byte-order marks and the UTF-16/32 shapes of "<?" that pugixml detects itself.
bool UnicodeByShape(const std::string& b) {
    return StartsWith(b, "\xEF\xBB\xBF", 3) || StartsWith(b, "\xFF\xFE", 2) ||
           StartsWith(b, "\xFE\xFF", 2) || StartsWith(b, "\0\0\xFE\xFF", 4) ||
           StartsWith(b, "<\0?\0", 4) || StartsWith(b, "\0<\0?", 4) ||
           StartsWith(b, "\0\0\0<", 4) || StartsWith(b, "<\0\0\0", 4);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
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
            error = "编码错误 (" + from + "), offset " + std::to_string(in.size() - left);
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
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

bool ParseXmlBytes(const std::string& bytes, pugi::xml_document& doc, std::string& error) {
    // Whitespace-only text is layout between elements; kept where it is a whole value.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    pugi::xml_encoding encoding = pugi::encoding_auto;
    std::string converted;
    const std::string* input = &bytes;
    if (!UnicodeByShape(bytes)) {
        std::string declared = Lower(DeclaredEncoding(bytes));
        // Without a declaration the text should be UTF-8; bytes that are not are taken
        // as the local code page, as the system's other text files are.
        if (declared.empty() && !IsValidUtf8(bytes)) declared = "gbk";
        if (declared.empty() || declared == "utf-8" || declared == "utf8" ||
            declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0) {
            // An 8-bit file that declares UTF-16 was converted by some tool without
            // fixing its declaration; its bytes are UTF-8.
            encoding = pugi::encoding_utf8;
        } else if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1") {
            encoding = pugi::encoding_latin1;
        } else {
            // GB2312 files routinely hold GBK characters; GBK is its superset.
            std::string from = declared;
            if (declared == "gb2312" || declared == "gbk" || declared == "cp936" ||
                declared == "x-gbk" || declared == "windows-936")
                from = "GBK";
            if (!ToUtf8(bytes, from, converted, error)) return false;
            input = &converted;
            encoding = pugi::encoding_utf8;
        }
    }
    pugi::xml_parse_result r = doc.load_buffer(input->data(), input->size(), options, encoding);
    if (!r) {
        error = std::string(r.description()) + " (offset " + std::to_string(r.offset) + ")";
        return false;
    }
    return true;
}

} // namespace vesk
