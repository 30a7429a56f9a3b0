#include "comm/udp_link.hpp"
#include "project/application.hpp"
#include "ui/desktop_setup.hpp"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every undo snapshot is also built whole and compared, here and in the programs the
    // tests start.
    qputenv("VESK_CHECK_SNAPSHOTS", "1");
    vesk::TApplicationVesk::checkSnapshots = true;
    // What the window remembers (recent projects, folders, geometry) goes to a folder of
    // this run, never to the user's own settings.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    // The tests see Qt's texts and the font as the editor's users do.
    vesk::ui::InstallQtTranslations(app);
    vesk::ui::ChooseCjkFont(app);
    QApplication::setOrganizationName("vesk-test");
    QApplication::setApplicationName("vesk-gui-tests");
    // Searches of windows a test opens stay on loopback unless the test points them at
    // its gateway.
    vesk::SetUdpTarget({"127.0.0.1", 9});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
