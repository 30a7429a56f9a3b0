/*
 * Gives the model that clears a gateway's physical or virtual key bindings its Qt dialog. The face
 * object is made once as a named child of the main window, so ClearTieModel can find its model
 * later; each Open builds a fresh modal dialog. Before every action the host box text is copied
 * into model_.hostAddress, and each clear asks for confirmation before its job goes to RunTool. On
 * opening, the model's FormShow job runs, and when it ends the host box is refilled only if the
 * dialog still exists.
 */
#include "comm/udp_link.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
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
        // The host list is filled by SearchHosts when the model's FormShow job runs.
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
        // The QPointer turns null when the dialog is destroyed, since the FormShow job's finish
        // callback may run after exec has returned.
        QPointer<QComboBox> guard = hosts;
        auto take = [this, hosts] { model_.hostAddress = S(hosts->currentText()); };
        show();
        // Bindings cleared on a gateway cannot be brought back: ask first.
        auto confirmed = [this](const char* what) {
            return Prompt().AskDetailed("确定要清除网关" + Trim(model_.hostAddress) + "的" + what +
                                            "绑定吗？",
                                        "网关上的按键绑定清除后无法撤销。", false) == TAnswer::Yes;
        };
        QObject::connect(physical, &QPushButton::clicked, &d, [=, this] {
            take();
            if (confirmed("物理按键")) RunTool(win_, model_.ClearPhysical(), physical);
        });
        QObject::connect(virtualKeys, &QPushButton::clicked, &d, [=, this] {
            take();
            if (confirmed("虚拟按键")) RunTool(win_, model_.ClearVirtual(), virtualKeys);
        });
        // The typed host reaches the model before FormShow's job runs, so that job starts from
        // what the box shows.
        take();
        RunTool(win_, model_.FormShow(), nullptr, [guard, show] {
            if (guard) show();
        });
        d.exec();
        // The last typed host is kept in the model, and ShowHosts puts it back in the box on the
        // next open.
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
    // Found by its object name; null when ClearTieCommand was never called for this window.
    auto* face = dynamic_cast<TClearTieFace*>(win.findChild<QObject*>("Ufmtie"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
