#pragma once
// What the upload and read-back dialogs share: a path row with its "…" button and the
// start / "取消" / back buttons of a transfer that can be abandoned.
#include "ui/form_util.hpp"
#include "ui/tool_runner.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace vesk::ui {

struct TPathRow {
    QLineEdit* edit;
    QToolButton* browse;
};

// A labelled line edit with a "…" button; the button is named objectName + "Button".
inline TPathRow AddPathRow(QDialog& d, QFormLayout* form, const char* label,
                           const std::string& text, const QString& objectName) {
    auto* edit = new QLineEdit(Q(text), &d);
    edit->setObjectName(objectName);
    auto* browse = new QToolButton(&d);
    browse->setObjectName(objectName + "Button");
    browse->setText(QStringLiteral("…"));
    auto* row = new QHBoxLayout();
    row->addWidget(edit, 1);
    row->addWidget(browse);
    form->addRow(Q(label), row);
    return {edit, browse};
}

class TTransferButtons {
  public:
    // The start button (Button1), "取消" (btnCancel, enabled only while a transfer runs)
    // and the back button (Button2, closes the dialog).
    TTransferButtons(QDialog& d, QFormLayout* form, const char* startCaption,
                     const char* backCaption)
        : start(new QPushButton(Q(startCaption), &d)),
          cancel(new QPushButton(QStringLiteral("取消"), &d)) {
        start->setObjectName("Button1");
        cancel->setObjectName("btnCancel");
        cancel->setEnabled(false);
        auto* back = new QPushButton(Q(backCaption), &d);
        back->setObjectName("Button2");
        auto* row = new QHBoxLayout();
        row->addWidget(start);
        row->addWidget(cancel);
        row->addWidget(back);
        form->addRow(row);
        QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);
    }

    // Runs the job with "取消" enabled until it ends; after runs on the GUI thread then.
    void Run(TfmMain& win, TToolJob job, QPushButton* button, std::function<void()> after = {}) {
        QPointer<QPushButton> guard = cancel;
        cancel->setEnabled(true);
        if (!RunTool(win, std::move(job), button, [guard, after] {
                if (guard) guard->setEnabled(false);
                if (after) after();
            }))
            cancel->setEnabled(false);
    }

    QPushButton* start;
    QPushButton* cancel;
};

} // namespace vesk::ui
