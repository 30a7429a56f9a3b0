/*
 * Stores the header row apart from the data rows, so grid row r maps to rows_[r-1] and row 0 can
 * be read but never written. A cell edit notifies observers of that cell. Structural changes send
 * GridAboutToReset, change rows_, then send GridReset. Between BeginUpdate and EndUpdate these
 * calls are held back, and the outermost EndUpdate sends one GridReset.
 */
#include "common/grid_model.hpp"

#include "common/strings.hpp"

#include <algorithm>

namespace vesk {

TGridModel::TGridModel(std::vector<std::string> headers, std::vector<int> widths, int fixedCols)
    : headers_(std::move(headers)), widths_(std::move(widths)), fixedCols_(fixedCols) {
    // Missing widths default to 64 and extra ones are dropped.
    widths_.resize(headers_.size(), 64);
    // A new grid starts with one empty data row, RowCount 2.
    rows_.assign(1, std::vector<std::string>(headers_.size()));
}

std::string TGridModel::Cell(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
    if (row == 0) return headers_[static_cast<size_t>(col)];
    return rows_[static_cast<size_t>(row - 1)][static_cast<size_t>(col)];
}

void TGridModel::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || col >= ColCount() || row < 1 || row >= RowCount()) return;
    auto& cell = rows_[static_cast<size_t>(row - 1)][static_cast<size_t>(col)];
    // Writing the same text sends nothing.
    if (cell == text) return;
    cell = text;
    // While updating, the closing GridReset stands in for the cell notice.
    if (updating_) {
        pendingReset_ = true;
        return;
    }
    for (auto* o : observers_)
        o->GridCellChanged(col, row);
}

std::vector<std::string> TGridModel::RowCells(int row) const {
    if (row < 1 || row >= RowCount()) return std::vector<std::string>(headers_.size());
    return rows_[static_cast<size_t>(row - 1)];
}

void TGridModel::SetRowCells(int row, const std::vector<std::string>& cells) {
    // Goes through SetCell, so missing cells become empty, extra ones are ignored and only changed
    // cells notify.
    for (int c = 0; c < ColCount(); ++c)
        SetCell(c, row, c < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(c)] : "");
}

void TGridModel::Reset() {
    if (updating_) {
        pendingReset_ = true;
        return;
    }
    for (auto* o : observers_)
        o->GridReset();
}

void TGridModel::SetRowCount(int count) {
    // Counts below 2 are raised to 2, keeping one data row; the current row is then pulled inside
    // the new range.
    count = std::max(count, 2);
    if (count == RowCount()) return;
    if (!updating_)
        for (auto* o : observers_)
            o->GridAboutToReset();
    rows_.resize(static_cast<size_t>(count - 1), std::vector<std::string>(headers_.size()));
    if (row_ >= count) row_ = count - 1;
    Reset();
}

void TGridModel::Clear() {
    if (!updating_)
        for (auto* o : observers_)
            o->GridAboutToReset();
    rows_.assign(1, std::vector<std::string>(headers_.size()));
    if (row_ > 1) row_ = 1;
    Reset();
}

void TGridModel::RemoveRow(int row) {
    if (row < 1 || row >= RowCount()) return;
    if (!updating_)
        for (auto* o : observers_)
            o->GridAboutToReset();
    rows_.erase(rows_.begin() + (row - 1));
    // Removing the only data row leaves one empty row, so RowCount stays 2.
    if (rows_.empty()) rows_.assign(1, std::vector<std::string>(headers_.size()));
    if (row_ >= RowCount()) row_ = RowCount() - 1;
    Reset();
}

void TGridModel::InsertRow(int row) {
    if (row < 1) row = 1;
    // Clamped to 1..RowCount; a row of RowCount appends after the last data row.
    if (row > RowCount()) row = RowCount();
    if (!updating_)
        for (auto* o : observers_)
            o->GridAboutToReset();
    rows_.insert(rows_.begin() + (row - 1), std::vector<std::string>(headers_.size()));
    Reset();
}

void TGridModel::SortByColumn(int col) {
    if (col < 0 || col >= ColCount()) return;
    if (!updating_)
        for (auto* o : observers_)
            o->GridAboutToReset();
    auto key = [col](const std::vector<std::string>& r, long long& v) {
        std::string t = Trim(r[static_cast<size_t>(col)]);
        if (!IsDigits(t)) return false;
        v = DigitsValue(t);
        return true;
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) {
        long long va = 0, vb = 0;
        bool na = key(a, va), nb = key(b, vb);
        // Non-numeric rows compare equal to each other, so stable_sort keeps their order.
        if (na != nb) return na; // numbers before the rest
        return na && va < vb;
    });
    Reset();
}

void TGridModel::SetCurrent(int col, int row) {
    // Clamped into the grid; observers are told even when the position is unchanged.
    col_ = std::clamp(col, 0, ColCount() - 1);
    row_ = std::clamp(row, 0, RowCount() - 1);
    for (auto* o : observers_)
        o->GridCurrentChanged(col_, row_);
}

void TGridModel::AddObserver(IGridObserver* o) {
    observers_.push_back(o);
}

void TGridModel::RemoveObserver(IGridObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void TGridModel::BeginUpdate() {
    // Only the outermost BeginUpdate notifies; nested calls just count.
    if (updating_++ == 0) {
        pendingReset_ = false;
        for (auto* o : observers_)
            o->GridAboutToReset();
    }
}

void TGridModel::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (updating_ > 0 && --updating_ == 0) {
        pendingReset_ = false;
        for (auto* o : observers_)
            o->GridReset();
    }
}

} // namespace vesk
