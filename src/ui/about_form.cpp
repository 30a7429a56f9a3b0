/*
 * Shows a modal rich-text box with the program's version and a table of the libraries it uses: a
 * first row for Qt, with the runtime version from qVersion, then one row per CoreLibraries entry
 * giving name, version and licence.
 */
#include "ui/about_form.hpp"

#include "project/library_info.hpp"

#include <QMessageBox>
#include <QString>
#include <QtGlobal>

namespace vesk::ui {

void ShowAbout(QWidget* owner) {
    QString rows = QStringLiteral("<tr><td>Qt</td><td>%1</td><td>LGPL-3.0-only</td></tr>")
                       .arg(QString::fromLatin1(qVersion()));
    for (const auto& lib : CoreLibraries())
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(QString::fromStdString(lib.name), QString::fromStdString(lib.version),
                         QString::fromStdString(lib.licence));
    QMessageBox box(owner);
    box.setObjectName("AboutBox");
    box.setWindowTitle(QStringLiteral("关于"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>Vesk编辑器</b> 版本 %1").arg(QStringLiteral(VESK_VERSION)));
    box.setInformativeText(
        QStringLiteral("使用的库：<table cellspacing=4><tr><th align=left>名称</th>"
                       "<th align=left>版本</th><th align=left>许可证</th></tr>%1</table>")
            .arg(rows));
    box.setStandardButtons(QMessageBox::Ok);
    // exec blocks until Ok is pressed; the box is a local, so it is destroyed on return.
    box.exec();
}

} // namespace vesk::ui
