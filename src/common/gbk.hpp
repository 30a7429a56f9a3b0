#pragma once
// GBK is spoken at the edges (definition files, CSV, name.cvs, wire texts); inside the
// program every text is UTF-8.
#include <string>

namespace vesk {

// Characters GBK cannot hold become "?".
std::string Utf8ToGbk(const std::string& utf8);
// Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(const std::string& gbk);
// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsValidUtf8(const std::string& bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string RepairUtf8(const std::string& bytes);
// Text fit to keep: ill-formed UTF-8 and control characters other than tab and line
// break become U+FFFD, so nothing invisible is stored and nothing is silently cut;
// CR LF and a lone CR become LF.
std::string VisibleText(const std::string& text);
// True when VisibleText would return the text unchanged.
bool IsVisibleText(const std::string& text);
// Definition and CSV files: valid UTF-8 (or a UTF-8 BOM) is UTF-8, anything else is GBK.
std::string DecodeLocalText(const std::string& bytes);

} // namespace vesk
