/*
 * Keeps the editor's recent-project list and the last file-dialog folder in QSettings. Each call
 * reads or writes through a fresh default QSettings, so these functions hold no state of their
 * own. AddRecentProject moves a path to the front of the list, removes duplicates and caps the
 * list at kMaxRecentProjects. RememberFolder stores the folder that LastFolder returns, and
 * StartPath falls back to LastFolder when a dialog field is blank.
 */
#include "ui/user_settings.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace vesk::ui {

namespace {
const char* kRecent = "recentProjects";
const char* kFolder = "lastFolder";

void StoreRecent(const QStringList& list) {
    QSettings().setValue(kRecent, list);
}
} // namespace

QStringList RecentProjects() {
    return QSettings().value(kRecent).toStringList();
}

void AddRecentProject(const QString& path) {
    // Storing the absolute path lets relative and absolute spellings of the same file collapse to
    // one entry.
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList list = RecentProjects();
    // Removing before prepending moves an existing entry to the front: adding b to [a,b,c] gives
    // [b,a,c].
    list.removeAll(full);
    list.prepend(full);
    while (list.size() > kMaxRecentProjects)
        list.removeLast();
    StoreRecent(list);
}

void RemoveRecentProject(const QString& path) {
    QStringList list = RecentProjects();
    // The path is matched exactly as given and is not made absolute, unlike in AddRecentProject.
    list.removeAll(path);
    StoreRecent(list);
}

void ClearRecentProjects() {
    StoreRecent({});
}

QString LastFolder() {
    const QString dir = QSettings().value(kFolder).toString();
    // Falls back to the home folder when nothing is stored or the stored path is no longer a
    // directory.
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QDir::homePath();
}

void RememberFolder(const QString& fileOrFolder) {
    if (fileOrFolder.isEmpty()) return;
    QFileInfo info(fileOrFolder);
    QSettings().setValue(kFolder, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString StartPath(const QString& field) {
    return field.trimmed().isEmpty() ? LastFolder() : field;
}

} // namespace vesk::ui
