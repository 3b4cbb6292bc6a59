#include "common/RootFolder.h"
#include "monitor/app/HeadlessMonitor.h"
#include "monitor/app/windows/GuiEntry.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // The mode decides the application object: the headless monitor needs no display.
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--headless")
            headless = true;

    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");

    std::unique_ptr<QCoreApplication> app;
    if (headless || !display)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName("Corvanel");
    QCoreApplication::setOrganizationName("Norvaltech");
    QCoreApplication::setApplicationVersion(CORVANEL_VERSION_TEXT);

    QCommandLineParser parser;
    parser.setApplicationDescription("Corvanel: the monitor of a fleet of Calderbeam device servers.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({"headless", "Run the engine with no window and no login; stop with SIGINT or SIGTERM."});
    parser.addOption({"root", "Root folder of all files (before CORVANEL_ROOT and the configuration file).", "DIR"});
    parser.process(*app);

    const QString root = RootFolder::resolve(parser.value("root"));
    if (headless)
        return runHeadless(root);
    if (!display) {
        std::fprintf(stderr, "corvanel: no display found; start it on a desktop, or run it with --headless\n");
        return 2;
    }
    return runWithWindows(static_cast<QApplication &>(*app), root);
}
