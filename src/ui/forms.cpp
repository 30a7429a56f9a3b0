#include "ui/forms.hpp"

#include "common/blocking.hpp"
#include "shell/vesk_app.hpp"
#include "ui/commands.hpp"
#include "ui/compile_form.hpp"
#include "ui/grid_csv_forms.hpp"
#include "ui/main_window.hpp"
#include "ui/project_forms.hpp"
#include "ui/scene_forms.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace vesk::ui {

void BindForms(TfmMain& win, TVeskApp& app) {
    BindProjectForms(&win, app.actions);
    BindCompileForm(win, app.compileForm);
    BindGridCsvForms(&win, app.gridCsv);
    BindGauge(win, app.fileManage.onProgress, app.fileManage.onGauge);
    BindDevNameForm(&win, app.devices.Dialog());
    BindAddressForm(&win, app.addressForm);
    BindOptionForm(&win, app.optionForm);
    BindTimeForm(&win, app.timeForm);
    RegisterToolCommands(win, app);
    BindNumberItemForm(&win, app.scenes.SceneDialog(), "TfmSceneName");
    BindHostAddressForm(&win, app.scenes.HostDialog(), "TfmNewScene", "网关");
    BindNumberItemForm(&win, app.timers.TimerDialog(), "TfmNewTimerContext");
    BindHostAddressForm(&win, app.timers.HostDialog(), "TfmNewTimerHost", "网关");
    // An edit on a large project does not wait for its snapshot to be written.
    app.project.WriteSnapshotsInBackground([](std::function<void()> tell) {
        QMetaObject::invokeMethod(qApp, std::move(tell), Qt::QueuedConnection);
    });

    // Opening a large project reads and checks the file while the window stays live.
    app.project.aside = [w = QPointer<TfmMain>(&win)](const std::function<void()>& work) {
        if (w)
            w->RunAside(work);
        else
            work();
    };

    // An exchange a dialog waits for runs on a worker thread; the window keeps
    // repainting, and input to it waits until the exchange is done.
    SetBlockingRunner([&win](const std::function<void()>& work) {
        if (QThread::currentThread() != qApp->thread()) {
            work();
            return;
        }
        QEventLoop loop;
        QThread* worker = QThread::create(work);
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        win.setEnabled(false);
        win.ShowActivity(QStringLiteral("与网关通讯"));
        worker->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        delete worker;
        win.ShowActivity({});
        win.setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
}

} // namespace vesk::ui

namespace vesk::ui {

void OpenProjectFile(TVeskApp& app, const std::string& path) {
    app.actions.OpenPath(path);
}

} // namespace vesk::ui
