// Tolvenic: the main window by default, or a sub-command for scripted use.
#include "common/ProgramStart.h"
#include "common/widgets/DesktopLauncher.h"
#include "common/widgets/QtPrompter.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/windows/TFormDetect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTextStream>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ToolCommandLine::Command command = ToolCommandLine::parse(arguments);

    if (command.kind != ToolCommandLine::Kind::Window) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("Tolvenic v1.0");
        QTextStream out(stdout);
        QTextStream err(stderr);
        const int code = ToolCommandLine::run(command, out, err);
        out.flush();
        err.flush();
        return code;
    }

    // Without a display Qt would abort; say so and end as the monitor does.
    const char *advice = "start it on a desktop, or use the search and set commands (see tolvenic --help)";
    if (!ProgramStart::displayNamed()) {
        std::fprintf(stderr, "tolvenic: no display found; %s\n", advice);
        return ToolCommandLine::BadArguments;
    }
    std::unique_ptr<QApplication> application;
    {
        const ProgramStart::DisplayFailureGuard guard("tolvenic", advice, ToolCommandLine::BadArguments);
        application = std::make_unique<QApplication>(argc, argv);
    }
    QApplication &app = *application;
    QApplication::setApplicationName("Tolvenic v1.0");
    QApplication::setApplicationVersion(TOLVENIC_VERSION_TEXT);
    // The desktop matches the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName("tolvenic");
    QApplication::setWindowIcon(QIcon::fromTheme("tolvenic"));
    QtPrompter prompter;
    DesktopLauncher launcher;
    TFormDetect window(command.network, prompter, launcher);
    prompter.setParent(&window);
    window.show();
    return app.exec();
}
