#pragma once
// Small pieces every dialog face uses.
#include "common/log.hpp"
#include "tools/host_choice.hpp"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace vesk::ui {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

// "确定"/"取消"-style buttons named Button1 (accept) and Button2 (reject). The caller
// connects accepted() to its own check; rejected() closes the dialog.
inline QDialogButtonBox* OkCancel(QDialog* d, const QString& ok, const QString& cancel) {
    auto* box = new QDialogButtonBox(d);
    auto* okButton = box->addButton(ok, QDialogButtonBox::AcceptRole);
    okButton->setObjectName("Button1");
    okButton->setDefault(true);
    box->addButton(cancel, QDialogButtonBox::RejectRole)->setObjectName("Button2");
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// The editable host drop-down of the online tools.
inline QComboBox* NewHostBox(QWidget* parent, const char* objectName, int minimumWidth = 200) {
    auto* hosts = new QComboBox(parent);
    hosts->setObjectName(objectName);
    hosts->setEditable(true);
    hosts->setMinimumWidth(minimumWidth);
    return hosts;
}

// Shows the hosts offered and the one chosen.
inline void ShowHosts(QComboBox* hosts, const THostChoice& choice) {
    hosts->clear();
    for (const auto& h : choice.hostItems)
        hosts->addItem(Q(h));
    hosts->setEditText(Q(choice.hostAddress));
}

// A hidden line for why a dialog refused its input, shown beside the fields.
inline QLabel* ErrorLabel(QWidget* parent) {
    auto* error = new QLabel(parent);
    error->setObjectName("ErrorLabel");
    error->setWordWrap(true);
    error->setStyleSheet("color: #b00020;");
    error->setVisible(false);
    return error;
}

// Runs a dialog's check; what it logs on refusal also shows in error (the log keeps it).
// Only this thread's lines are taken: a gateway exchange may log meanwhile.
inline bool CheckShowing(QLabel* error, const std::function<bool()>& check) {
    struct TTee : ILogSink {
        ILogSink* next = nullptr;
        std::vector<std::string> lines;
        void Line(const std::string& text) override {
            lines.push_back(text);
            if (next) next->Line(text);
        }
        void Clear() override {
            if (next) next->Clear();
        }
    } tee;
    tee.next = CurrentLogSink();
    bool ok = false;
    {
        TThreadLogScope scope(&tee);
        ok = check();
    }
    QStringList lines;
    for (const auto& l : tee.lines)
        lines << QString::fromStdString(l);
    error->setText(lines.join('\n'));
    error->setVisible(!ok && !lines.isEmpty());
    return ok;
}

} // namespace vesk::ui
