#include "comm/udp_link.hpp"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Searches of windows a test opens stay on loopback unless the test points them at
    // its gateway.
    vesk::SetUdpTarget({"127.0.0.1", 9});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
