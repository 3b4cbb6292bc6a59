// calderbeam-sim: a fleet of simulated devices reporting to a monitor on loopback.
#include "common/Clock.h"
#include "sim/logic/ControlChannel.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/SimCommandLine.h"
#include "sim/logic/ToolAgent.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void printLine(const QString &line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("calderbeam-sim"));

    SimCommandLine commandLine;
    if (!commandLine.parse(app.arguments())) {
        QTextStream(stderr) << "calderbeam-sim: " << commandLine.error() << "\n"
                            << "Try 'calderbeam-sim --help'.\n";
        return 2;
    }
    if (commandLine.helpRequested()) {
        printLine(SimCommandLine::helpText());
        return 0;
    }

    // SIGINT and SIGTERM end the event loop through a socket pair, so the fleet
    // stops cleanly and the program exits with 0.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        QTextStream(stderr) << "calderbeam-sim: cannot set up signal handling\n";
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });

    const FleetOptions &options = commandLine.options();
    Fleet fleet(options, SystemClock::instance());
    QObject::connect(&fleet, &Fleet::logLine, &app, printLine);
    QObject::connect(&fleet, &Fleet::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    QString error;
    if (!fleet.start(&error)) {
        QTextStream(stderr) << "calderbeam-sim: " << error << "\n";
        return 1;
    }
    ToolAgent toolAgent(fleet);
    if (options.verbose)
        QObject::connect(&toolAgent, &ToolAgent::logLine, &app, printLine);
    if (!toolAgent.open(options.toolBind, options.toolPort, &error)) {
        QTextStream(stderr) << "calderbeam-sim: " << error << "\n";
        return 1;
    }
    printLine(QStringLiteral("calderbeam-sim: %1 devices reporting to %2:%3")
                  .arg(fleet.deviceCount())
                  .arg(options.monitorAddress.toString())
                  .arg(options.monitorPort));
    if (options.verbose) {
        for (const QString &line : fleet.describe())
            printLine(line);
    }

    ControlChannel control(STDIN_FILENO);
    QObject::connect(&control, &ControlChannel::lineReceived, &fleet, [&](const QString &line) {
        const QString reply = fleet.executeCommand(line);
        if (!reply.isEmpty())
            printLine(reply);
    });

    const int code = app.exec();
    if (options.verbose)
        printLine(QStringLiteral("calderbeam-sim: stopped"));
    return code;
}
