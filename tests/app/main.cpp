// The window's tests need a running Qt application (with widgets, for the tray's menu); they draw on
// the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (!qEnvironmentVariableIsSet("PARLEVO_ARTEFACTS")) qputenv("PARLEVO_ARTEFACTS", PARLEVO_ARTEFACTS_DIR);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
