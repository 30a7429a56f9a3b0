/*
 * Connects the upload model to a Qt dialog. One face object under the main window owns the model
 * and is reused by every UploadCommand, so firmware, application and file uploads share it. A
 * command asks the model to open an upload of its kind. The model shows the dialog through
 * onShowModal, whose answer is always false here. The dialog copies host and file into the model
 * before each start and after closing, and start and cancel go to the model. Progress callbacks
 * are bound to the window's gauge.
 */
#include "editors/app_device_name.hpp"
#include "shell/vesk_app.hpp"
#include "tools/upload.hpp"
#include "ui/compile_form.hpp"
#include "ui/form_util.hpp"
#include "ui/tool_forms.hpp"
#include "ui/tool_runner.hpp"
#include "ui/transfer_form.hpp"
#include "ui/user_settings.hpp"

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
        // app is captured by reference and must outlive the face.
        model_.listHosts = [&app](TStrings& list) { app.devices.ListHosts(list); };
        BindGauge(win, model_.transfer.onProgress, model_.transfer.onGauge);
        // The model decides when to show the dialog and gets Show's result back.
        model_.onShowModal = [this] { return Show(); };
    }

    TfmUpload& Model() { return model_; }

  private:
    bool Show() {
        QDialog d(&win_);
        d.setObjectName("TfmUpload");
        d.setWindowTitle(Q(model_.caption));
        auto* form = new QFormLayout(&d);
        auto* hosts = NewHostBox(&d, "ComboBox1", 240);
        ShowHosts(hosts, model_);
        form->addRow(Q(TfmUpload::kHostLabel), hosts);
        const TPathRow path =
            AddPathRow(d, form, TfmUpload::kFileLabel, model_.fileName, "sFilenameEdit1");
        QLineEdit* file = path.edit;
        auto* error = ErrorLabel(&d);
        form->addRow(error);
        TTransferButtons buttons(d, form, TfmUpload::kUploadCaption, TfmUpload::kBackCaption);

        auto take = [this, hosts, file] {
            model_.hostAddress = S(hosts->currentText());
            model_.fileName = S(file->text());
        };
        // An empty choice leaves the path unchanged; a chosen file also records its folder for the
        // next browse.
        QObject::connect(path.browse, &QToolButton::clicked, &d, [&d, file] {
            const QString chosen =
                QFileDialog::getOpenFileName(&d, QString(), StartPath(file->text()));
            if (chosen.isEmpty()) return;
            file->setText(chosen);
            RememberFolder(chosen);
        });
        QObject::connect(buttons.start, &QPushButton::clicked, &d, [&, take] {
            take();
            TToolJob job;
            // An empty job still goes through Run: RunTool then finishes at once and "取消" is
            // switched off again.
            CheckShowing(error, [&] { return static_cast<bool>(job = model_.UploadClick()); });
            buttons.Run(win_, std::move(job), buttons.start);
        });
        // Asks the model to abandon the running transfer.
        QObject::connect(buttons.cancel, &QPushButton::clicked, &d, [this] { model_.Cancel(); });
        d.exec();
        // Keeps the last host and path in the model for the next opening.
        take();
        return false;
    }

    TfmMain& win_;
    TfmUpload model_;
};

// Returns the window's existing face if there is one, so repeated commands share one model.
TUploadFace& Face(TfmMain& win, TVeskApp& app) {
    if (auto* f = dynamic_cast<TUploadFace*>(win.findChild<QObject*>("formUpload"))) return *f;
    return *new TUploadFace(win, app);
}

} // namespace

std::function<void()> UploadCommand(TfmMain& win, TVeskApp& app, int kind) {
    TUploadFace& face = Face(win, app);
    // Captures the face by reference, which stays valid because the window owns the face.
    return [&face, kind] { face.Model().OpenUpload(kind); };
}

TfmUpload* UploadModel(TfmMain& win) {
    // Null until an UploadCommand has made the face.
    auto* face = dynamic_cast<TUploadFace*>(win.findChild<QObject*>("formUpload"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
