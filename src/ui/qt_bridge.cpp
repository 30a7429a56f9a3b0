/*
 * Routes the core's log lines and questions to Qt widgets from any thread. Each call is packed
 * into a lambda that RunOnGui runs at once on the GUI thread or posts to it. Log calls return
 * without waiting. Prompts block the caller until the box closes, so the answer can be read back.
 * Widgets are held through QPointer copies, so a lambda that runs after its widget is gone does
 * nothing.
 */
#include "ui/qt_bridge.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>

namespace vesk::ui {

namespace {
bool OnGuiThread() {
    return QThread::currentThread() == qApp->thread();
}

// The direct call on the GUI thread matters: a blocking queued call made from that thread would
// wait on its own event loop.
template <class F> void RunOnGui(F f, bool wait) {
    if (OnGuiThread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, f, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}
} // namespace

void TMemoLog::Line(const std::string& text) {
    // Copied so the queued lambda, which may run after this call has returned, can see whether the
    // memo was destroyed in the meantime.
    QPointer<QPlainTextEdit> memo = memo_;
    QString line = QString::fromStdString(text);
    RunOnGui(
        [memo, line] {
            if (!memo) return;
            memo->appendPlainText(line);
            // The newest line stays in view, also after the user scrolled back.
            memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        },
        false);
}

void TMemoLog::Clear() {
    QPointer<QPlainTextEdit> memo = memo_;
    RunOnGui(
        [memo] {
            if (memo) memo->clear();
        },
        false);
}

TAnswer TQtPrompt::Ask(const std::string& text, bool withCancel) {
    return AskDetailed(text, {}, withCancel);
}

TAnswer TQtPrompt::AskDetailed(const std::string& text, const std::string& detail,
                               bool withCancel) {
    // The lambda writes this through its reference capture, which is valid only because the call
    // below blocks until the lambda has run.
    TAnswer answer = TAnswer::Cancel;
    QPointer<QWidget> owner = owner_;
    RunOnGui(
        [&] {
            auto buttons = QMessageBox::Yes | QMessageBox::No;
            if (withCancel) buttons |= QMessageBox::Cancel;
            QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                            QString::fromStdString(text), buttons, owner);
            if (!detail.empty()) box.setInformativeText(QString::fromStdString(detail));
            auto r = static_cast<QMessageBox::StandardButton>(box.exec());
            answer = r == QMessageBox::Yes  ? TAnswer::Yes
                     : r == QMessageBox::No ? TAnswer::No
                                            : TAnswer::Cancel;
            // Without a Cancel button, any result other than Yes or No is reported as No, so
            // callers asking without Cancel only ever see Yes or No.
            if (!withCancel && answer == TAnswer::Cancel) answer = TAnswer::No;
        },
        true);
    return answer;
}

void TQtPrompt::Message(const std::string& text, const std::string& caption) {
    QPointer<QWidget> owner = owner_;
    RunOnGui(
        [&] {
            QMessageBox::warning(
                owner, caption.empty() ? QStringLiteral("提示") : QString::fromStdString(caption),
                QString::fromStdString(text));
        },
        true);
}

void TQtPrompt::Information(const std::string& text, const std::string& caption) {
    QPointer<QWidget> owner = owner_;
    RunOnGui(
        [&] {
            QMessageBox::information(
                owner, caption.empty() ? QStringLiteral("提示") : QString::fromStdString(caption),
                QString::fromStdString(text));
        },
        true);
}

} // namespace vesk::ui
