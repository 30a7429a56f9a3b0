#pragma once
// Printing a grid: the header row and every data row, shrunk to the page width when
// wider (never enlarged), continued on further pages, 8 pt CJK-capable sans font, the
// date (dd/mm/yyyy) and "n/m" in the footer. This header stays free of Qt so the CLI
// can print to PDF too.
#include <string>
#include <vector>

namespace vesk::ui {

using TPrintRows = std::vector<std::vector<std::string>>;

// Writes the grid as a PDF file (A4). False with the system's reason in error.
bool PrintRowsToPdf(const TPrintRows& rows, int fixedCols, const std::string& path,
                    std::string& error);

} // namespace vesk::ui
