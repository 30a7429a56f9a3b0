#include "comm/udp_link.hpp"
#include "shell/vesk_app.hpp"
#include "tools/clear_tie.hpp"
#include "ui/form_util.hpp"
#include "ui/network_choice.hpp"
#include "ui/tool_forms.hpp"
#include "ui/tool_runner.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace vesk::ui {

namespace {

class TClearTieFace : public QObject {
  public:
    TClearTieFace(TfmMain& win, TVeskApp& app) : QObject(&win), win_(win), model_(app.tcpCmd) {
        setObjectName("Ufmtie");
        model_.searchHosts = [](TStrings& list) { SearchHosts(list); };
    }

    TfmClearTie& Model() { return model_; }

    void Open() {
        QDialog d(&win_);
        d.setObjectName("TfmClearTie");
        d.setWindowTitle(Q(TfmClearTie::kCaption));
        auto* form = new QFormLayout(&d);
        // Where the host search broadcasts.
        form->addRow(new TNetworkChoice(&d));
        auto* hosts = NewHostBox(&d, "ComboBox1");
        form->addRow(Q(TfmClearTie::kHostLabel), hosts);
        auto* row = new QHBoxLayout();
        auto* physical = new QPushButton(Q(TfmClearTie::kPhysicalCaption), &d);
        physical->setObjectName("Button1");
        auto* virtualKeys = new QPushButton(Q(TfmClearTie::kVirtualCaption), &d);
        virtualKeys->setObjectName("Button3");
        row->addWidget(physical);
        row->addWidget(virtualKeys);
        form->addRow(row);

        auto show = [this, hosts] { ShowHosts(hosts, model_); };
        QPointer<QComboBox> guard = hosts;
        auto take = [this, hosts] { model_.hostAddress = S(hosts->currentText()); };
        show();
        QObject::connect(physical, &QPushButton::clicked, &d, [=, this] {
            take();
            RunTool(win_, model_.ClearPhysical(), physical);
        });
        QObject::connect(virtualKeys, &QPushButton::clicked, &d, [=, this] {
            take();
            RunTool(win_, model_.ClearVirtual(), virtualKeys);
        });
        take();
        RunTool(win_, model_.FormShow(), nullptr, [guard, show] {
            if (guard) show();
        });
        d.exec();
        take();
    }

  private:
    TfmMain& win_;
    TfmClearTie model_;
};

} // namespace

std::function<void()> ClearTieCommand(TfmMain& win, TVeskApp& app) {
    auto* face = new TClearTieFace(win, app);
    return [face] { face->Open(); };
}

TfmClearTie* ClearTieModel(TfmMain& win) {
    auto* face = dynamic_cast<TClearTieFace*>(win.findChild<QObject*>("Ufmtie"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
