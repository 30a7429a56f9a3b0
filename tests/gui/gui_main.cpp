#include "comm/udp_link.hpp"
#include "ui/desktop_setup.hpp"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tests see Qt's texts and the font as the editor's users do.
    vesk::ui::InstallQtTranslations(app);
    vesk::ui::ChooseCjkFont(app);
    // Searches of windows a test opens stay on loopback unless the test points them at
    // its gateway.
    vesk::SetUdpTarget({"127.0.0.1", 9});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
