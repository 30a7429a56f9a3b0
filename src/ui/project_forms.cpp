/*
 * Gives the core's project and device-name forms their Qt dialogs by setting their onShowModal
 * callbacks and the actions' onSaveAsPath. Each dialog is filled from the form's fields, run
 * modally, and its values are copied back into the form object whether it was accepted or not.
 * Where the form can refuse, "确定" or "确认" keeps the dialog open with the reason shown and focus
 * returned to the field.
 */
#include "ui/project_forms.hpp"
#include "ui/form_util.hpp"
#include "ui/user_settings.hpp"

#include "common/log.hpp"
#include "editors/dev_name_dialog.hpp"
#include "project/project_commands.hpp"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk::ui {

namespace {

// A text field with a "..." button that fills it from a file or folder browser.
QWidget* BrowseRow(QWidget* parent, QLineEdit* edit, std::function<QString()> browse) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit, 1);
    auto* b = new QToolButton(row);
    b->setText("...");
    // An empty result (browser cancelled) leaves the field alone; a chosen path is also remembered
    // via RememberFolder.
    QObject::connect(b, &QToolButton::clicked, row, [edit, browse] {
        QString chosen = browse();
        if (chosen.isEmpty()) return;
        edit->setText(chosen);
        RememberFolder(chosen);
    });
    l->addWidget(b);
    return row;
}

} // namespace

void BindProjectForms(QWidget* owner, TProjectActions& actions) {
    TfmNewProject& np = actions.newProject;
    // The callbacks hold references to members of actions, so actions must outlive every call of
    // them.
    np.onShowModal = [owner, &np] {
        QDialog d(owner);
        d.setObjectName("TfmNewProject");
        d.setWindowTitle(Q(TfmNewProject::kCaption));
        auto* form = new QFormLayout(&d);
        auto* dir = new QLineEdit(Q(np.directory), &d);
        dir->setObjectName("etDir");
        auto* name = new QLineEdit(Q(np.name), &d);
        name->setObjectName("etName");
        form->addRow(QStringLiteral("路径： "), BrowseRow(&d, dir, [&d, dir] {
                         return QFileDialog::getExistingDirectory(&d, QString(),
                                                                  StartPath(dir->text()));
                     }));
        form->addRow(QStringLiteral(" 名称 ："), name);
        auto* box = OkCancel(&d, QStringLiteral("确定"), QStringLiteral("取消"));
        QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        form->addRow(box);
        d.resize(460, d.sizeHint().height());
        // The directory and name are written back even after a cancel.
        bool ok = d.exec() == QDialog::Accepted;
        np.directory = S(dir->text());
        np.name = S(name->text());
        return ok;
    };

    TfmOpenFile& of = actions.openFile;
    of.onShowModal = [owner, &of] {
        QDialog d(owner);
        d.setObjectName("TfmOpenFile");
        d.setWindowTitle(Q(TfmOpenFile::kCaption));
        auto* form = new QFormLayout(&d);
        auto* file = new QLineEdit(Q(of.fileName), &d);
        file->setObjectName("etFile");
        // Limits typing to TfmOpenFile::kMaxLength characters.
        file->setMaxLength(static_cast<int>(TfmOpenFile::kMaxLength));
        form->addRow(QStringLiteral("路径： "), BrowseRow(&d, file, [&d, file] {
                         return QFileDialog::getOpenFileName(&d, QString(), StartPath(file->text()),
                                                             QStringLiteral("All files (*.xml)"));
                     }));
        auto* error = ErrorLabel(&d);
        form->addRow(error);
        auto* box = OkCancel(&d, QStringLiteral("确定"), QStringLiteral("取消"));
        // "确定" closes only when the named file exists; otherwise it says why.
        QObject::connect(box, &QDialogButtonBox::accepted, &d, [&d, &of, file, error] {
            // fileName is stored before the check because CanAccept and Problem read it. A refusal
            // is also logged.
            of.fileName = S(file->text());
            if (CheckShowing(error, [&of] {
                    if (of.CanAccept()) return true;
                    LogLine(of.Problem());
                    return false;
                })) {
                d.accept();
                return;
            }
            file->setFocus();
        });
        form->addRow(box);
        d.resize(460, d.sizeHint().height());
        bool ok = d.exec() == QDialog::Accepted;
        // Written again after exec, so a cancel still leaves the typed path in the form.
        of.fileName = S(file->text());
        return ok;
    };

    actions.onSaveAsPath = [owner]() -> std::optional<std::string> {
        QFileDialog d(owner);
        d.setObjectName("SaveDialog1");
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix("xml");
        d.setNameFilter("*.xml");
        d.setDirectory(LastFolder());
        // Returns nullopt on cancel or when no file is selected. The default suffix adds ".xml" to
        // a name typed without one.
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        RememberFolder(d.selectedFiles().first());
        return S(d.selectedFiles().first());
    };
}

// The gateway address edit and the device ID combo share one row; the form's visibility flags
// decide which of them shows.
void BindDevNameForm(QWidget* owner, TfmDevName& m) {
    m.onShowModal = [owner, &m] {
        QDialog d(owner);
        d.setObjectName("TfmDevName");
        d.setWindowTitle(Q(TfmDevName::kCaption));
        auto* v = new QVBoxLayout(&d);
        auto* label4 = new QLabel(Q(m.label4), &d);
        label4->setObjectName("Label4");
        label4->setVisible(m.label4Visible);
        v->addWidget(label4);
        auto* form = new QFormLayout();
        auto* label1 = new QLabel(Q(m.label1), &d);
        label1->setObjectName("Label1");
        auto* flat = new QLineEdit(Q(m.gatewayAddress), &d);
        flat->setObjectName("FlatEdit1");
        flat->setVisible(m.gatewayAddressVisible);
        auto* id = new QComboBox(&d);
        id->setObjectName("cbDevID");
        for (const auto& item : TfmDevName::DevIdItems())
            id->addItem(Q(item));
        id->setCurrentIndex(m.cbDevIdIndex);
        id->setVisible(m.cbDevIdVisible);
        auto* idOrIp = new QWidget(&d);
        auto* h = new QHBoxLayout(idOrIp);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(flat);
        h->addWidget(id);
        form->addRow(label1, idOrIp);
        auto* model = new QComboBox(&d);
        model->setObjectName("etDispSerial");
        for (const auto& item : m.etDispSerialItems)
            model->addItem(Q(item));
        model->setCurrentIndex(m.etDispSerialIndex);
        model->setEnabled(m.etDispSerialEnabled);
        form->addRow(QStringLiteral("型号  "), model);
        auto* memo = new QPlainTextEdit(Q(m.mMemo), &d);
        memo->setObjectName("mMemo");
        // Tab moves on to the next control; a tab character would end up in the file.
        memo->setTabChangesFocus(true);
        memo->setMaximumHeight(90);
        form->addRow(QStringLiteral("备注  "), memo);
        v->addLayout(form);
        // Why "确认" was refused, beside the fields (the log has it too).
        auto* error = ErrorLabel(&d);
        v->addWidget(error);
        auto* box = OkCancel(&d, QStringLiteral("确认"), QStringLiteral("返回"));
        // Copies four fields back into m. It runs before validation on "确认", and after exec on a
        // cancel, so m holds the dialog's values either way.
        auto take = [&] {
            m.gatewayAddress = S(flat->text());
            m.cbDevIdIndex = id->currentIndex();
            m.etDispSerialIndex = model->currentIndex();
            m.mMemo = S(memo->toPlainText());
        };
        QObject::connect(box, &QDialogButtonBox::accepted, &d, [&] {
            take();
            if (CheckShowing(error, [&m] { return m.Validate(); })) {
                d.accept();
                return;
            }
            // After a refusal, the address field shows gatewayAddress as m holds it after
            // Validate. Focus goes to the ID combo in device mode, otherwise to the address field.
            flat->setText(Q(m.gatewayAddress));
            (m.DeviceMode() ? static_cast<QWidget*>(id) : flat)->setFocus();
        });
        v->addWidget(box);
        d.resize(380, d.sizeHint().height());
        bool ok = d.exec() == QDialog::Accepted;
        if (!ok) take();
        return ok;
    };
}

} // namespace vesk::ui
