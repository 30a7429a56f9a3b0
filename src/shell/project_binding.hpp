#pragma once
// Connects the main window's project commands to the project manager's actions.
namespace vesk {

struct TProjectCommands;
class TProjectActions;

// Fills the main controller's hooks (all but the compile dialog); asOneChange runs a
// cascade over several editors as one undo step. actions must outlive hooks.
void BindProjectCommands(TProjectCommands& hooks, TProjectActions& actions);

} // namespace vesk
