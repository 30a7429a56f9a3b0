/*
 * Gives the compile dialog model its Qt face and points transfer progress at the main window's
 * gauge. BindCompileForm sets the model's onShowModal so each call builds a fresh modal dialog
 * with a host box, compile, download, compile-all and download-all buttons, a per-gateway progress
 * table and a report memo. Downloads run through win.RunJob and may end after their dialog closed,
 * so a TJobState shared by every dialog of this binding records whether one runs and which dialog
 * is showing; that dialog's action buttons stay disabled meanwhile. Progress from worker threads
 * reaches widgets only through queued invokeMethod calls checked by QPointer.
 */
#include "ui/compile_form.hpp"
#include "ui/form_util.hpp"

#include "project/compile_dialog.hpp"
#include "ui/main_window.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

namespace vesk::ui {

namespace {

// FormShow refills hostItems with the project's gateways; the caller gets its own copy.
TStrings ProjectHostsOf(TCompileDialog& m) {
    m.FormShow();
    return m.hostItems;
}

// A download outlives the dialog that started it; the dialog shown when it ends gets
// its buttons back.
struct TJobState {
    bool running = false;
    QPointer<QDialog> dialog;
};

// Compiles empty objs/ under a running download: no compile or second download then.
void ShowJobRunning(TJobState& s, bool running) {
    s.running = running;
    // With no dialog showing only the flag is kept; the next dialog applies it when it opens.
    if (!s.dialog) return;
    // All four action buttons are switched together, so neither a compile nor a second download
    // can start; the back button stays enabled.
    for (const char* name : {"Button1", "Button3", "CompileAllButton", "DownloadAllButton"})
        if (auto* b = s.dialog->findChild<QPushButton*>(name)) b->setEnabled(!running);
}

} // namespace

void BindGauge(TfmMain& win, std::function<void(int)>& onProgress,
               std::function<void(bool)>& onGauge) {
    // The gauge lives in the main window; transfers report from their worker thread.
    QPointer<QProgressBar> gauge = win.Gauge();
    // invokeMethod with the gauge as context queues the update to the gauge's thread; the inner
    // check covers a gauge destroyed before the queued call runs.
    onProgress = [gauge](int percent) {
        QMetaObject::invokeMethod(gauge, [gauge, percent] {
            if (gauge) gauge->setValue(percent);
        });
    };
    onGauge = [gauge](bool shown) {
        QMetaObject::invokeMethod(gauge, [gauge, shown] {
            if (gauge) gauge->setVisible(shown);
        });
    };
}

void BindCompileForm(TfmMain& win, TCompileDialog& m) {
    BindGauge(win, m.transfer.onProgress, m.transfer.onGauge);
    auto job = std::make_shared<TJobState>();
    m.onShowModal = [&win, &m, job] {
        QDialog d(&win);
        // QPointer to the stack dialog: it becomes null when d is destroyed on return, so a
        // download ending later never touches it.
        job->dialog = &d;
        d.setObjectName("TForm2");
        d.setWindowTitle(Q(TCompileDialog::kCaption));
        auto* form = new QFormLayout(&d);
        auto* hosts = new QComboBox(&d);
        hosts->setObjectName("ComboBox1");
        hosts->setEditable(true);
        for (const auto& h : m.hostItems)
            hosts->addItem(Q(h));
        hosts->setEditText(Q(m.hostAddress));
        hosts->setMinimumWidth(220);
        form->addRow(Q(TCompileDialog::kHostLabel), hosts);
        auto* row = new QHBoxLayout();
        auto* compile = new QPushButton(Q(TCompileDialog::kCompileCaption), &d);
        compile->setObjectName("Button1");
        auto* download = new QPushButton(Q(TCompileDialog::kDownloadCaption), &d);
        download->setObjectName("Button3");
        auto* back = new QPushButton(Q(TCompileDialog::kBackCaption), &d);
        back->setObjectName("Button2");
        auto* compileAll = new QPushButton(Q(TCompileDialog::kCompileAllCaption), &d);
        compileAll->setObjectName("CompileAllButton");
        auto* downloadAll = new QPushButton(Q(TCompileDialog::kDownloadAllCaption), &d);
        downloadAll->setObjectName("DownloadAllButton");
        row->addWidget(compile);
        row->addWidget(download);
        row->addWidget(compileAll);
        row->addWidget(downloadAll);
        row->addWidget(back);
        // A download still running from an earlier dialog leaves this dialog's buttons disabled
        // from the start.
        ShowJobRunning(*job, job->running);
        auto* error = ErrorLabel(&d);
        form->addRow(error);
        form->addRow(row);
        // One row per gateway while "全部下载" runs, then the report.
        auto* progress = new QTableWidget(0, 2, &d);
        progress->setObjectName("ProgressGrid");
        progress->setHorizontalHeaderLabels(
            {Q(TCompileDialog::kHostLabel).trimmed(), QStringLiteral("%")});
        progress->setEditTriggers(QAbstractItemView::NoEditTriggers);
        form->addRow(progress);
        auto* report = new QPlainTextEdit(&d);
        report->setObjectName("ReportMemo");
        report->setReadOnly(true);
        form->addRow(report);
        // Compiling all runs on the GUI thread; the report memo shows lastReport once it returns.
        QObject::connect(compileAll, &QPushButton::clicked, &d, [&] {
            m.CompileAllClick();
            report->setPlainText(Q(m.lastReport));
        });
        QObject::connect(downloadAll, &QPushButton::clicked, &d, [&] {
            QPointer<QTableWidget> grid = progress;
            // The table is rebuilt from the project's gateways, one row each starting at 0, so row
            // i matches the index i the progress callback reports.
            const TStrings hosts = ProjectHostsOf(m);
            grid->setRowCount(static_cast<int>(hosts.size()));
            for (int i = 0; i < static_cast<int>(hosts.size()); ++i) {
                grid->setItem(i, 0, new QTableWidgetItem(Q(hosts[static_cast<size_t>(i)])));
                grid->setItem(i, 1, new QTableWidgetItem(QStringLiteral("0")));
            }
            // The report text is shared between DownloadAllClick's job and the finish callback,
            // which copies it into lastReport after the job ends.
            auto text = std::make_shared<std::string>();
            auto run = m.DownloadAllClick(
                [grid](size_t i, int percent) {
                    QMetaObject::invokeMethod(grid, [grid, i, percent] {
                        if (grid && grid->item(static_cast<int>(i), 1))
                            grid->item(static_cast<int>(i), 1)->setText(QString::number(percent));
                    });
                },
                text);
            // An empty job means the download was refused; nothing starts and the buttons stay
            // enabled.
            if (!run) return;
            ShowJobRunning(*job, true);
            QPointer<QPlainTextEdit> memo = report;
            // The finish callback may run after this dialog and click handler are gone, so it
            // captures copies and a raw model pointer rather than references to these locals, and
            // checks the memo through QPointer.
            TCompileDialog* model = &m;
            // When RunJob returns false the buttons are enabled again at once.
            if (!win.RunJob([run] { run(); },
                            [job, memo, model, text] {
                                model->lastReport = *text;
                                if (memo) memo->setPlainText(Q(model->lastReport));
                                ShowJobRunning(*job, false);
                            },
                            QStringLiteral("下载全部网关")))
                ShowJobRunning(*job, false);
        });
        // The box text is copied into the model before each action and once more after the dialog
        // closes.
        auto take = [&] { m.hostAddress = hosts->currentText().toStdString(); };
        QObject::connect(compile, &QPushButton::clicked, &d, [&] {
            take();
            error->setVisible(false);
            m.CompileClick();
            // The box then shows hostAddress as CompileClick left it.
            hosts->setEditText(Q(m.hostAddress));
        });
        QObject::connect(download, &QPushButton::clicked, &d, [&] {
            take();
            TCompileDialog::TDownloadJob run;
            // CheckShowing puts what DownloadClick logs while refusing into the error label; run
            // stays empty then.
            CheckShowing(error, [&] { return static_cast<bool>(run = m.DownloadClick()); });
            hosts->setEditText(Q(m.hostAddress));
            if (!run) return;
            ShowJobRunning(*job, true);
            if (!win.RunJob([run] { run(); }, [job] { ShowJobRunning(*job, false); },
                            QStringLiteral("下载 ") + Q(m.hostAddress)))
                ShowJobRunning(*job, false);
        });
        QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);
        d.exec();
        take();
        // onShowModal returns false whichever way the dialog was closed.
        return false;
    };
}

} // namespace vesk::ui
