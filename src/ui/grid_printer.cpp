/*
 * Lays out and paints a grid of text rows onto paged devices: a printer, the print preview, or a
 * PDF file. LayoutGrid measures every cell in the print font to get column widths and row heights.
 * It then picks one scale that fits the grid to the page width and splits the data rows into
 * pages, repeating the header row on each page. RenderGrid draws each page from that layout and
 * adds a date and page-number footer at full size. The three window commands and the standalone
 * PDF writer all go through RenderGrid.
 */
#include "ui/grid_printer.hpp"
#include "ui/user_settings.hpp"

#include "common/log.hpp"
#include "common/prompt.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace vesk::ui {

namespace {

// A cell on paper: its lines, bounded so a huge cell cannot stall the layout.
constexpr int kMaxLines = 20;
constexpr int kMaxLineChars = 200;

QStringList CellLines(const std::string& text) {
    // The byte cap bounds the text conversion and the split below before the line and length
    // limits apply.
    QString t = QString::fromStdString(text.size() > 64 * 1024 ? text.substr(0, 64 * 1024) : text);
    t.remove(QLatin1Char('\r'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (lines.size() > kMaxLines) {
        lines = lines.mid(0, kMaxLines);
        // A cell of 25 lines shows 20, the 20th ending in an ellipsis.
        lines.back() += QStringLiteral("…");
    }
    for (QString& l : lines)
        if (l.size() > kMaxLineChars) l = l.left(kMaxLineChars) + QStringLiteral("…");
    return lines;
}

struct TMetrics {
    double padX, padY, line;
};

TMetrics MetricsOf(const QFontMetricsF& fm) {
    // Padding follows the font: horizontal padding is 0.8 of the average character width and
    // vertical padding is 0.3 of the line height.
    return {fm.averageCharWidth() * 0.8, fm.height() * 0.3, fm.lineSpacing()};
}

} // namespace

double TPrintLayout::GridWidth() const {
    double w = 0;
    for (double c : colWidths)
        w += c;
    return w;
}

QFont PrintFont() {
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback"),
                   QStringLiteral("sans-serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(8);
    return f;
}

TPrintLayout LayoutGrid(const TPrintRows& rows, const QFont& font, QPaintDevice* device,
                        const QRectF& page) {
    TPrintLayout l;
    QFontMetricsF fm(font, device);
    TMetrics m = MetricsOf(fm);
    size_t cols = 0;
    for (const auto& r : rows)
        cols = std::max(cols, r.size());
    // Every column starts at one line height plus padding, so a column that is empty or missing
    // from short rows still has a visible width.
    l.colWidths.assign(cols, fm.height() + 2 * m.padX);
    for (const auto& r : rows) {
        int lines = 1;
        for (size_t c = 0; c < r.size(); ++c) {
            QStringList cell = CellLines(r[c]);
            lines = std::max(lines, static_cast<int>(cell.size()));
            for (const QString& s : cell)
                l.colWidths[c] = std::max(l.colWidths[c], fm.horizontalAdvance(s) + 2 * m.padX);
        }
        // A row is as tall as its cell with the most lines: for 3 lines, a line spacing of 12 and
        // a vertical padding of 3, it is 3*12+2*3 = 42.
        l.rowHeights.push_back(lines * m.line + 2 * m.padY);
    }
    // With no rows at all, one empty row stands in as the header, so rowHeights[0] is valid for
    // paging.
    if (l.rowHeights.empty()) l.rowHeights.push_back(m.line + 2 * m.padY);
    double width = l.GridWidth();
    // Only a wider grid is shrunk: a width of 2000 on a page 1000 wide gives scale 0.5.
    if (width > page.width() && width > 0) l.scale = page.width() / width;
    l.footerHeight = m.line * 2;

    // Each page: the header row, then as many rows as fit, at least one.
    const double room = (page.height() - l.footerHeight) / l.scale;
    const int last = static_cast<int>(l.rowHeights.size()) - 1;
    // Paging starts at row 1, because row 0 is the header repeated on every page.
    int r = 1;
    do {
        int first = r;
        double used = l.rowHeights[0];
        // The r == first test puts at least one row on every page, even one taller than the room.
        // With a header of 10, rows of 10 and a room of 35, the first page holds rows 1 and 2
        // (10+10+10 = 30, and adding a row makes 40).
        while (r <= last && (r == first || used + l.rowHeights[static_cast<size_t>(r)] <= room))
            used += l.rowHeights[static_cast<size_t>(r++)];
        // With only a header row (or none), this gives the single page (1, 0): the header and the
        // footer, with no data rows.
        l.pages.emplace_back(first, r - 1);
    } while (r <= last);
    return l;
}

bool RenderGrid(QPagedPaintDevice* device, const TPrintRows& rows, int fixedCols,
                const QDate& date) {
    QPainter p;
    if (!p.begin(device)) return false;
    const QFont font = PrintFont();
    p.setFont(font);
    const QRectF page(QPointF(0, 0),
                      device->pageLayout().paintRectPixels(device->logicalDpiX()).size());
    TPrintLayout l = LayoutGrid(rows, font, device, page);
    QFontMetricsF fm(font, device);
    const double padX = MetricsOf(fm).padX;
    QPen pen(Qt::black);
    // The line width grows with the resolution: 2 px at 600 DPI, and never below 1 px.
    pen.setWidthF(std::max(1.0, device->logicalDpiX() / 300.0));
    const int pageCount = static_cast<int>(l.pages.size());
    const QString day = date.toString(QStringLiteral("dd/MM/yyyy"));

    auto drawRow = [&](int row, double y) {
        double x = 0;
        const double h = l.rowHeights[static_cast<size_t>(row)];
        for (size_t c = 0; c < l.colWidths.size(); ++c) {
            QRectF cell(x, y, l.colWidths[c], h);
            // The header row and the fixed columns are shaded.
            bool fixed = row == 0 || static_cast<int>(c) < fixedCols;
            p.fillRect(cell, fixed ? QColor(0xE8, 0xE8, 0xE8) : QColor(Qt::white));
            p.setPen(pen);
            p.drawRect(cell);
            const auto& cells = rows[static_cast<size_t>(row)];
            // Rows shorter than the widest row still get empty boxes for their missing columns.
            if (c < cells.size())
                p.drawText(cell.adjusted(padX, 0, -padX, 0), Qt::AlignCenter,
                           CellLines(cells[c]).join(QLatin1Char('\n')));
            x += l.colWidths[c];
        }
        return y + h;
    };

    for (int n = 0; n < pageCount; ++n) {
        // A new page is started only between pages; if it fails, painting stops with false.
        if (n > 0 && !device->newPage()) return false;
        p.save();
        // The scale applies to the grid only. It is undone by restore before the footer is drawn,
        // so the footer keeps device units.
        p.scale(l.scale, l.scale);
        double y = 0;
        if (!rows.empty()) y = drawRow(0, y);
        for (int r = l.pages[static_cast<size_t>(n)].first;
             r <= l.pages[static_cast<size_t>(n)].second && r < static_cast<int>(rows.size()); ++r)
            y = drawRow(r, y);
        p.restore();
        QRectF footer(0, page.height() - l.footerHeight, page.width(), l.footerHeight);
        p.setPen(Qt::black);
        p.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, day);
        p.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("%1/%2").arg(n + 1).arg(pageCount));
    }
    // end() tells whether painting finished properly on the device.
    return p.end();
}

bool PrintRowsToPdf(const TPrintRows& rows, int fixedCols, const std::string& path,
                    std::string& error) {
    // The CLI has no application object; fonts need one.
    std::unique_ptr<QGuiApplication> own;
    // An application object is created only when none exists; a desktop run uses its own.
    if (!QCoreApplication::instance()) {
        // The command line wants the error text alone, not Qt's notes on its setup.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        });
        // Static because the application object keeps using argc and argv for its whole life; the
        // offscreen platform needs no display.
        static int argc = 3;
        static char arg0[] = "vesk", arg1[] = "-platform", arg2[] = "offscreen";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        own = std::make_unique<QGuiApplication>(argc, argv);
    }
    QFile file(QString::fromStdString(path));
    // An existing file is truncated, so a shorter PDF leaves no old bytes behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file.errorString().toStdString();
        return false;
    }
    QPdfWriter pdf(&file);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    // 600 DPI, so the cell line width works out to 2 px.
    pdf.setResolution(600);
    pdf.setTitle(QStringLiteral("Vesk"));
    if (!RenderGrid(&pdf, rows, fixedCols, QDate::currentDate())) {
        error = file.errorString().toStdString();
        return false;
    }
    // Closing flushes buffered data, and a write error shows up in error() only after this.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

void PrintWithDialog(QWidget* owner, const TPrintRows& rows, int fixedCols) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName("PrintDialog1");
    if (dialog.exec() != QDialog::Accepted) return;
    if (!RenderGrid(&printer, rows, fixedCols, QDate::currentDate()))
        Prompt().Message("打印失败", "错误");
}

void PrintPreview(QWidget* owner, const TPrintRows& rows, int fixedCols) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, owner);
    dialog.setObjectName("PrintPreviewDialog1");
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&rows, fixedCols](QPrinter* pr) {
                         RenderGrid(pr, rows, fixedCols, QDate::currentDate());
                     });
    dialog.exec();
}

void PrintToPdfFile(QWidget* owner, const TPrintRows& rows, int fixedCols) {
    QFileDialog d(owner);
    d.setObjectName("PdfDialog1");
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix("pdf");
    d.setNameFilter("*.pdf");
    d.setDirectory(LastFolder());
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    // The folder is remembered even if writing the PDF then fails.
    RememberFolder(d.selectedFiles().first());
    std::string error, path = d.selectedFiles().first().toStdString();
    // The message starts with the path, so the user sees which file failed.
    if (!PrintRowsToPdf(rows, fixedCols, path, error))
        Prompt().Message(path + ": " + error, "错误");
}

} // namespace vesk::ui
