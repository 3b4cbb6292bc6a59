/*
 * Starts the monitor. It picks a console or a widget application before parsing anything, reads
 * the options, and answers --help and --version. It then checks --http, the display and the root
 * folder, and takes the root folder's lock. Last, it hands over to the headless or the windowed
 * run. Every early exit returns one of the monitor's exit codes, with the error on standard error.
 */
#include "common/ProgramStart.h"
#include "common/RootFolder.h"
#include "common/RootLock.h"
#include "common/widgets/QtPrompter.h"
#include "monitor/app/ExitCodes.h"
#include "monitor/app/HeadlessMonitor.h"
#include "monitor/app/windows/GuiEntry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

// Printed after the generated help text and before the table of exit statuses.
const char *const helpEpilogue =
    "\n"
    "The root folder is, in this order: --root DIR, the environment variable\n"
    "CORVANEL_ROOT, the key RootPath in $XDG_CONFIG_HOME/Norvaltech/Corvanel.conf\n"
    "(~/.config when XDG_CONFIG_HOME is not set), else $XDG_DATA_HOME/Corvanel\n"
    "(~/.local/share/Corvanel). One monitor at a time uses a root folder.\n"
    "\n"
    "The HTTP endpoint (metrics for Prometheus at /metrics) follows section [Http]\n"
    "of Cfg/Config.ini: enabled (1), address (127.0.0.1), port (9418). One that\n"
    "cannot be opened is logged; the monitor goes on without it.\n"
    "\n";

void printError(const QString &text) { std::fprintf(stderr, "corvanel: %s\n", qPrintable(text)); }

} // namespace

int main(int argc, char **argv)
{
    // The mode decides the application object: the headless monitor needs no display.
    bool headless = false;
    // Scanned by hand because the parser needs the application object, and the kind of object
    // depends on this; any argument equal to --headless counts, wherever it stands.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--headless")
            headless = true;

    const bool display = ProgramStart::displayNamed();

    std::unique_ptr<QCoreApplication> app;
    // With no display a console application is made even when windows were asked for, so argument
    // errors and the no-display error below can still be printed.
    if (headless || !display) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        const ProgramStart::DisplayFailureGuard guard("corvanel", "start it on a desktop, or run it with --headless",
                                                      ExitNoDisplay);
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName("Corvanel");
    QCoreApplication::setOrganizationName("Norvaltech");
    QCoreApplication::setApplicationVersion(CORVANEL_VERSION_TEXT);

    QCommandLineParser parser;
    parser.setApplicationDescription("Corvanel: the monitor of a fleet of Calderbeam device servers.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption({"headless", "Run the engine with no window and no login; stop with SIGINT, SIGTERM, SIGHUP or SIGQUIT."});
    parser.addOption({"root", "Root folder of all files (before CORVANEL_ROOT and the configuration file).", "DIR"});
    parser.addOption({"http", "Serve HTTP on ADDRESS:PORT instead of [Http] of Config.ini (port 0: any free port, "
                              "printed at start).", "ADDRESS:PORT"});
    // Unknown options or a missing option value end here with status 2.
    if (!parser.parse(app->arguments())) {
        printError(parser.errorText());
        std::fprintf(stderr, "Try 'corvanel --help'.\n");
        return ExitUsage;
    }
    // help-all is registered by addHelpOption; here it prints the same text as --help, followed by
    // the epilogue and the exit statuses.
    if (parser.isSet(help) || parser.isSet("help-all")) {
        const QString text = ProgramStart::withPlainProgramName(parser.helpText(), app->arguments().value(0));
        std::printf("%s%s%s", qPrintable(text), helpEpilogue, qPrintable(ExitStatusText::help(monitorExitStatuses)));
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("corvanel %s\n", CORVANEL_VERSION_TEXT);
        return ExitOk;
    }
    // No positional arguments are taken; only the first unexpected one is named.
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
        std::fprintf(stderr, "Try 'corvanel --help'.\n");
        return ExitUsage;
    }

    std::optional<HttpSettings> http;
    // A bad ADDRESS:PORT is refused before any folder is touched.
    if (parser.isSet("http")) {
        QString error;
        http = HttpSettings::fromListenText(parser.value("http"), &error);
        if (!http) {
            printError(error);
            return ExitUsage;
        }
    }

    const QString root = RootFolder::resolve(parser.value("root"));
    // Checked after the options, so --help, --version and argument errors work without a display.
    if (!headless && !display) {
        printError("no display found; start it on a desktop, or run it with --headless");
        return ExitNoDisplay;
    }

    // Two monitors on one root folder would overwrite each other's files: the lock
    // is taken before anything is read, and held until the process ends.
    if (!QDir().mkpath(root)) {
        printError(QStringLiteral("cannot create the root folder %1").arg(root));
        return ExitRootUnusable;
    }
    RootLock lock(root);
    if (!lock.tryLock()) {
        const QString text = lock.refusal();
        printError(text);
        // Windowed mode also shows the refusal in a warning box; reaching here without --headless
        // means a display was found.
        if (!headless) {
            QtPrompter prompter;
            prompter.message(Prompter::Box::Warning, text);
        }
        return ExitRootUnusable;
    }

    if (headless)
        return runHeadless(root, http);
    // The cast holds because this line is reached only with a display and without --headless, the
    // case where a QApplication was created.
    return runWithWindows(static_cast<QApplication &>(*app), root, http);
}
