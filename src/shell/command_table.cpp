/*
 * Maps names to commands, and a later registration under the same name replaces the earlier one.
 */
#include "shell/command_table.hpp"

namespace vesk {

void TCommandTable::Register(std::initializer_list<std::string> names, bool needsProject,
                             std::function<void()> run) {
    for (const auto& n : names)
        commands_[n] = TCommand{needsProject, run};
    if (onChanged) onChanged();
}

bool TCommandTable::Run(const std::string& name) const {
    auto it = commands_.find(name);
    if (it == commands_.end()) return false;
    // Without a needsProject check, commands that need a project run anyway.
    if (it->second.needsProject && needsProject && !needsProject()) return false;
    if (it->second.run) it->second.run();
    return true;
}

} // namespace vesk
