#pragma once
// Gives every core dialog of the program its Qt face, owned by the main window.
#include <string>

namespace vesk {
class TVeskApp;
}

namespace vesk::ui {

class TfmMain;

void BindForms(TfmMain& win, TVeskApp& app);

// The Open command for a file named on the command line (no dialog).
void OpenProjectFile(TVeskApp& app, const std::string& path);

} // namespace vesk::ui
