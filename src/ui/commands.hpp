#pragma once
// The online tools' commands: one line each, opening the tool's window.
namespace vesk {
class TVeskApp;
}

namespace vesk::ui {

class TfmMain;

void RegisterToolCommands(TfmMain& win, TVeskApp& app);

} // namespace vesk::ui
