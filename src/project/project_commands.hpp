#pragma once
// The project commands of the main window (New, Open, Save, Save as, Close, Undo, Redo)
// with their dialogs. The window only shows the dialogs and calls these.
#include "common/dialog.hpp"
#include "project/application.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vesk {

// "新建工程": directory ("路径： ") and name (" 名称 ：").
class TfmNewProject : public TDialog {
  public:
    static constexpr const char* kCaption = "新建工程";
    TfmNewProject();
    std::string directory;
    std::string name = "default";
};

// "打开工程": the project file ("路径： ", at most 255 characters).
class TfmOpenFile : public TDialog {
  public:
    static constexpr const char* kCaption = "打开工程";
    static constexpr const char* kFilter = "All files (*.xml)|*.xml";
    static constexpr size_t kMaxLength = 255;
    std::string fileName;
    // "确定" closes the dialog only when the named file exists.
    bool CanAccept() const;
    // Why "确定" does not close the dialog; empty when it does.
    std::string Problem() const;
};

// The directory the new-project dialog starts with: the user's home directory.
std::string DefaultProjectDirectory();

class TProjectActions {
  public:
    explicit TProjectActions(TApplicationVesk& app);

    TfmNewProject newProject;
    TfmOpenFile openFile;
    // The save dialog of Save as (default extension ".xml", filter "*.xml|*.xml"): the
    // chosen path, or none for Cancel.
    std::function<std::optional<std::string>()> onSaveAsPath;

    // Logs "请先打开工程！" and answers false when no project is open.
    bool NeedProject() const;

    void New();
    void Open();
    // Open of a file named without the dialog (a recent project, the command line);
    // a missing file is logged. True when it became the open project.
    bool OpenPath(const std::string& path);
    // False when there is no open project or the file could not be written (logged).
    bool Save();
    void SaveAs();
    // "是否保存工程" Yes/No/Cancel, asked only when there are unsaved changes; false when
    // the project stays open (Cancel, or a
    // save that failed).
    bool Close();
    void Undo();
    void Redo();
    // The close query's two halves: save (false when it failed) and close unsaved.
    bool SaveForClose();
    void CloseWithoutSave();
    TApplicationVesk& App() { return app_; }

  private:
    bool AskSaveAndMayGoOn();
    bool Load(const std::string& path);

    TApplicationVesk& app_;
};

} // namespace vesk
