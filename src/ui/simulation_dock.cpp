// The "仿真" dock: the gateway's ports with live values (read off the GUI thread every
// second while the dock is shown) and the keys of a panel as buttons.
#include "shell/vesk_app.hpp"
#include "tools/simulation.hpp"
#include "ui/main_window.hpp"
#include "ui/tool_forms.hpp"
#include "ui/tool_runner.hpp"

#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk::ui {

namespace {

// A dock on the right, created hidden. Its model is filled from the application's devices, panels
// and sensors for the host in the combo box.
class TSimulationDock : public QDockWidget {
  public:
    TSimulationDock(TfmMain& win, TVeskApp& app)
        : QDockWidget(QString::fromUtf8(TfmSimulation::kCaption), &win), win_(win), app_(app) {
        setObjectName("fmSimulation");
        auto* body = new QWidget(this);
        auto* v = new QVBoxLayout(body);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("主机"), body));
        host_ = new QComboBox(body);
        host_->setObjectName("cbHost");
        host_->setEditable(true);
        top->addWidget(host_, 1);
        v->addLayout(top);
        // The four columns are device, port, name and value; Refresh updates only column 3.
        grid_ = new QTableWidget(0, 4, body);
        grid_->setObjectName("gridSim");
        grid_->setHorizontalHeaderLabels({QStringLiteral("设备"), QStringLiteral("端口"),
                                          QStringLiteral("名称"), QStringLiteral("值")});
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->verticalHeader()->hide();
        grid_->horizontalHeader()->setStretchLastSection(true);
        v->addWidget(grid_, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("面板"), body));
        panel_ = new QComboBox(body);
        panel_->setObjectName("cbPanel");
        row->addWidget(panel_, 1);
        v->addLayout(row);
        keys_ = new QWidget(body);
        keys_->setObjectName("pnKeys");
        // The layout is made here with keys_ as its parent and fetched again by ShowKeys through
        // keys_->layout().
        new QHBoxLayout(keys_);
        v->addWidget(keys_);
        setWidget(body);
        win.addDockWidget(Qt::RightDockWidgetArea, this);
        // Hidden at start; showEvent starts the timer only when the dock first appears.
        hide();

        // On each tick, Follow first catches project edits, then Refresh starts a read of the
        // values.
        timer_.setInterval(TfmSimulation::kRefreshMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            Follow();
            Refresh();
        });
        // Typing or choosing a host reloads the rows; Reload blocks this signal and calls Load
        // once itself.
        QObject::connect(host_, &QComboBox::currentTextChanged, this, [this] { Load(); });
        // Load blocks this signal while it refills the panels and calls ShowKeys itself.
        QObject::connect(panel_, &QComboBox::currentIndexChanged, this, [this] { ShowKeys(); });
    }

    ~TSimulationDock() override {
        // Waits for a read still running on the worker before the dock and its model are torn
        // down.
        if (worker_) worker_->wait();
    }

    TfmSimulation& Model() { return model_; }

    void Open() {
        // A dock that is already visible gets no showEvent, so it is reloaded and refreshed here;
        // a hidden one gets both through show().
        if (isVisible()) {
            Reload();
            Refresh();
        } else {
            show();
        }
        raise();
    }

  protected:
    // Reads run only while the dock is on screen (also not while the window is minimised).
    void showEvent(QShowEvent* e) override {
        QDockWidget::showEvent(e);
        // Reload comes before the timer starts, so the first tick already has current rows.
        Reload();
        timer_.start();
        Refresh();
    }
    void hideEvent(QHideEvent* e) override {
        timer_.stop();
        QDockWidget::hideEvent(e);
    }

  private:
    // The project's gateways; the one shown stays when the project still has it.
    void Reload() {
        TStrings hosts;
        app_.devices.ListHosts(hosts);
        const QString keep = host_->currentText();
        {
            // Stops currentTextChanged from calling Load on every clear and add; Load runs once
            // after the block ends.
            QSignalBlocker block(host_);
            host_->clear();
            for (const auto& h : hosts)
                host_->addItem(QString::fromStdString(h));
            // If the kept host is gone, the box is left on the first host added.
            if (host_->findText(keep) >= 0) host_->setCurrentText(keep);
        }
        Load();
    }

    // Another project opened, or gateways, ports, panels or sensors edited: shown anew.
    void Follow() {
        TStrings hosts;
        app_.devices.ListHosts(hosts);
        // Any difference in the count or the order of the host names counts as a change, and a
        // full Reload follows.
        bool same = static_cast<int>(hosts.size()) == host_->count();
        for (int i = 0; same && i < host_->count(); ++i)
            same = host_->itemText(i).toStdString() == hosts[static_cast<size_t>(i)];
        if (!same) {
            Reload();
            return;
        }
        // A throwaway model for the same host is compared with the shown one. Only a changed
        // layout rebuilds the grid, so a steady layout keeps its values.
        TfmSimulation now;
        now.host = model_.host;
        now.Load(app_.devices, app_.panels, app_.sensors);
        if (!now.SameLayout(model_)) Load();
    }

    void Load() {
        // Each refresh records this count when it starts, so results read for older rows can be
        // recognised.
        ++loads_;
        model_.host = Trim(host_->currentText().toStdString());
        model_.Load(app_.devices, app_.panels, app_.sensors);
        // Every cell gets a new item, and the values start as whatever the model holds after Load.
        grid_->setRowCount(static_cast<int>(model_.rows.size()));
        for (int r = 0; r < grid_->rowCount(); ++r) {
            const auto& p = model_.rows[static_cast<size_t>(r)];
            grid_->setItem(r, 0, new QTableWidgetItem(QString::number(p.device)));
            grid_->setItem(r, 1, new QTableWidgetItem(QString::number(p.port)));
            grid_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(p.name)));
            grid_->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(p.value)));
        }
        // The blocker lasts to the end of Load, so clearing and refilling the box does not call
        // ShowKeys; the explicit call at the end does.
        QSignalBlocker block(panel_);
        const QString keep = panel_->currentText();
        panel_->clear();
        for (const auto& p : model_.panels)
            panel_->addItem(
                (p.sensor ? QStringLiteral("感应%1") : QStringLiteral("面板%1")).arg(p.panel),
                p.panel);
        // The panel shown before stays selected if its label is still listed; otherwise the first
        // one is.
        if (panel_->findText(keep) >= 0) panel_->setCurrentIndex(panel_->findText(keep));
        ShowKeys();
    }

    void ShowKeys() {
        // Deleting a button also takes it out of the layout, so the old keys leave no gaps.
        for (auto* b : keys_->findChildren<QPushButton*>())
            delete b;
        const int at = panel_->currentIndex();
        // With no panels the index is -1 and no key buttons are made.
        if (at < 0 || at >= static_cast<int>(model_.panels.size())) return;
        const auto& p = model_.panels[static_cast<size_t>(at)];
        for (int key : p.keys) {
            auto* b = new QPushButton(QStringLiteral("按键%1").arg(key), keys_);
            b->setObjectName(QStringLiteral("bnKey%1").arg(key));
            keys_->layout()->addWidget(b);
            const int panel = p.panel;
            // The panel and key are copied into the lambda; RunTool disables the button during the
            // press and then refreshes the values.
            QObject::connect(b, &QPushButton::clicked, this, [this, b, panel, key] {
                RunTool(win_, model_.Press(panel, key), b, [this] { Refresh(); });
            });
        }
    }

    // Its own worker, so the second-by-second reads never hold up the window's commands.
    void Refresh() {
        // Only one read runs at a time: a tick that comes while one is still running is skipped,
        // and nothing is read when there are no rows.
        if (worker_ || model_.rows.empty()) return;
        TToolJob job = model_.Refresh();
        // The job's work runs on its own thread; its done part is kept for the GUI thread.
        worker_ = QThread::create(job.work);
        // Owned by the dock too: a refresh that ends as the program does is still freed.
        worker_->setParent(this);
        QObject::connect(
            worker_, &QThread::finished, this, [this, done = job.done, loads = loads_] {
                // worker_ is cleared first, so the nested Refresh below and the next tick may
                // start another read.
                worker_->deleteLater();
                worker_ = nullptr;
                // Values read for rows that a reload replaced are not shown.
                if (loads != loads_) {
                    if (isVisible()) Refresh();
                    return;
                }
                // done runs on the GUI thread; then column 3 is copied from the rows, up to the
                // smaller of the grid's and the model's row counts.
                done();
                for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(model_.rows.size());
                     ++r)
                    grid_->item(r, 3)->setText(
                        QString::fromStdString(model_.rows[static_cast<size_t>(r)].value));
            });
        worker_->start();
    }

    TfmMain& win_;
    TVeskApp& app_;
    TfmSimulation model_;
    QComboBox* host_;
    QTableWidget* grid_;
    QComboBox* panel_;
    QWidget* keys_;
    QTimer timer_;
    QThread* worker_ = nullptr;
    unsigned loads_ = 0; // Load calls so far
};

} // namespace

std::function<void()> SimulationCommand(TfmMain& win, TVeskApp& app) {
    // The dock is a child of the window from its constructor on; the command only opens it.
    auto* dock = new TSimulationDock(win, app);
    return [dock] { dock->Open(); };
}

TfmSimulation* SimulationModel(TfmMain& win) {
    // Found by the object name given in the constructor; null before SimulationCommand has run.
    auto* dock = dynamic_cast<TSimulationDock*>(win.findChild<QDockWidget*>("fmSimulation"));
    return dock ? &dock->Model() : nullptr;
}

} // namespace vesk::ui
