#pragma once
// What the editor remembers between runs (QSettings): recent projects and the folder
// the file dialogs last used.
#include <QString>
#include <QStringList>

namespace vesk::ui {

inline constexpr int kMaxRecentProjects = 8;

// Newest first.
QStringList RecentProjects();
void AddRecentProject(const QString& path);
void RemoveRecentProject(const QString& path);
void ClearRecentProjects();

// The folder a file dialog starts in when its field names none; home at first.
QString LastFolder();
// Remembers the folder of a chosen file, or the chosen folder itself.
void RememberFolder(const QString& fileOrFolder);
// Where a file dialog starts: the field's own path when it has one, else LastFolder().
QString StartPath(const QString& field);

} // namespace vesk::ui
