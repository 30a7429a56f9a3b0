#pragma once
// The page layout and painting behind printing, preview and PDF.
#include "ui/grid_print.hpp"

#include <QDate>
#include <QFont>
#include <QRectF>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QWidget;

namespace vesk::ui {

struct TPrintLayout {
    double scale = 1;               // grid units to device units, at most 1
    std::vector<double> colWidths;  // grid units
    std::vector<double> rowHeights; // grid units; [0] is the header row
    double footerHeight = 0;        // device units, not scaled
    // Data rows (first, last) of each page; the header row heads every page.
    std::vector<std::pair<int, int>> pages;
    double GridWidth() const;
};

// 8 pt, a sans family that holds Chinese.
QFont PrintFont();
TPrintLayout LayoutGrid(const TPrintRows& rows, const QFont& font, QPaintDevice* device,
                        const QRectF& page);
// Paints every page; false when the device could not be painted on.
bool RenderGrid(QPagedPaintDevice* device, const TPrintRows& rows, int fixedCols,
                const QDate& date);

// The window's three ways: the print dialog, a preview, a PDF file chosen in a dialog.
void PrintWithDialog(QWidget* owner, const TPrintRows& rows, int fixedCols);
void PrintPreview(QWidget* owner, const TPrintRows& rows, int fixedCols);
void PrintToPdfFile(QWidget* owner, const TPrintRows& rows, int fixedCols);

} // namespace vesk::ui
