#pragma once
// "导出" and "导入" of the file menu: the visible category's grid to and from a CSV
// file, then handed to the owning editor. The file dialogs and the import dialog are
// supplied by the GUI (or a test); the CLI calls ExportTo and ImportFrom directly.
#include "common/csv.hpp"
#include "common/dialog.hpp"
#include "editors/workspace.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

class TApplicationVesk;

// The import dialog "导入" of the scene category: "覆盖", "追加" or "取消".
class TfmLoad : public TDialog {
  public:
    static constexpr const char* kCaption = "导入";
    enum class TChoice { Overwrite, Append, Cancel };
    // Set by the button that closed the dialog.
    TChoice choice = TChoice::Cancel;
    // Shows the dialog; Cancel when nobody answers.
    TChoice Ask();
};

enum class TImportMode { Replace, Append };

class TGridCsv {
  public:
    TGridCsv(TWorkspace& ws, TApplicationVesk& project);

    TfmLoad loadForm;
    // The CSV save and open dialogs: the chosen file, or none for Cancel.
    std::function<std::optional<std::string>()> onExportPath;
    std::function<std::optional<std::string>()> onImportPath;

    // The menu commands on the grid of category.
    void Export(TCategory category);
    void Import(TCategory category);

    // What follows the file dialog. False when nothing was written or taken.
    bool ExportTo(TCategory category, const std::string& path);
    bool ImportFrom(TCategory category, const std::string& path, TImportMode mode);

    // Whether the category shows an item whose rows can be exported or replaced.
    bool HasItem(TCategory category) const;
    // The grid as exported: the column table's header row, then every data row.
    TCsvTable GridRows(TCategory category) const;
    // A file name without extension gets ".csv".
    static std::string WithCsvExtension(const std::string& path);

  private:
    // Logs "表格无数据" where the category reports a missing item.
    bool CheckItem(TCategory category) const;
    void Take(TCategory category, const TCsvTable& file, TImportMode mode);

    TWorkspace& ws_;
    TApplicationVesk& project_;
};

} // namespace vesk
