#include "editors/app_device_name.hpp"
#include "shell/vesk_app.hpp"
#include "tools/upload.hpp"
#include "ui/compile_form.hpp"
#include "ui/form_util.hpp"
#include "ui/tool_forms.hpp"
#include "ui/tool_runner.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace vesk::ui {

namespace {

class TUploadFace : public QObject {
  public:
    TUploadFace(TfmMain& win, TVeskApp& app) : QObject(&win), win_(win) {
        setObjectName("formUpload");
        model_.listHosts = [&app](TStrings& list) { app.devices.ListHosts(list); };
        BindGauge(win, model_.transfer.onProgress, model_.transfer.onGauge);
        model_.onShowModal = [this] { return Show(); };
    }

    TfmUpload& Model() { return model_; }

  private:
    bool Show() {
        QDialog d(&win_);
        d.setObjectName("TfmUpload");
        d.setWindowTitle(Q(model_.caption));
        auto* form = new QFormLayout(&d);
        auto* hosts = new QComboBox(&d);
        hosts->setObjectName("ComboBox1");
        hosts->setEditable(true);
        hosts->setMinimumWidth(240);
        for (const auto& h : model_.hostItems)
            hosts->addItem(Q(h));
        hosts->setEditText(Q(model_.hostAddress));
        form->addRow(Q(TfmUpload::kHostLabel), hosts);
        auto* file = new QLineEdit(Q(model_.fileName), &d);
        file->setObjectName("sFilenameEdit1");
        auto* browse = new QToolButton(&d);
        browse->setObjectName("sFilenameEdit1Button");
        browse->setText(QStringLiteral("…"));
        auto* fileRow = new QHBoxLayout();
        fileRow->addWidget(file, 1);
        fileRow->addWidget(browse);
        form->addRow(Q(TfmUpload::kFileLabel), fileRow);
        auto* row = new QHBoxLayout();
        auto* upload = new QPushButton(Q(TfmUpload::kUploadCaption), &d);
        upload->setObjectName("Button1");
        auto* cancel = new QPushButton(QStringLiteral("取消"), &d);
        cancel->setObjectName("btnCancel");
        cancel->setEnabled(false);
        auto* back = new QPushButton(Q(TfmUpload::kBackCaption), &d);
        back->setObjectName("Button2");
        row->addWidget(upload);
        row->addWidget(cancel);
        row->addWidget(back);
        form->addRow(row);

        auto take = [this, hosts, file] {
            model_.hostAddress = S(hosts->currentText());
            model_.fileName = S(file->text());
        };
        QObject::connect(browse, &QToolButton::clicked, &d, [&d, file] {
            const QString chosen = QFileDialog::getOpenFileName(&d, QString(), file->text());
            if (!chosen.isEmpty()) file->setText(chosen);
        });
        QPointer<QPushButton> cancelGuard = cancel;
        QObject::connect(upload, &QPushButton::clicked, &d, [=, this] {
            take();
            cancel->setEnabled(true);
            if (!RunTool(win_, model_.UploadClick(), upload, [cancelGuard] {
                    if (cancelGuard) cancelGuard->setEnabled(false);
                }))
                cancel->setEnabled(false);
        });
        QObject::connect(cancel, &QPushButton::clicked, &d, [this] { model_.Cancel(); });
        QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);
        d.exec();
        take();
        return false;
    }

    TfmMain& win_;
    TfmUpload model_;
};

TUploadFace& Face(TfmMain& win, TVeskApp& app) {
    if (auto* f = dynamic_cast<TUploadFace*>(win.findChild<QObject*>("formUpload"))) return *f;
    return *new TUploadFace(win, app);
}

} // namespace

std::function<void()> UploadCommand(TfmMain& win, TVeskApp& app, int kind) {
    TUploadFace& face = Face(win, app);
    return [&face, kind] { face.Model().OpenUpload(kind); };
}

TfmUpload* UploadModel(TfmMain& win) {
    auto* face = dynamic_cast<TUploadFace*>(win.findChild<QObject*>("formUpload"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
