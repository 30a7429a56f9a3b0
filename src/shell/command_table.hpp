#pragma once
// Menu and toolbar commands by the object name of their menu item or button. A feature
// adds itself with one Register line; the window shows an unregistered command disabled.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vesk {

struct TCommand {
    bool needsProject = false;
    std::function<void()> run;
};

class TCommandTable {
  public:
    // Registers run under every name given (a menu item and its toolbar button).
    void Register(std::initializer_list<std::string> names, bool needsProject,
                  std::function<void()> run);
    bool Has(const std::string& name) const { return commands_.count(name) != 0; }
    // Runs a registered command; false when it is unknown or needs a project and none
    // is open (the check logs why).
    bool Run(const std::string& name) const;

    // Answers whether a project is open, logging "请先打开工程！" when not.
    std::function<bool()> needsProject;
    // Told after every registration, so the window can enable the command.
    std::function<void()> onChanged;

  private:
    std::map<std::string, TCommand> commands_;
};

} // namespace vesk
