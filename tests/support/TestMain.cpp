// One main for every test executable: a Qt application object first (widget tests
// get a QApplication on the offscreen platform), then GoogleTest.
#include <gtest/gtest.h>

#ifdef TEST_WITH_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TEST_WITH_WIDGETS
    // Widget tests need no display; test discovery at build time runs without the
    // test environment, so the platform is chosen here too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
