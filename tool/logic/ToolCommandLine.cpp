/*
 * Turns the arguments of a run without a window into a Command and runs it, mapping each result to
 * an exit status. parse first settles --help and --version, then strips the network options, then
 * dispatches on the verb. Every parse error becomes an Invalid command, which run reports on the
 * error stream. Search and upgrade run their own event loop until a deadline or the transfer's
 * end, and set sends one datagram and returns.
 */
#include "tool/logic/ToolCommandLine.h"

#include "tool/logic/CommandArguments.h"
#include "tool/logic/CommandDeadline.h"
#include "tool/logic/DeviceSearch.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"

#include <QEventLoop>
#include <QTextStream>
#include <QtEndian>

namespace {
// Builds the Command that run reports as a usage error; every other field keeps its default.
ToolCommandLine::Command invalid(const QString &error)
{
    ToolCommandLine::Command command;
    command.kind = ToolCommandLine::Kind::Invalid;
    command.error = error;
    return command;
}

// The address a typed IPv4 text stands for, read as the codec writes it.
QHostAddress addressOf(const QString &ip)
{
    // Four bytes of the codec's output are read in network order, so callers pass only text that
    // FieldCodec::isValidIp accepted.
    const QByteArray bytes = FieldCodec::ipFromText(ip);
    return QHostAddress(qFromBigEndian<quint32>(bytes.constData()));
}

// Reads "--name value" pairs; an unknown option or a missing value is an error.
std::optional<QString> readPairs(const QStringList &arguments, const QStringList &known, QMap<QString, QString> &values)
{
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        const int equals = name.indexOf('=');
        if (name.startsWith("--") && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (known.contains(name)) {
            return QStringLiteral("%1 needs a value").arg(name);
        }
        if (!known.contains(name))
            return QStringLiteral("unknown argument '%1'").arg(name);
        values[name] = value;
    }
    return std::nullopt;
}

// Takes the command by value so the network options that parse already read stay in the result.
ToolCommandLine::Command parseUpgrade(const QStringList &arguments, ToolCommandLine::Command command)
{
    // Options may come before, between or after the device and the file.
    CommandArguments a;
    if (const auto error = CommandArguments::split(arguments, {"--block-timeout", "--complete-timeout"}, {}, a))
        return invalid(*error);
    if (a.operands.size() < 2)
        return invalid("upgrade needs the MAC address of the device and the firmware file");
    if (a.operands.size() > 2)
        return invalid(QStringLiteral("unexpected argument '%1' for upgrade").arg(a.operands[2]));
    const auto mac = FieldCodec::normaliseMacText(a.operands[0]);
    if (!mac)
        return invalid(QStringLiteral("'%1' is not a MAC address (like 00-1A-2B-3C-4D-5E)").arg(a.operands[0]));
    command.upgradeFile = a.operands[1];
    // Both time-outs share one check: each pair points at the field of `command` it fills, and a
    // bad value of either rejects the whole command before the kind is set.
    for (const auto &[name, into] : {std::pair{"--block-timeout", &command.blockWaitMs},
                                     std::pair{"--complete-timeout", &command.completionWaitMs}}) {
        if (!a.values.contains(name))
            continue;
        const auto ms = ToolCommandLine::secondsToMs(a.values[name]);
        if (!ms)
            return invalid(QStringLiteral("%1: '%2' is not a number of seconds (up to 3600)").arg(name, a.values[name]));
        *into = *ms;
    }
    command.kind = ToolCommandLine::Kind::Upgrade;
    command.upgradeMac = *mac;
    return command;
}
} // namespace

ToolCommandLine::Command ToolCommandLine::parse(QStringList arguments)
{
    // Help and version are looked for anywhere and before anything else, so "tolvenic frob --help"
    // prints the help rather than an unknown-command error.
    if (arguments.contains("--help") || arguments.contains("-h")) {
        Command help;
        help.kind = Kind::Help;
        return help;
    }
    if (arguments.contains("--version")) {
        Command version;
        version.kind = Kind::Version;
        return version;
    }
    Command command;
    // Network options are removed wherever they stand, before or after the verb, so what remains
    // starts with the verb and readPairs never sees them.
    if (const auto error = ToolNetworkOptions::take(arguments, command.network))
        return invalid(*error);
    if (arguments.isEmpty())
        return command; // the main window

    const QString verb = arguments.takeFirst();
    if (verb == "search") {
        QMap<QString, QString> values;
        if (const auto error = readPairs(arguments, {"--ip", "--timeout"}, values))
            return invalid(*error);
        command.kind = Kind::Search;
        // Without --ip searchAddress stays empty, and runSearch then prints no message when
        // nothing answers.
        if (values.contains("--ip")) {
            if (!FieldCodec::isValidIp(values["--ip"]))
                return invalid(QStringLiteral("--ip: '%1' is not a valid IP address").arg(values["--ip"]));
            command.searchAddress = addressOf(values["--ip"]);
        }
        // Without --timeout the 10000 ms default of Command stays.
        if (values.contains("--timeout")) {
            const auto ms = ToolCommandLine::secondsToMs(values["--timeout"]);
            if (!ms)
                return invalid(QStringLiteral("--timeout: '%1' is not a number of seconds (up to 3600)")
                                   .arg(values["--timeout"]));
            command.timeoutMs = *ms;
        }
        return command;
    }
    if (verb == "set") {
        // The MAC has to come right after the verb; a leading option gets this message rather than
        // a MAC error.
        if (arguments.isEmpty() || arguments.first().startsWith("--"))
            return invalid("set needs the MAC address of the device first");
        const QString typedMac = arguments.takeFirst();
        const auto mac = FieldCodec::normaliseMacText(typedMac);
        if (!mac)
            return invalid(QStringLiteral("'%1' is not a MAC address (like 00-1A-2B-3C-4D-5E)").arg(typedMac));
        QMap<QString, QString> values;
        const QStringList names{"--ip", "--mask", "--gateway", "--corvanel", "--name"};
        if (const auto error = readPairs(arguments, names, values))
            return invalid(*error);
        // Only presence is checked here, so an empty value such as --name "" or --name= counts.
        for (const QString &name : names) {
            if (!values.contains(name))
                return invalid(QStringLiteral("set needs %1 (the message sets every address and the name at once)")
                                   .arg(name));
        }
        // --name is the one value not checked as an address.
        for (const QString &name : QStringList{"--ip", "--mask", "--gateway", "--corvanel"}) {
            if (!FieldCodec::isValidIp(values[name]))
                return invalid(QStringLiteral("%1: '%2' is not a valid IP address").arg(name, values[name]));
        }
        command.kind = Kind::Set;
        // Note the order: the gateway comes before the mask here, unlike on the command line.
        command.setAddress = SetAddressMessage{*mac,           values["--ip"],       values["--gateway"],
                                               values["--mask"], values["--corvanel"], values["--name"]};
        return command;
    }
    if (verb == "config") {
        // The remaining arguments, with the network options already gone, go to ConfigCommand,
        // which fills command.config or returns the error text.
        if (const auto error = ConfigCommand::parse(arguments, command.config))
            return invalid(*error);
        command.kind = Kind::Config;
        return command;
    }
    if (verb == "upgrade")
        return parseUpgrade(arguments, command);
    return invalid(QStringLiteral("unknown command '%1'").arg(verb));
}

QString ToolCommandLine::helpText()
{
    return QStringLiteral(
        "Usage: tolvenic [options] [command]\n"
        "\n"
        "With no command, opens the main window.\n"
        "\n"
        "Commands:\n"
        "  search [--ip ADDR] [--timeout S]\n"
        "      Searches for devices (broadcast, or only ADDR) for S seconds (default 10) and\n"
        "      prints one tab-separated line per device: model, MAC address, version, name,\n"
        "      IP address, subnet mask, gateway, Corvanel IP. Exits 1 when none answers.\n"
        "  set MAC --ip A --mask M --gateway G --corvanel C --name N\n"
        "      Sends one set-address message to the device with that MAC address\n"
        "      (00-1A-2B-3C-4D-5E, 00:1A:2B:3C:4D:5E or 001A2B3C4D5E). All five values are\n"
        "      needed; --name \"\" clears the name.\n")
        + ConfigCommand::helpText()
        + QStringLiteral(
        "  upgrade MAC FILE [--block-timeout S] [--complete-timeout S]\n"
        "      Sends the firmware FILE to the device with that MAC address, 128 bytes per\n"
        "      answer; waits S seconds for each block's answer (default 4) and for the\n"
        "      device to complete (default 41). FILE \"-\" is standard input; an image from\n"
        "      a pipe is read whole first (at most 16 MiB). Progress goes to standard error.\n"
        "      Exits 1 when the device did not take the firmware.\n"
        "\n"
        "Options:\n"
        "  --broadcast ADDR  where searches and messages are broadcast (default 255.255.255.255)\n"
        "  --bind ADDR       local address to listen on (default all addresses)\n"
        "  --port N          tool port, local and remote (default 2057)\n"
        "  --help            this text\n"
        "  --version         the version\n"
        "\n"
        "Options of config and upgrade may come before or after the MAC address and the\n"
        "file; \"--\" ends the options.\n"
        "\n")
        + ExitStatusText::help(toolExitStatuses);
}

QString ToolCommandLine::versionText() { return QStringLiteral("tolvenic " TOLVENIC_VERSION_TEXT "\n"); }

int ToolCommandLine::run(const Command &command, QTextStream &out, QTextStream &err)
{
    // Window breaks out and Fleet has no case, so both reach the lines after the switch and give
    // BadArguments.
    switch (command.kind) {
    case Kind::Help:
        out << helpText();
        return Ok;
    case Kind::Version:
        out << versionText();
        return Ok;
    case Kind::Invalid:
        err << "tolvenic: " << command.error << "\n" << "Try 'tolvenic --help'.\n";
        return BadArguments;
    case Kind::Search:
        return runSearch(command, out, err);
    case Kind::Set:
        return runSet(command, err);
    case Kind::Config:
        return command.config.run(command.network, out, err);
    case Kind::Upgrade:
        return runUpgrade(command, out, err);
    case Kind::Window:
        break;
    }
    err << "tolvenic: no command to run\n";
    return BadArguments;
}

int ToolCommandLine::runSearch(const Command &command, QTextStream &out, QTextStream &err)
{
    ToolSocket socket(command.network);
    DeviceSearch search(socket);
    // Each device is printed and flushed as soon as it answers, so lines appear during the wait
    // rather than at its end.
    QObject::connect(&search, &DeviceSearch::deviceFound, [&out](const DeviceAnnouncement &device) {
        out << DeviceSearch::line(device) << "\n";
        out.flush();
    });
    const CommandDeadline deadline(command.timeoutMs); // from the search request
    if (!search.start(command.searchAddress)) {
        err << "tolvenic: " << socket.errorString() << "\n";
        return NetworkError;
    }
    // The search runs this local event loop until the deadline set from the timeout ends.
    QEventLoop loop;
    deadline.wait(loop);
    search.finish();
    // Nothing found exits 1; the message on the error stream is printed only for a search of one
    // address.
    if (search.devices().isEmpty()) {
        if (command.searchAddress)
            err << "There is no calderbeam.\n";
        return NothingFound;
    }
    return Ok;
}

int ToolCommandLine::runSet(const Command &command, QTextStream &err)
{
    QByteArray message;
    try {
        // The message is built before the socket is touched, so a field that does not fit fails
        // with BadArguments without binding the port.
        message = command.setAddress.build();
    } catch (const CodecError &e) {
        err << "tolvenic: " << e.text() << "\n";
        return BadArguments;
    }
    ToolSocket socket(command.network);
    // broadcast refuses to send while permission is off.
    socket.setBroadcastPermission(true);
    // Sending binds the port for the owner if nobody holds it; deactivate then lets that hold go.
    if (!socket.broadcast(message)) {
        err << "tolvenic: " << socket.errorString() << "\n";
        return NetworkError;
    }
    socket.deactivate();
    return Ok;
}

std::optional<int> ToolCommandLine::secondsToMs(const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Written so that NaN fails too: every comparison with it is false.
    if (!ok || !(seconds > 0 && seconds <= 3600))
        return std::nullopt;
    // Example: "2.5" gives 2500 ms; "0.0004" gives int(0.4) = 0, raised to the minimum of 1.
    return qMax(1, int(seconds * 1000));
}
