/*
 * Runs the modal network settings dialog over a model that a small holder object keeps under the
 * main window, so the entered fields survive between openings. A take helper copies the widgets
 * into the model, and a show helper copies the model back. Opening starts a host search on a
 * worker through the window's RunJob, and its result is applied only if the dialog is still open
 * and not cancelled. The change button asks the model for a job and runs it the same way.
 * ChangeDone is called when the job ends or is refused.
 */
#include "ui/udpset_form.hpp"

#include "tools/net_settings.hpp"
#include "ui/form_util.hpp"
#include "ui/main_window.hpp"
#include "ui/network_choice.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <memory>

namespace vesk::ui {

namespace {

// The holder is found among the window's direct children by this name.
constexpr const char* kHolderName = "TfmUdpsetModel";

class THolder : public QObject {
  public:
    explicit THolder(QObject* parent) : QObject(parent) { setObjectName(kHolderName); }
    TfmUdpset model;
};

} // namespace

TfmUdpset& NetworkSettingsModel(TfmMain& win) {
    if (auto* h = win.findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly))
        return static_cast<THolder*>(h)->model;
    // Made on first use; the window owns it from then on.
    return (new THolder(&win))->model;
}

void ShowNetworkSettings(TfmMain& win) {
    TfmUdpset& m = NetworkSettingsModel(win);
    // Kept by the main window: jobs that end after the dialog still reach it.
    TfmUdpset* const model = &m;
    QDialog d(&win);
    d.setObjectName("TfmUdpset");
    d.setWindowTitle(Q(TfmUdpset::kCaption));
    auto* form = new QFormLayout(&d);
    auto* network = new TNetworkChoice(&d);
    form->addRow(network);
    auto* hosts = new QComboBox(&d);
    hosts->setObjectName("ComboBox1");
    hosts->setEditable(true);
    hosts->setMinimumWidth(200);
    form->addRow(Q(TfmUdpset::kHostLabel), hosts);
    auto field = [&](const char* name, const char* label, const std::string& text) {
        auto* e = new QLineEdit(Q(text), &d);
        e->setObjectName(name);
        form->addRow(Q(label), e);
        return e;
    };
    QLineEdit* ip = field("Edit1", TfmUdpset::kIpLabel, m.newAddress);
    QLineEdit* mask = field("Edit3", TfmUdpset::kMaskLabel, m.newMask);
    QLineEdit* gateway = field("Edit2", TfmUdpset::kGatewayLabel, m.newGateway);
    auto* dhcp = new QCheckBox(Q(TfmUdpset::kDhcpCaption), &d);
    dhcp->setObjectName("CheckBox1");
    dhcp->setChecked(m.obtainAutomatically);
    form->addRow(dhcp);
    auto* error = ErrorLabel(&d);
    form->addRow(error);
    auto* row = new QHBoxLayout();
    auto* change = new QPushButton(Q(TfmUdpset::kChangeCaption), &d);
    change->setObjectName("Button1");
    auto* back = new QPushButton(Q(TfmUdpset::kBackCaption), &d);
    back->setObjectName("Button2");
    auto* refresh = new QPushButton(Q(TfmUdpset::kRefreshCaption), &d);
    refresh->setObjectName("Button3");
    row->addWidget(change);
    row->addWidget(back);
    row->addWidget(refresh);
    form->addRow(row);

    // Widgets to model and back.
    auto take = [&, hosts, ip, mask, gateway, dhcp] {
        m.hostAddress = S(hosts->currentText());
        m.newAddress = S(ip->text());
        m.newMask = S(mask->text());
        m.newGateway = S(gateway->text());
        m.obtainAutomatically = dhcp->isChecked();
    };
    auto show = [model, hosts, ip, mask, gateway, change] {
        const TfmUdpset& m = *model;
        // Refilling the box would otherwise fire currentTextChanged and make HostChanged overwrite
        // the fields.
        const QSignalBlocker block(hosts);
        hosts->clear();
        for (const auto& h : m.hostItems)
            hosts->addItem(Q(h));
        hosts->setEditText(Q(m.hostAddress));
        ip->setText(Q(m.newAddress));
        mask->setText(Q(m.newMask));
        gateway->setText(Q(m.newGateway));
        change->setEnabled(m.Button1Enabled);
    };
    show();

    // Calls no show, so the host box keeps what the user is typing while the address fields take
    // the model's proposal.
    QObject::connect(hosts, &QComboBox::currentTextChanged, &d, [&](const QString& text) {
        take();
        m.HostChanged(S(text));
        // The host text stays as typed; only the proposal is shown.
        ip->setText(Q(m.newAddress));
        mask->setText(Q(m.newMask));
        gateway->setText(Q(m.newGateway));
    });

    // The search runs on a worker; a closed dialog ends it and drops its result.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<QDialog> alive = &d;
    auto runRefresh = [&, cancel, alive, refresh, show] {
        auto found = std::make_shared<TStrings>();
        refresh->setEnabled(false);
        // The broadcast target is read on the GUI thread before the work moves off it.
        const TUdpTarget target = UdpTarget();
        if (!win.RunJob([found, cancel, target] { SearchHosts(*found, cancel.get(), target); },
                        [model, found, cancel, alive, refresh, show] {
                            // Checks alive because the captured widgets belong to the dialog; when
                            // the check fails, the refresh button is left as it is.
                            if (cancel->load() || !alive) return;
                            model->FillHosts(*found);
                            show();
                            refresh->setEnabled(true);
                        }))
            refresh->setEnabled(true);
    };
    QObject::connect(refresh, &QPushButton::clicked, &d, [&, runRefresh] {
        take();
        runRefresh();
    });
    QObject::connect(change, &QPushButton::clicked, &d, [&, alive, show] {
        take();
        TfmUdpset::TChangeJob job;
        // CheckShowing shows a refusal in the error label; job stays empty if ChangeClick gives
        // none.
        CheckShowing(error, [&] { return static_cast<bool>(job = m.ChangeClick()); });
        // Redraws straight away so the change button reflects the model's state after the click.
        show();
        if (!job) return;
        if (!win.RunJob([job] { job(); },
                        [model, alive, show] {
                            model->ChangeDone();
                            if (alive) show();
                        }))
            m.ChangeDone();
        show();
    });
    QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);

    // The first search starts as the dialog opens.
    runRefresh();
    d.exec();
    cancel->store(true);
    take();
}

} // namespace vesk::ui
