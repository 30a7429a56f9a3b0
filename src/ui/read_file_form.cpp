#include "editors/app_device_name.hpp"
#include "shell/vesk_app.hpp"
#include "tools/read_file.hpp"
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
#include <QStandardPaths>
#include <QToolButton>

namespace vesk::ui {

namespace {

class TReadFileFace : public QObject {
  public:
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
        auto* hosts = new QComboBox(&d);
        hosts->setObjectName("ComboBox1");
        hosts->setEditable(true);
        hosts->setMinimumWidth(240);
        for (const auto& h : model_.hostItems)
            hosts->addItem(Q(h));
        hosts->setEditText(Q(model_.hostAddress));
        form->addRow(Q(TfmReadFile::kHostLabel), hosts);
        auto* dir = new QLineEdit(Q(model_.targetDir), &d);
        dir->setObjectName("sDirectoryEdit1");
        auto* browse = new QToolButton(&d);
        browse->setObjectName("sDirectoryEdit1Button");
        browse->setText(QStringLiteral("…"));
        auto* dirRow = new QHBoxLayout();
        dirRow->addWidget(dir, 1);
        dirRow->addWidget(browse);
        form->addRow(Q(TfmReadFile::kDirLabel), dirRow);
        auto* remote = new QComboBox(&d);
        remote->setObjectName("ComboBox2");
        remote->setEditable(true);
        auto* refresh = new QPushButton(Q(TfmReadFile::kRefreshCaption), &d);
        refresh->setObjectName("Button3");
        auto* remoteRow = new QHBoxLayout();
        remoteRow->addWidget(remote, 1);
        remoteRow->addWidget(refresh);
        form->addRow(Q(TfmReadFile::kRemoteLabel), remoteRow);
        auto* row = new QHBoxLayout();
        auto* read = new QPushButton(Q(TfmReadFile::kReadCaption), &d);
        read->setObjectName("Button1");
        auto* cancel = new QPushButton(QStringLiteral("取消"), &d);
        cancel->setObjectName("btnCancel");
        cancel->setEnabled(false);
        auto* back = new QPushButton(Q(TfmReadFile::kBackCaption), &d);
        back->setObjectName("Button2");
        row->addWidget(read);
        row->addWidget(cancel);
        row->addWidget(back);
        form->addRow(row);

        QPointer<QComboBox> remoteGuard = remote;
        QPointer<QPushButton> cancelGuard = cancel;
        auto showRemote = [this, remoteGuard] {
            if (!remoteGuard) return;
            remoteGuard->clear();
            for (const auto& e : model_.remoteItems)
                remoteGuard->addItem(Q(e));
            remoteGuard->setEditText(Q(model_.remoteName));
        };
        showRemote();
        auto take = [this, hosts, dir, remote] {
            model_.hostAddress = S(hosts->currentText());
            model_.targetDir = S(dir->text());
            model_.remoteName = S(remote->currentText());
        };
        QObject::connect(browse, &QToolButton::clicked, &d, [&d, dir] {
            QString start = dir->text();
            if (start.isEmpty())
                start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            const QString chosen = QFileDialog::getExistingDirectory(&d, QString(), start);
            if (!chosen.isEmpty()) dir->setText(chosen);
        });
        auto run = [=, this](TToolJob job, QPushButton* button, std::function<void()> after) {
            cancel->setEnabled(true);
            if (!RunTool(win_, std::move(job), button, [cancelGuard, after] {
                    if (cancelGuard) cancelGuard->setEnabled(false);
                    if (after) after();
                }))
                cancel->setEnabled(false);
        };
        QObject::connect(refresh, &QPushButton::clicked, &d, [=, this] {
            take();
            run(model_.RefreshClick(), refresh, showRemote);
        });
        QObject::connect(read, &QPushButton::clicked, &d, [=, this] {
            take();
            run(model_.ReadClick(), read, {});
        });
        QObject::connect(cancel, &QPushButton::clicked, &d, [this] { model_.Cancel(); });
        QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);
        d.exec();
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
