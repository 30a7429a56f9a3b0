#pragma once
// Runs an online tool's job: its exchange off the GUI thread through the main window
// (one at a time), its result on the GUI thread.
#include "tools/tool_job.hpp"
#include "ui/main_window.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vesk::ui {

// button (if any) is disabled while the job runs; after runs on the GUI thread when the
// job is done (also when there was nothing to send). False when the window refused it.
inline bool RunTool(TfmMain& win, TToolJob job, QWidget* button = nullptr,
                    std::function<void()> after = {}) {
    if (!job.work) {
        if (job.done) job.done();
        if (after) after();
        return static_cast<bool>(job);
    }
    QPointer<QWidget> b = button;
    // The status bar names the tool and the button that started it.
    QString what;
    if (button) {
        what = button->window()->windowTitle();
        if (auto* ab = qobject_cast<QAbstractButton*>(button); ab && !ab->text().isEmpty())
            what += QStringLiteral("：") + ab->text();
    }
    if (b) b->setEnabled(false);
    const bool started = win.RunJob(
        job.work,
        [done = job.done, b, after] {
            if (done) done();
            if (b) b->setEnabled(true);
            if (after) after();
        },
        what);
    if (!started && b) b->setEnabled(true);
    return started;
}

} // namespace vesk::ui
