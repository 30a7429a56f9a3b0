/*
 * Puts a Qt face on the key-check tool. TKeyCheckFace is a named child of the main window that
 * holds the model (TfmKeyCheck) and a polling timer. Each call to Open builds a fresh modal
 * dialog. The model's change callback runs Show, which copies the host list, the panel and key
 * text and the connect caption into widgets found by their object names. User actions copy the
 * host field into the model and pass the job the model returns to RunTool. The timer runs while
 * the dialog is open, and any way of hiding it stops polling and calls FormHide.
 */
#include "comm/udp_link.hpp"
#include "shell/vesk_app.hpp"
#include "tools/key_check.hpp"
#include "ui/form_util.hpp"
#include "ui/network_choice.hpp"
#include "ui/tool_forms.hpp"
#include "ui/tool_runner.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace vesk::ui {

namespace {

// Whichever way it is hidden (返回, Escape, the close button), the polling ends.
class TKeyCheckDialog : public QDialog {
  public:
    // onHide may be empty; hideEvent then only hides.
    TKeyCheckDialog(QWidget* parent, std::function<void()> onHide)
        : QDialog(parent), onHide_(std::move(onHide)) {}

  protected:
    void hideEvent(QHideEvent* e) override {
        if (onHide_) onHide_();
        QDialog::hideEvent(e);
    }

  private:
    std::function<void()> onHide_;
};

class TKeyCheckFace : public QObject {
  public:
    // Parented to the main window, so the face and its timer live as long as the window.
    TKeyCheckFace(TfmMain& win, TVeskApp&) : QObject(&win), win_(win) {
        setObjectName("formKeyCheck");
        model_.searchHosts = [](TStrings& list) { SearchHosts(list); };
        // Show does nothing while no dialog is open, so model changes between openings appear only
        // at the next opening.
        model_.onChanged = [this] { Show(); };
        poll_ = new QTimer(this);
        poll_->setObjectName("PollTimer");
        poll_->setInterval(TfmKeyCheck::kPollMs);
        connect(poll_, &QTimer::timeout, this, [this] { model_.Poll(); });
    }

    TfmKeyCheck& Model() { return model_; }

    void Open() {
        // On hide, polling stops first, then the model is told, and Show runs once more while
        // dialog_ is still set, so the model's last state reaches the widgets.
        TKeyCheckDialog d(&win_, [this] {
            poll_->stop();
            model_.FormHide();
            Show();
        });
        d.setObjectName("TfmKeyCheck");
        d.setWindowTitle(Q(TfmKeyCheck::kCaption));
        auto* form = new QFormLayout(&d);
        // Where the host search broadcasts.
        form->addRow(new TNetworkChoice(&d));
        auto* hosts = NewHostBox(&d, "etTcp");
        auto* refresh = new QPushButton(Q(TfmKeyCheck::kRefreshCaption), &d);
        refresh->setObjectName("Button3");
        auto* hostRow = new QHBoxLayout();
        hostRow->addWidget(hosts, 1);
        hostRow->addWidget(refresh);
        form->addRow(Q(TfmKeyCheck::kHostLabel), hostRow);
        auto* panel = new QLineEdit(&d);
        panel->setObjectName("Edit2");
        panel->setReadOnly(true);
        form->addRow(Q(TfmKeyCheck::kPanelLabel), panel);
        auto* key = new QLineEdit(&d);
        key->setObjectName("Edit3");
        key->setReadOnly(true);
        form->addRow(Q(TfmKeyCheck::kKeyLabel), key);
        auto* row = new QHBoxLayout();
        auto* connectButton = new QPushButton(&d);
        connectButton->setObjectName("bnConnect");
        auto* back = new QPushButton(Q(TfmKeyCheck::kBackCaption), &d);
        back->setObjectName("Button2");
        row->addWidget(connectButton);
        row->addWidget(back);
        form->addRow(row);
        // Return in the host field connects; it must not press a button too.
        for (auto* b : {refresh, connectButton, back})
            b->setAutoDefault(false);

        // dialog_ is a QPointer and is set back to null once exec returns, which turns Show into a
        // no-op again.
        dialog_ = &d;
        Show();
        // Every action first copies the host box's text into the model, so the model acts on what
        // the user sees.
        auto take = [this, hosts] { model_.hostAddress = S(hosts->currentText()); };
        auto run = [this](TToolJob job, QWidget* button) { RunTool(win_, std::move(job), button); };
        // A host picked from the list, or a typed one confirmed, connects at once.
        hosts->setInsertPolicy(QComboBox::NoInsert);
        auto changed = [=, this] {
            // The same host again while it is watched changes nothing.
            if (S(hosts->currentText()) == model_.hostAddress && model_.Polling()) return;
            take();
            run(model_.HostChanged(), nullptr);
        };
        QObject::connect(hosts, &QComboBox::activated, &d, changed);
        QObject::connect(hosts->lineEdit(), &QLineEdit::returnPressed, &d, changed);
        QObject::connect(refresh, &QPushButton::clicked, &d, [=, this] {
            take();
            run(model_.RefreshClick(), refresh);
        });
        QObject::connect(connectButton, &QPushButton::clicked, &d, [=, this] {
            take();
            run(model_.ConnectClick(), connectButton);
        });
        QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);

        // The timer starts before FormShow's job runs, and the dialog's hide callback stops it.
        poll_->start();
        run(model_.FormShow(), nullptr);
        d.exec();
        dialog_ = nullptr;
    }

  private:
    void Show() {
        if (!dialog_) return;
        auto* hosts = dialog_->findChild<QComboBox*>("etTcp");
        {
            // Blocked so that refilling the list and setting the edit text do not emit the box's
            // change signals.
            const QSignalBlocker block(hosts);
            const QString typed = hosts->currentText();
            QStringList items;
            for (const auto& h : model_.hostItems)
                items << Q(h);
            QStringList shown;
            for (int i = 0; i < hosts->count(); ++i)
                shown << hosts->itemText(i);
            // The box is rebuilt only when the model's items differ from those shown, so a refresh
            // with the same hosts leaves it untouched.
            if (items != shown) {
                hosts->clear();
                hosts->addItems(items);
            }
            // The edit text follows the model's address: when the two differ, the typed text is
            // replaced by the model's address.
            if (typed != Q(model_.hostAddress)) hosts->setEditText(Q(model_.hostAddress));
        }
        dialog_->findChild<QLineEdit*>("Edit2")->setText(Q(model_.panelText));
        dialog_->findChild<QLineEdit*>("Edit3")->setText(Q(model_.keyText));
        dialog_->findChild<QPushButton*>("bnConnect")->setText(Q(model_.connectCaption));
    }

    TfmMain& win_;
    TfmKeyCheck model_;
    QTimer* poll_ = nullptr;
    QPointer<QDialog> dialog_;
};

} // namespace

// The face is created once per command and owned by the window; each call of the returned command
// opens a new dialog.
std::function<void()> KeyCheckCommand(TfmMain& win, TVeskApp& app) {
    auto* face = new TKeyCheckFace(win, app);
    return [face] { face->Open(); };
}

TfmKeyCheck* KeyCheckModel(TfmMain& win) {
    // Found again by its object name; gives nullptr if KeyCheckCommand has not run for this
    // window.
    auto* face = dynamic_cast<TKeyCheckFace*>(win.findChild<QObject*>("formKeyCheck"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
