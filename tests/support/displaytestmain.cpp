#include <QApplication>
#include <gtest/gtest.h>

// Window tests that need a real display (xvfb-run): the platform the environment gives.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RingWatch"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
