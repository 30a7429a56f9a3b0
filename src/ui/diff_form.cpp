// "与网关比较": the gateway to compare, then what differs between the project and the
// gateway's "vesk.prj", one line per file and per entry.
#include "ui/diff_form.hpp"

#include "shell/vesk_app.hpp"
#include "tools/gateway_diff.hpp"
#include "ui/form_util.hpp"
#include "ui/main_window.hpp"
#include "ui/tool_runner.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk::ui {

namespace {

// A non-modal dialog kept as a child of the main window, named fmGatewayDiff so GatewayDiffModel
// can find it. The model reaches the widgets only through the two hooks set below: onShowModal to
// fill and show the window, onResult to refresh the lines.
class TDiffFace : public QDialog {
  public:
    TDiffFace(TfmMain& win, TVeskApp& app) : QDialog(&win), win_(win), model_(app.project) {
        setObjectName("fmGatewayDiff");
        setWindowTitle(Q(TfmGatewayDiff::kCaption));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout();
        hosts_ = NewHostBox(this, "HostBox", 240);
        form->addRow(Q(TfmGatewayDiff::kHostLabel), hosts_);
        layout->addLayout(form);
        list_ = new QListWidget(this);
        list_->setObjectName("DiffList");
        list_->setMinimumSize(560, 320);
        layout->addWidget(list_);
        auto* row = new QHBoxLayout();
        compare_ = new QPushButton(Q(TfmGatewayDiff::kCompareCaption), this);
        compare_->setObjectName("CompareButton");
        compare_->setDefault(true);
        auto* close = new QPushButton(Q(TfmGatewayDiff::kCloseCaption), this);
        close->setObjectName("CloseButton");
        row->addStretch(1);
        row->addWidget(compare_);
        row->addWidget(close);
        layout->addLayout(row);

        model_.onShowModal = [this] { ShowModel(); };
        model_.onResult = [this] { ShowLines(); };
        connect(compare_, &QPushButton::clicked, this, [this] {
            // The typed host is copied into the model first, so CompareClick compares against the
            // host now in the box.
            model_.hostAddress = S(hosts_->currentText());
            if (!RunTool(win_, model_.CompareClick(), compare_)) {
                // Another exchange runs (the window said so): nothing was compared.
                model_.lines.clear();
                ShowLines();
            }
        });
        connect(close, &QPushButton::clicked, this, &QDialog::close);
    }

    TfmGatewayDiff& Model() { return model_; }

  private:
    void ShowModel() {
        ShowHosts(hosts_, model_);
        ShowLines();
        // show instead of exec keeps the window non-modal beside the main window; raise brings it
        // to the front when it is already open.
        show();
        raise();
    }

    void ShowLines() {
        // The list is rebuilt from model_.lines in order, one item per line.
        list_->clear();
        for (const auto& l : model_.lines)
            list_->addItem(Q(l));
    }

    TfmMain& win_;
    TfmGatewayDiff model_;
    QComboBox* hosts_;
    QListWidget* list_;
    QPushButton* compare_;
};

} // namespace

std::function<void()> GatewayDiffCommand(TfmMain& win, TVeskApp& app) {
    auto* face = new TDiffFace(win, app);
    // The category currently shown is passed to Execute; it is an empty optional when no category
    // is shown.
    return [face, &app] { face->Model().Execute(app.ctl.Category()); };
}

TfmGatewayDiff* GatewayDiffModel(TfmMain& win) {
    // Null when GatewayDiffCommand was never called for this window.
    auto* face = dynamic_cast<TDiffFace*>(win.findChild<QDialog*>("fmGatewayDiff"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
