#pragma once
// Qt faces of grid export and import: the CSV save and open dialogs and TfmLoad.
class QWidget;

namespace vesk {
class TGridCsv;
}

namespace vesk::ui {

void BindGridCsvForms(QWidget* owner, TGridCsv& csv);

} // namespace vesk::ui
