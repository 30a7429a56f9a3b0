/*
 * Connects the core CSV export and import object to Qt. Its path callbacks open a save or an open
 * dialog for a .csv file and return the chosen path. The load form's modal callback shows a row of
 * three buttons, each of which stores its choice in the form and accepts the dialog. The folder
 * last chosen is kept in the user settings and used as the next dialog's start folder.
 */
#include "ui/grid_csv_forms.hpp"
#include "ui/user_settings.hpp"

#include "project/grid_csv.hpp"
#include "ui/form_util.hpp"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace vesk::ui {

namespace {

// Gives nullopt when the dialog is cancelled or nothing was chosen; otherwise the chosen file's
// folder is remembered before its path is returned.
std::optional<std::string> AskCsvFile(QWidget* owner, const char* name, bool save) {
    QFileDialog d(owner);
    d.setObjectName(name);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name without extension is completed to ".csv" afterwards.
    d.setFileMode(QFileDialog::AnyFile);
    // The suffix is added only when saving; an opened file is taken exactly as chosen.
    if (save) d.setDefaultSuffix("csv");
    d.setNameFilter("*.csv");
    d.setDirectory(LastFolder());
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    RememberFolder(d.selectedFiles().first());
    return S(d.selectedFiles().first());
}

} // namespace

void BindGridCsvForms(QWidget* owner, TGridCsv& csv) {
    csv.onExportPath = [owner] { return AskCsvFile(owner, "SaveDialog2", true); };
    csv.onImportPath = [owner] { return AskCsvFile(owner, "OpenDialog2", false); };

    TfmLoad& load = csv.loadForm;
    // Every button, cancel included, accepts the dialog, so true only means a button was clicked
    // and load.choice tells which. Escape or the close button give false and leave load.choice as
    // it was.
    load.onShowModal = [owner, &load] {
        QDialog d(owner);
        d.setObjectName("TfmLoad");
        d.setWindowTitle(Q(TfmLoad::kCaption));
        auto* row = new QHBoxLayout(&d);
        struct TButton {
            const char* name;
            const char* caption;
            TfmLoad::TChoice choice;
        };
        const TButton buttons[] = {{"Button1", "覆盖", TfmLoad::TChoice::Overwrite},
                                   {"Button2", "追加", TfmLoad::TChoice::Append},
                                   {"Button3", "取消", TfmLoad::TChoice::Cancel}};
        for (const TButton& b : buttons) {
            auto* button = new QPushButton(QString::fromUtf8(b.caption), &d);
            button->setObjectName(b.name);
            TfmLoad::TChoice choice = b.choice;
            QObject::connect(button, &QPushButton::clicked, &d, [&d, &load, choice] {
                load.choice = choice;
                d.accept();
            });
            row->addWidget(button);
        }
        // Fixed at its natural size, so the button row cannot be stretched.
        d.setFixedSize(d.sizeHint());
        return d.exec() == QDialog::Accepted;
    };
}

} // namespace vesk::ui
