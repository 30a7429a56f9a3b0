#pragma once
// Grid contents as CSV: one line per row ended by CR LF, cells separated by ",", a cell
// holding ",", a double quote or a line break written in double quotes with inner
// quotes doubled. Reading is lenient: any line end, ragged rows, stray quotes and an
// unterminated quoted cell (it runs to the end of the text) are taken as they come.
#include <string>
#include <vector>

namespace vesk {

using TCsvRow = std::vector<std::string>;
using TCsvTable = std::vector<TCsvRow>;

// UTF-8 text in, UTF-8 text out.
std::string WriteCsv(const TCsvTable& rows);
// Every parsed row has at least one cell; an empty text has no rows.
TCsvTable ReadCsv(const std::string& text);

// File bytes: GBK; UTF-8 with a BOM when GBK cannot hold some character or its bytes
// would read back as UTF-8.
std::string EncodeCsvFile(const TCsvTable& rows);
// UTF-8 (with or without BOM) is read as UTF-8, anything else as GBK.
TCsvTable DecodeCsvFile(const std::string& bytes);

} // namespace vesk
