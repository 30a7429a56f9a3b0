#include "ui/qt_bridge.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QThread>

namespace vesk::ui {

namespace {
bool OnGuiThread() {
    return QThread::currentThread() == qApp->thread();
}

template <class F> void RunOnGui(F f, bool wait) {
    if (OnGuiThread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, f, wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}
} // namespace

void TMemoLog::Line(const std::string& text) {
    QPointer<QPlainTextEdit> memo = memo_;
    QString line = QString::fromStdString(text);
    RunOnGui(
        [memo, line] {
            if (memo) memo->appendPlainText(line);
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
    TAnswer answer = TAnswer::Cancel;
    QPointer<QWidget> owner = owner_;
    RunOnGui(
        [&] {
            auto buttons = QMessageBox::Yes | QMessageBox::No;
            if (withCancel) buttons |= QMessageBox::Cancel;
            auto r = QMessageBox::question(owner, QStringLiteral("提示"),
                                           QString::fromStdString(text), buttons);
            answer = r == QMessageBox::Yes  ? TAnswer::Yes
                     : r == QMessageBox::No ? TAnswer::No
                                            : TAnswer::Cancel;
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
