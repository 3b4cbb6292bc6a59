// calderbeam-sim: a fleet of simulated devices reporting to a monitor on loopback.
#include "common/Clock.h"
#include "common/StopSignals.h"
#include "sim/logic/ControlChannel.h"
#include "sim/logic/Fleet.h"
#include "sim/logic/SimCommandLine.h"
#include "sim/logic/SimExitStatus.h"
#include "sim/logic/ToolAgent.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

namespace {

void printLine(const QString &line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    // Created first, since the signal handling, sockets and event loop below all need the
    // application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("calderbeam-sim"));

    SimCommandLine commandLine;
    // A parse error ends the run with BadArguments and a hint, before any socket is opened.
    if (!commandLine.parse(app.arguments())) {
        QTextStream(stderr) << "calderbeam-sim: " << commandLine.error() << "\n"
                            << "Try 'calderbeam-sim --help'.\n";
        return SimExit::BadArguments;
    }
    // Help and version print and exit with Stopped without starting the fleet.
    if (commandLine.helpRequested()) {
        printLine(SimCommandLine::helpText());
        return SimExit::Stopped;
    }
    if (commandLine.versionRequested()) {
        printLine(SimCommandLine::versionText());
        return SimExit::Stopped;
    }

    // SIGINT, SIGTERM, SIGHUP and SIGQUIT end the event loop, so the fleet stops cleanly and the
    // program exits with 0.
    StopSignals stop;
    QObject::connect(&stop, &StopSignals::stopRequested, &app, &QCoreApplication::quit);

    const FleetOptions &options = commandLine.options();
    Fleet fleet(options, SystemClock::instance());
    QObject::connect(&fleet, &Fleet::logLine, &app, printLine);
    // Queued, so a quit asked for while the fleet handles a command takes effect once control is
    // back in the event loop.
    QObject::connect(&fleet, &Fleet::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    QString error;
    // A fleet that cannot open its sockets ends the run with SocketUnavailable.
    if (!fleet.start(&error)) {
        QTextStream(stderr) << "calderbeam-sim: " << error << "\n";
        return SimExit::SocketUnavailable;
    }
    ToolAgent toolAgent(fleet);
    // The tool agent logs only in verbose mode, while fleet log lines always print.
    if (options.verbose)
        QObject::connect(&toolAgent, &ToolAgent::logLine, &app, printLine);
    // Firmware faults name devices, so they are checked against the started fleet and an unknown
    // device counts as a bad argument.
    if (!toolAgent.setFirmwareFaults(options.firmwareFaults, &error)) {
        QTextStream(stderr) << "calderbeam-sim: " << error << "\n";
        return SimExit::BadArguments;
    }
    if (!toolAgent.open(options.toolBind, options.toolPort, &error)) {
        QTextStream(stderr) << "calderbeam-sim: " << error << "\n";
        return SimExit::SocketUnavailable;
    }
    // The devices' own addresses listen on the port the responder got (--tool-port 0 lets
    // the system choose it, so that parallel runs never guess a free port).
    if (!toolAgent.openDeviceAddresses(toolAgent.localPort(), &error))
        QTextStream(stderr) << "calderbeam-sim: warning: " << error << "\n";
    // The port is printed only when the system chose it, since otherwise it was given on the
    // command line.
    if (options.toolPort == 0)
        printLine(QStringLiteral("calderbeam-sim: tool responder on %1 port %2")
                      .arg(options.toolBind.toString())
                      .arg(toolAgent.localPort()));
    printLine(QStringLiteral("calderbeam-sim: %1 devices reporting to %2:%3")
                  .arg(fleet.deviceCount())
                  .arg(options.monitorAddress.toString())
                  .arg(options.monitorPort));
    if (options.verbose) {
        for (const QString &line : fleet.describe())
            printLine(line);
    }

    // Commands come as lines on standard input; an empty reply prints nothing.
    ControlChannel control(STDIN_FILENO);
    QObject::connect(&control, &ControlChannel::lineReceived, &fleet, [&](const QString &line) {
        const QString reply = fleet.executeCommand(line);
        if (!reply.isEmpty())
            printLine(reply);
    });

    // The exit code comes from the event loop, which quit ends with 0.
    const int code = app.exec();
    if (options.verbose)
        printLine(QStringLiteral("calderbeam-sim: stopped"));
    return code;
}
