#pragma once
// Small pieces every dialog face uses.
#include "tools/host_choice.hpp"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <string>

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

} // namespace vesk::ui
