#pragma once
// The string grid an editor drives: a fixed header row, optionally a fixed first
// column, cells as text addressed (column, row) with row 0 the header.
#include <string>
#include <vector>

namespace vesk {

class IGridObserver {
  public:
    virtual ~IGridObserver() = default;
    virtual void GridAboutToReset() = 0;
    virtual void GridReset() = 0; // row count, headers or many cells changed
    virtual void GridCellChanged(int col, int row) = 0;
    virtual void GridCurrentChanged(int col, int row) = 0;
};

class TGridModel {
  public:
    TGridModel(std::vector<std::string> headers, std::vector<int> widths, int fixedCols);

    int ColCount() const { return static_cast<int>(headers_.size()); }
    int RowCount() const { return static_cast<int>(rows_.size()) + 1; }
    int FixedCols() const { return fixedCols_; }
    const std::vector<std::string>& Headers() const { return headers_; }
    int ColWidth(int col) const { return widths_.at(static_cast<size_t>(col)); }

    // Row 0 is the header; out-of-range cells read as empty and ignore writes.
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    // The whole data row (row >= 1).
    std::vector<std::string> RowCells(int row) const;
    void SetRowCells(int row, const std::vector<std::string>& cells);

    // At least 2 (header and one data row); new rows are empty.
    void SetRowCount(int count);
    // Empties every data cell and keeps one empty data row.
    void Clear();
    void RemoveRow(int row);
    void InsertRow(int row);
    // Sorts the data rows by the numeric value of one column, stably; empty or
    // non-numeric cells go last.
    void SortByColumn(int col);

    int Col() const { return col_; }
    int Row() const { return row_; }
    void SetCurrent(int col, int row);

    // The grid's one-bit mark: changed by in-place editing, not yet committed.
    bool Modified() const { return modified_; }
    void SetModified(bool m) { modified_ = m; }

    void AddObserver(IGridObserver* o);
    void RemoveObserver(IGridObserver* o);

    // Many changes with one reset notification at the end.
    void BeginUpdate();
    void EndUpdate();

  private:
    void Reset();

    std::vector<std::string> headers_;
    std::vector<int> widths_;
    int fixedCols_;
    std::vector<std::vector<std::string>> rows_;
    int col_ = 0, row_ = 0;
    bool modified_ = false;
    int updating_ = 0;
    bool pendingReset_ = false;
    std::vector<IGridObserver*> observers_;
};

} // namespace vesk
