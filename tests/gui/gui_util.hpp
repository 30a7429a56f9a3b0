#pragma once
// Helpers for driving the real window offscreen: answer the next modal dialog, read the
// memo, find an in-place editor.
#include "shell/vesk_app.hpp"
#include "ui/forms.hpp"
#include "ui/main_window.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

// Runs f on the next modal dialog as soon as it is shown (f fills and closes it).
inline void AnswerNextDialog(std::function<void(QWidget*)> f) {
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, f] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w && started->elapsed() < 5000) return;
        timer->stop();
        timer->deleteLater();
        if (w) f(w);
    });
    timer->start();
}

// Runs f and returns the object names of the modal dialogs it opened (each is closed
// with reject as soon as it shows).
inline std::vector<std::string> ModalsDuring(const std::function<void()>& f) {
    std::vector<std::string> seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen.push_back(d->objectName().toStdString());
            d->reject();
        }
    });
    timer.start();
    f();
    timer.stop();
    return seen;
}

// Presses which on the next message box, also one shown over another dialog.
inline void AnswerNextBox(QMessageBox::StandardButton which) {
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, which] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && started->elapsed() < 5000) return;
        timer->stop();
        timer->deleteLater();
        if (box && box->button(which)) box->button(which)->click();
    });
    timer->start();
}

// Presses one button of the message box on screen.
inline void PressBoxButton(QWidget* w, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

// Shows the window and makes it the active one, so shortcuts and focus work as on a
// desktop.
inline void ShowActive(QWidget& w) {
    w.resize(1200, 800);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

template <class T> void Set(QWidget* dialog, const char* name, std::function<void(T*)> f) {
    T* w = dialog->findChild<T*>(name);
    ASSERT_NE(w, nullptr) << name;
    f(w);
}

inline void Click(QWidget* dialog, const char* name) {
    auto* b = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

inline std::vector<std::string> MemoLines(const ui::TfmMain& w) {
    QCoreApplication::processEvents();
    std::vector<std::string> out;
    for (const auto& l : w.Memo()->toPlainText().split('\n'))
        if (!l.isEmpty()) out.push_back(l.toStdString());
    return out;
}

inline bool MemoHas(const ui::TfmMain& w, const std::string& line) {
    for (const auto& l : MemoLines(w))
        if (l == line) return true;
    return false;
}

// The in-place editor open in a grid view (an earlier one may still await deletion).
template <class T> T* OpenEditor(QTableView* gv) {
    for (T* w : gv->viewport()->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// Picks an entry of a grid cell's in-place drop-down as the user does.
inline void PickInGrid(ui::TfmMain& win, TCategory category, int row, int col,
                       const QString& text) {
    QTableView* gv = win.Grid(category);
    QModelIndex cell = gv->model()->index(row - 1, col);
    gv->setCurrentIndex(cell);
    gv->edit(cell);
    auto* box = gv->viewport()->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
    QCoreApplication::processEvents();
}

// The whole program as vesk-editor makes it, with the bundled catalogue.
struct TEditorUnderTest {
    TEditorUnderTest() : app(std::string(VESK_BIN) + "/"), win(app.ws, app.ctl) {
        ui::BindForms(win, app);
        app.ctl.SwitchCategory(catDevices);
    }
    TVeskApp app;
    ui::TfmMain win;
};

} // namespace vesk::test
