/*
 * Builds the Qt dialog for the read-file tool and feeds it from a TfmReadFile model. A QObject
 * child of the main window owns the model, wires its host list and progress gauge, and installs
 * Show as the model's modal hook, so the model's Execute drives the dialog. Button handlers copy
 * the widget texts into the model, then hand the job the model returns to TTransferButtons to run.
 * ReadFileModel finds that owner again by its object name.
 */
#include "editors/app_device_name.hpp"
#include "shell/vesk_app.hpp"
#include "tools/read_file.hpp"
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

class TReadFileFace : public QObject {
  public:
    // Parented to the main window, so the owner and its model live as long as the window does; the
    // object name set next is what ReadFileModel searches for.
    TReadFileFace(TfmMain& win, TVeskApp& app) : QObject(&win), win_(win) {
        setObjectName("formReadFile");
        model_.listHosts = [&app](TStrings& list) { app.devices.ListHosts(list); };
        BindGauge(win, model_.transfer.onProgress, model_.transfer.onGauge);
        model_.onShowModal = [this] { return Show(); };
    }

    TfmReadFile& Model() { return model_; }

  private:
    bool Show() {
        QDialog d(&win_);
        d.setObjectName("TfmReadFile");
        d.setWindowTitle(Q(TfmReadFile::kCaption));
        auto* form = new QFormLayout(&d);
        auto* hosts = NewHostBox(&d, "ComboBox1", 240);
        ShowHosts(hosts, model_);
        form->addRow(Q(TfmReadFile::kHostLabel), hosts);
        const TPathRow path =
            AddPathRow(d, form, TfmReadFile::kDirLabel, model_.targetDir, "sDirectoryEdit1");
        QLineEdit* dir = path.edit;
        auto* remote = new QComboBox(&d);
        remote->setObjectName("ComboBox2");
        remote->setEditable(true);
        auto* refresh = new QPushButton(Q(TfmReadFile::kRefreshCaption), &d);
        refresh->setObjectName("Button3");
        auto* remoteRow = new QHBoxLayout();
        remoteRow->addWidget(remote, 1);
        remoteRow->addWidget(refresh);
        form->addRow(Q(TfmReadFile::kRemoteLabel), remoteRow);
        auto* error = ErrorLabel(&d);
        form->addRow(error);
        TTransferButtons buttons(d, form, TfmReadFile::kReadCaption, TfmReadFile::kBackCaption);

        // showRemote is also handed to the refresh job as its completion, which may run after the
        // dialog has closed; the guard turns it into a no-op then.
        QPointer<QComboBox> remoteGuard = remote;
        auto showRemote = [this, remoteGuard] {
            if (!remoteGuard) return;
            remoteGuard->clear();
            for (const auto& e : model_.remoteItems)
                remoteGuard->addItem(Q(e));
            remoteGuard->setEditText(Q(model_.remoteName));
        };
        showRemote();
        // Copies host, folder and remote name into the model; each button handler calls it first,
        // so the model's click methods see what is on screen.
        auto take = [this, hosts, dir, remote] {
            model_.hostAddress = S(hosts->currentText());
            model_.targetDir = S(dir->text());
            model_.remoteName = S(remote->currentText());
        };
        QObject::connect(path.browse, &QToolButton::clicked, &d, [&d, dir] {
            const QString chosen =
                QFileDialog::getExistingDirectory(&d, QString(), StartPath(dir->text()));
            // An empty result means the folder picker was cancelled, and the field keeps its text.
            if (chosen.isEmpty()) return;
            dir->setText(chosen);
            RememberFolder(chosen);
        });
        QObject::connect(refresh, &QPushButton::clicked, &d, [&, take, showRemote] {
            take();
            buttons.Run(win_, model_.RefreshClick(), refresh, showRemote);
        });
        QObject::connect(buttons.start, &QPushButton::clicked, &d, [&, take] {
            take();
            TToolJob job;
            // The job made by ReadClick is tested as a bool inside the lambda whose result
            // CheckShowing receives.
            CheckShowing(error, [&] { return static_cast<bool>(job = model_.ReadClick()); });
            buttons.Run(win_, std::move(job), buttons.start);
        });
        QObject::connect(buttons.cancel, &QPushButton::clicked, &d, [this] { model_.Cancel(); });
        d.exec();
        // Runs again after the dialog closes by any path, so the model keeps the last typed
        // values; Show always reports false.
        take();
        return false;
    }

    TfmMain& win_;
    TfmReadFile model_;
};

} // namespace

std::function<void()> ReadFileCommand(TfmMain& win, TVeskApp& app) {
    auto* face = new TReadFileFace(win, app);
    return [face] { face->Model().Execute(); };
}

TfmReadFile* ReadFileModel(TfmMain& win) {
    auto* face = dynamic_cast<TReadFileFace*>(win.findChild<QObject*>("formReadFile"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
