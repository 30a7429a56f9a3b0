#include "ui/desktop_setup.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vesk::ui {

bool InstallQtTranslations(QApplication& app) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Every other text of the program is Chinese: a non-Chinese locale gets zh_CN too.
    QLocale locale = QLocale::system();
    if (locale.language() != QLocale::Chinese) locale = QLocale(QLocale::Chinese, QLocale::China);
    // Dates and sizes in Qt's dialogs follow the same language as their buttons.
    QLocale::setDefault(locale);
    auto* translator = new QTranslator(&app);
    if (translator->load(locale, "qtbase", "_", dir) ||
        translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", dir)) {
        QApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

const char* ChooseCjkFont(QApplication& app) {
    static const char* const families[] = {"Noto Sans CJK SC", "Noto Sans CJK TC",
                                           "WenQuanYi Micro Hei", "Droid Sans Fallback"};
    for (const char* family : families) {
        if (!QFontDatabase::hasFamily(family)) continue;
        QFont font = QApplication::font();
        font.setFamilies({family});
        app.setFont(font);
        return family;
    }
    return "";
}

} // namespace vesk::ui
