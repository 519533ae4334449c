// One QApplication for every suite, on the offscreen platform unless told otherwise, test mode
// so that standard folders never point at the user's own, and PIN hashes at their lightest cost
// (one pass over 8 KiB) so that each PIN does not cost a quarter of a second.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KORDAVEL_PIN_HASH_COST"))
        qputenv("KORDAVEL_PIN_HASH_COST", "1,8");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
