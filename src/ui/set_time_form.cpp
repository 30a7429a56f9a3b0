/*
 * Gives the main window a clock tool: a hidden helper object holds the set-time model and a
 * repeating timer that calls the model's Tick and, while the dialog is open, redraws the host and
 * system time labels. Open builds a modal dialog on the stack and points dialog_ at it. It wires
 * refresh, calibrate and a click on the host time label to model jobs run through RunTool, and
 * each job ends by redrawing the hosts and times. Before every job and after the dialog closes,
 * the host text is copied into the model. SetTimeModel finds the helper again by its object name.
 */
#include "comm/udp_link.hpp"
#include "shell/vesk_app.hpp"
#include "tools/set_time.hpp"
#include "ui/form_util.hpp"
#include "ui/network_choice.hpp"
#include "ui/tool_forms.hpp"
#include "ui/tool_runner.hpp"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace vesk::ui {

namespace {

// Kept by the main window: the model, its one-second timer that runs for the whole
// program, and the dialog while it is shown.
class TSetTimeFace : public QObject {
  public:
    // The main window is the parent, so the helper and its model live as long as the window; the
    // model is built from the application's tcpCmd.
    TSetTimeFace(TfmMain& win, TVeskApp& app) : QObject(&win), win_(win), model_(app.tcpCmd) {
        // SetTimeModel looks the helper up by exactly this name.
        setObjectName("formSetTime");
        model_.searchHosts = [](TStrings& list) { SearchHosts(list); };
        auto* timer = new QTimer(this);
        timer->setObjectName("Timer1");
        timer->setInterval(TfmSetTime::kTickMs);
        // The timer runs whether or not the dialog is open; ShowTimes returns at once when dialog_
        // is null, so then only the model ticks.
        connect(timer, &QTimer::timeout, this, [this] {
            model_.Tick();
            ShowTimes();
        });
        timer->start();
    }

    TfmSetTime& Model() { return model_; }

    // Blocks in exec until the dialog closes; every widget is a child of the stack dialog d and
    // goes when Open returns.
    void Open() {
        QDialog d(&win_);
        d.setObjectName("TfmSetTime");
        d.setWindowTitle(Q(TfmSetTime::kCaption));
        auto* form = new QFormLayout(&d);
        // Where the host search broadcasts.
        form->addRow(new TNetworkChoice(&d));
        // ShowHosts finds the box again by the name "Edit1".
        auto* hosts = NewHostBox(&d, "Edit1");
        auto* refresh = new QPushButton(Q(TfmSetTime::kRefreshCaption), &d);
        refresh->setObjectName("Button3");
        auto* hostRow = new QHBoxLayout();
        hostRow->addWidget(hosts, 1);
        hostRow->addWidget(refresh);
        form->addRow(Q(TfmSetTime::kHostLabel), hostRow);
        auto* hostTime = new QLabel(&d);
        // ShowTimes finds the labels by "Label3" and "Label5", so these names must stay in step
        // with it.
        hostTime->setObjectName("Label3");
        hostTime->setCursor(Qt::PointingHandCursor);
        hostTime->setToolTip(QStringLiteral("单击读取主机时间"));
        form->addRow(Q(TfmSetTime::kHostTimeLabel), hostTime);
        auto* systemTime = new QLabel(&d);
        systemTime->setObjectName("Label5");
        form->addRow(Q(TfmSetTime::kSystemTimeLabel), systemTime);
        auto* row = new QHBoxLayout();
        auto* calibrate = new QPushButton(Q(TfmSetTime::kCalibrateCaption), &d);
        calibrate->setObjectName("Button1");
        auto* back = new QPushButton(Q(TfmSetTime::kBackCaption), &d);
        back->setObjectName("Button2");
        row->addWidget(calibrate);
        row->addWidget(back);
        form->addRow(row);

        // Set before the first ShowHosts and ShowTimes, which do nothing while dialog_ is null.
        dialog_ = &d;
        ShowHosts();
        ShowTimes();
        // Copies the typed or chosen host into the model so the job about to start uses it.
        auto take = [this, hosts] { model_.hostAddress = S(hosts->currentText()); };
        // The redraw runs on the GUI thread when the job ends; if the dialog has closed by then,
        // dialog_ is null and both Show calls return early.
        auto run = [this](TToolJob job, QWidget* button) {
            RunTool(win_, std::move(job), button, [this] {
                ShowHosts();
                ShowTimes();
            });
        };
        QObject::connect(refresh, &QPushButton::clicked, &d, [=, this] {
            take();
            run(model_.RefreshHosts(), refresh);
        });
        QObject::connect(calibrate, &QPushButton::clicked, &d, [=, this] {
            take();
            run(model_.Calibrate(), calibrate);
        });
        QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);
        // A click on the host time label reads the gateway's clock; there is no button to disable,
        // so nullptr is passed.
        TClickFilter clicks([=, this] {
            take();
            run(model_.ReadClock(), nullptr);
        });
        // The filter is a local of Open, so it only watches the label while this dialog exists.
        hostTime->installEventFilter(&clicks);

        // The opening job starts before exec; its result arrives while the dialog is already
        // shown.
        run(model_.FormShow(), nullptr);
        d.exec();
        // Keeps the last host text in the model for the next opening and for tests.
        take();
        dialog_ = nullptr;
    }

  private:
    // Calls f_ on each mouse release over the watched object and hands the event on to the base
    // filter, so the label still gets it.
    class TClickFilter : public QObject {
      public:
        explicit TClickFilter(std::function<void()> f) : f_(std::move(f)) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonRelease) f_();
            return QObject::eventFilter(o, e);
        }

      private:
        std::function<void()> f_;
    };

    void ShowHosts() {
        if (!dialog_) return;
        auto* hosts = dialog_->findChild<QComboBox*>("Edit1");
        ui::ShowHosts(hosts, model_);
    }

    void ShowTimes() {
        if (!dialog_) return;
        dialog_->findChild<QLabel*>("Label3")->setText(Q(model_.hostTimeText));
        dialog_->findChild<QLabel*>("Label5")->setText(Q(model_.systemTimeText));
    }

    TfmMain& win_;
    TfmSetTime model_;
    // A QPointer, so it also reads as null if the dialog is destroyed.
    QPointer<QDialog> dialog_;
};

} // namespace

// Makes one helper under the window; the returned command only opens its dialog.
std::function<void()> SetTimeCommand(TfmMain& win, TVeskApp& app) {
    auto* face = new TSetTimeFace(win, app);
    return [face] { face->Open(); };
}

TfmSetTime* SetTimeModel(TfmMain& win) {
    // dynamic_cast yields null if some other object carries the name, so the result is then null
    // too.
    auto* face = dynamic_cast<TSetTimeFace*>(win.findChild<QObject*>("formSetTime"));
    return face ? &face->Model() : nullptr;
}

} // namespace vesk::ui
