#include "common/csv.hpp"

#include "common/gbk.hpp"

namespace vesk {

namespace {
bool NeedsQuotes(const std::string& cell) {
    return cell.find_first_of(",\"\r\n") != std::string::npos;
}
} // namespace

std::string WriteCsv(const TCsvTable& rows) {
    std::string out;
    for (const TCsvRow& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c) out += ',';
            const std::string& cell = row[c];
            if (!NeedsQuotes(cell)) {
                out += cell;
                continue;
            }
            out += '"';
            for (char ch : cell) {
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

TCsvTable ReadCsv(const std::string& text) {
    TCsvTable rows;
    const size_t n = text.size();
    size_t i = 0;
    TCsvRow row;
    std::string cell;
    while (i < n) {
        // One cell starts at i.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                size_t q = text.find('"', i);
                if (q == std::string::npos) { // unterminated: the rest is the cell
                    cell.append(text, i, n - i);
                    i = n;
                    break;
                }
                cell.append(text, i, q - i);
                i = q + 1;
                if (i < n && text[i] == '"') {
                    cell += '"';
                    ++i;
                    continue;
                }
                break;
            }
        }
        // Unquoted text, or what stands after a closing quote, up to the separator.
        size_t stop = text.find_first_of(",\r\n", i);
        if (stop == std::string::npos) stop = n;
        cell.append(text, i, stop - i);
        i = stop;
        row.push_back(std::move(cell));
        cell.clear();
        if (i < n && text[i] == ',') {
            ++i;
            if (i == n) row.emplace_back(); // a trailing "," still opens a cell
            continue;
        }
        // Line end (CR LF, LF or a lone CR) or end of text.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        rows.push_back(std::move(row));
        row.clear();
    }
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

std::string EncodeCsvFile(const TCsvTable& rows) {
    std::string text = WriteCsv(rows);
    std::string gbk = Utf8ToGbk(text);
    if (gbk == text) return text; // plain ASCII
    // GBK bytes that happen to be valid UTF-8 would be read back as UTF-8.
    if (GbkToUtf8(gbk) == text && !IsValidUtf8(gbk)) return gbk;
    return "\xEF\xBB\xBF" + text;
}

TCsvTable DecodeCsvFile(const std::string& bytes) {
    return ReadCsv(DecodeLocalText(bytes));
}

} // namespace vesk
