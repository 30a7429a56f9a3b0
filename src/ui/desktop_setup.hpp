#pragma once
// What the editor sets up once per process so it looks the same on every desktop.

class QApplication;

namespace vesk::ui {

// Qt's own texts (buttons, file dialogs, context menus) in the system's Chinese locale,
// else in zh_CN; returns false when no translation could be loaded.
bool InstallQtTranslations(QApplication& app);

// The CJK face every widget uses, chosen by name so a fresh machine renders like ours;
// returns the family that was set, or an empty string when none is installed.
const char* ChooseCjkFont(QApplication& app);

} // namespace vesk::ui
