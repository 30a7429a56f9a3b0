/*
 * Builds and keeps the discovery window that searches the network for hosts and imports devices
 * into the project. TSerialWindow owns a TfmSerial model and shows its device tree through a
 * TTreeAdapter. Searches and device-list fetches run as jobs on the main window, and their replies
 * are posted back to the GUI thread before they touch the model. Each main window has one such
 * window, found again by object name, so the tree survives between openings.
 */
#include "ui/serial_form.hpp"

#include "shell/vesk_app.hpp"
#include "tools/discovery.hpp"
#include "ui/form_util.hpp"
#include "ui/main_window.hpp"
#include "ui/network_choice.hpp"
#include "ui/tree_adapter.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

namespace vesk::ui {

namespace {

constexpr const char* kObjectName = "TfmSerial";

class TSerialWindow : public QDialog {
  public:
    TSerialWindow(TfmMain& win, TVeskApp& app)
        : QDialog(&win), win_(win), app_(app), model_(app.devices, app.project, app.fileManage) {
        setObjectName(kObjectName);
        setWindowTitle(Q(TfmSerial::kCaption));
        auto* layout = new QVBoxLayout(this);
        auto* header = new QLabel(Q(TfmSerial::kCaption), this);
        header->setObjectName("pnHeader");
        layout->addWidget(header);
        auto* row = new QHBoxLayout();
        network_ = new TNetworkChoice(this);
        search_ = new QPushButton(Q(TfmSerial::kSearchCaption), this);
        search_->setObjectName("pnSearch");
        import_ = new QPushButton(Q(TfmSerial::kImportCaption), this);
        import_->setObjectName("pnImport");
        row->addWidget(network_, 1);
        row->addWidget(search_);
        row->addWidget(import_);
        layout->addLayout(row);
        tree_ = new QTreeView(this);
        tree_->setObjectName("tvDevices");
        tree_->setHeaderHidden(true);
        tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        adapter_ = new TTreeAdapter(model_.tvDevices, tree_);
        tree_->setModel(adapter_);
        layout->addWidget(tree_, 1);
        resize(420, 480);

        model_.filePort = kFilePort;
        // Expands the node in the main window's device tree, not in this dialog's tree, and only
        // when that view uses a TTreeAdapter.
        model_.onExpand = [this](TTreeNode* node) {
            auto* view = win_.Tree(catDevices);
            if (auto* a = qobject_cast<TTreeAdapter*>(view->model()))
                view->expandRecursively(a->IndexOf(node));
        };
        connect(search_, &QPushButton::clicked, this, [this] { Search(); });
        connect(import_, &QPushButton::clicked, this,
                [this] { model_.importNode(adapter_->NodeOf(tree_->currentIndex())); });
        connect(tree_, &QTreeView::doubleClicked, this,
                [this](const QModelIndex& index) { DoubleClicked(adapter_->NodeOf(index)); });
    }

    TfmSerial& Model() { return model_; }

    void Open() {
        network_->Reload();
        show();
        raise();
        activateWindow();
    }

  protected:
    // The view's adapter observes model_, which as a member dies before the
    // widget children do.
    ~TSerialWindow() override { delete tree_; }

    // Closed or escaped (not minimised): a search still running ends at its next wait.
    void hideEvent(QHideEvent* e) override {
        // Spontaneous hides come from the window system, for example minimising, and leave the
        // search running.
        if (!e->spontaneous()) cancel_->store(true);
        QDialog::hideEvent(e);
    }

  private:
    void Search() {
        if (!model_.SearchEnabled()) return;
        // Each search gets its own flag, shared with the worker, so cancelling one search never
        // stops a later one.
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        QPointer<TSerialWindow> self = this;
        const TUdpTarget target = UdpTarget();
        auto onHost = [self](const std::string& address) {
            // Called on the worker thread. Each address is copied into a lambda posted to the
            // window's thread, and the lambda does nothing if the window is gone by then.
            QMetaObject::invokeMethod(self, [self, address] {
                if (self) self->model_.AddHostNode(address);
            });
        };
        // Refused while another exchange runs: the tree keeps what it shows.
        if (!win_.RunJob(
                [onHost, cancel, target] { TfmSerial::SearchJob(onHost, cancel.get(), target); },
                [self] {
                    if (!self) return;
                    self->model_.EndSearch();
                    self->search_->setEnabled(true);
                }))
            return;
        // Replies are posted to this thread, so none is shown before the tree is cleared.
        cancel_ = cancel;
        // Reached only once RunJob has accepted the job; the window's cancel flag then points at
        // this search.
        model_.BeginSearch();
        search_->setEnabled(false);
    }

    void DoubleClicked(TTreeNode* node) {
        if (!node) return;
        // Nodes that do not fetch a list are imported, just as the import button would do.
        if (!model_.DoubleClickFetches(node)) {
            model_.importNode(node);
            return;
        }
        const std::string address = TfmSerial::NodeAddress(*node);
        // Shared between the worker, which fills it, and the completion, which reads it on the GUI
        // thread after the job ends.
        auto result = std::make_shared<TDeviceListResult>();
        tFileManage& files = app_.fileManage;
        const uint16_t port = model_.filePort;
        QPointer<TSerialWindow> self = this;
        // The worker lambda copies the address and port, and reaches the app's file manager by
        // reference.
        if (!win_.RunJob([&files, address, port,
                          result] { *result = TfmSerial::FetchJob(files, address, port); },
                         [self, address, result] {
                             if (!self) return;
                             self->model_.ShowDeviceList(address, *result);
                             // The host's root is found by its text, the address plus kHostSuffix,
                             // and is expanded to show the fetched list.
                             if (TTreeNode* host = FindRootByText(address + TfmSerial::kHostSuffix,
                                                                  self->model_.tvDevices))
                                 self->tree_->expand(self->adapter_->IndexOf(host));
                         }))
            return;
        // Runs only when the fetch has started, so the old list for this address is cleared while
        // the new one loads.
        model_.ClearDeviceList(address);
    }

    TfmMain& win_;
    TVeskApp& app_;
    TfmSerial model_;
    TNetworkChoice* network_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* import_ = nullptr;
    QTreeView* tree_ = nullptr;
    TTreeAdapter* adapter_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

namespace {

// Returns the existing window or makes a new one. A new window is parented to the main window,
// which owns it, and stays hidden until Open.
TSerialWindow& Window(TfmMain& win, TVeskApp& app) {
    // Only this file makes a child of that name.
    if (auto* d = win.findChild<QDialog*>(kObjectName, Qt::FindDirectChildrenOnly))
        return *static_cast<TSerialWindow*>(d);
    return *new TSerialWindow(win, app);
}

} // namespace

void ShowDiscoveryForm(TfmMain& win, TVeskApp& app) {
    Window(win, app).Open();
}

TfmSerial& DiscoveryModel(TfmMain& win, TVeskApp& app) {
    return Window(win, app).Model();
}

} // namespace vesk::ui
