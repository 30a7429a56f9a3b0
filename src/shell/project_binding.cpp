/*
 * Wires each project command hook to a TProjectActions call through a captured pointer, so every
 * hook is only valid while actions lives. The application's state-change event is routed back to
 * whatever onStateChanged the hooks hold when it fires.
 */
#include "shell/project_binding.hpp"

#include "project/project_commands.hpp"
#include "shell/main_controller.hpp"

namespace vesk {

void BindProjectCommands(TProjectCommands& hooks, TProjectActions& actions) {
    TProjectActions* a = &actions;
    hooks.isOpen = [a] { return a->App().IsOpen(); };
    hooks.newProject = [a] { a->New(); };
    hooks.openProject = [a] { a->Open(); };
    hooks.save = [a] { a->Save(); };
    hooks.saveAs = [a] { a->SaveAs(); };
    hooks.close = [a] { a->Close(); };
    hooks.undo = [a] { a->Undo(); };
    hooks.redo = [a] { a->Redo(); };
    // The batch lives exactly as long as change() runs, so every edit made inside it is grouped
    // until the batch is destroyed on return.
    hooks.asOneChange = [a](const std::function<void()>& change) {
        TApplicationVesk::TChangeBatch batch(a->App());
        change();
    };
    hooks.saveForClose = [a] { return a->SaveForClose(); };
    hooks.closeWithoutSave = [a] { a->CloseWithoutSave(); };
    hooks.openPath = [a](const std::string& path) { return a->OpenPath(path); };
    hooks.isModified = [a] { return a->App().IsModified(); };
    hooks.settle = [a] { a->App().WaitForSnapshots(); };
    // A closed project reports an empty path instead of asking the application for one.
    hooks.path = [a] { return a->App().IsOpen() ? a->App().ProjectPath() : std::string(); };
    TProjectCommands* h = &hooks;
    // h is read when the event fires, not now, so a hook assigned to hooks.onStateChanged later is
    // still called; an unset one is skipped.
    a->App().onStateChanged = [h] {
        if (h->onStateChanged) h->onStateChanged();
    };
}

} // namespace vesk
