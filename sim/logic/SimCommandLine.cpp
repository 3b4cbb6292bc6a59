/*
 * Turns the simulator's arguments into FleetOptions, checking one option at a time, and keeps the
 * first error text for the caller. parse builds a fresh QCommandLineParser from the shared option
 * table below, and helpText builds another from the same table, so usage and parsing list the same
 * options. A help or version request ends parsing early, before any value is checked. Each small
 * read helper writes its output only when the text is valid and otherwise leaves the target
 * untouched. Repeatable options are split into DEVICE and value by splitDeviceValue and appended
 * to their lists in the order given.
 */
#include "sim/logic/SimCommandLine.h"
#include "sim/logic/SimExitStatus.h"

#include "common/ProgramStart.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <optional>

namespace {

// Surrounding spaces are accepted and both bounds are inclusive. readInt(" 80 ", 1, 65535, &v)
// stores 80, while "0" or "80x" returns false and leaves v unchanged.
bool readInt(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

// Fractions are allowed and cut toward zero in milliseconds: "1.5" gives 1500 and "0.0004" gives
// 0. The seven-day cap (604800 s, or 604800000 ms) keeps the product inside int.
bool readSeconds(const QString &text, int *ms)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 7 * 86400)
        return false;
    *ms = static_cast<int>(seconds * 1000);
    return true;
}

// Reads the text as 64-bit, so a value just past 32 bits, such as 4294967296, fails the bound
// instead of being silently truncated.
bool readCounter(const QString &text, quint32 *value)
{
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<quint32>(v);
    return true;
}

// Both ends are allowed: 0 loses no answers, 1 loses every answer.
bool readShare(const QString &text, double *share)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || v < 0.0 || v > 1.0)
        return false;
    *share = v;
    return true;
}

// A text given with escapes, as the bytes a device holds: \xNN is one byte, \e ESC,
// \r, \n, \t and \\ as usual; everything else is UTF-8. Nothing for a broken escape.
std::optional<QByteArray> unescapedBytes(const QString &text)
{
    // Works on the UTF-8 bytes, so a non-ASCII character passes through as its multi-byte
    // sequence, while \xNN can insert bytes that are not valid UTF-8.
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // A lone backslash at the very end is a broken escape.
        if (++i >= in.size())
            return std::nullopt;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 'e': out += '\x1B'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x': {
            bool ok = false;
            // Exactly two characters must follow and parse as hex. "\x4" at the end gives a
            // one-character slice and fails the size check; "\x41" gives 'A', and i then skips
            // both digits.
            const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok || in.mid(i + 1, 2).size() != 2)
                return std::nullopt;
            out += char(byte);
            i += 2;
            break;
        }
        default:
            // Any other character after a backslash, such as "\a", is refused rather than kept
            // literally.
            return std::nullopt;
        }
    }
    return out;
}

// "DEVICE:VALUE", where DEVICE may itself hold ":" (a MAC written with colons).
bool splitDeviceValue(const QString &text, QString *device, QString *value)
{
    // Splits at the last colon, so "00:11:22:33:44:AA:2.5" gives device "00:11:22:33:44:AA" and
    // value "2.5". A leading colon (empty device) or a trailing colon (empty value) fails. Only
    // the device is trimmed here; the number readers trim the value.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return false;
    *device = text.left(colon).trimmed();
    *value = text.mid(colon + 1);
    return true;
}

// The option table, used by both helpText and parse so that they accept and describe the same set.
// --help is added separately in each of them.
const QCommandLineOption Devices(QStringLiteral("devices"), "Number of devices, 1 to 200 (default 8).", "N");
const QCommandLineOption Monitor(QStringLiteral("monitor"), "The monitor's loopback address and port (default 127.0.0.1:4000).",
                                 "HOST:PORT");
const QCommandLineOption SameAddress(QStringLiteral("same-address"),
                                     "Put every device on 127.0.0.1 with its own port instead of 127.0.1.N.");
const QCommandLineOption DevicePort(QStringLiteral("device-port"), "The devices' local UDP port (default: any free port).", "PORT");
const QCommandLineOption ReportInterval(QStringLiteral("report-interval"), "Port status and counters every MS ms (default 2000).",
                                       "MS");
const QCommandLineOption InfoInterval(QStringLiteral("info-interval"),
                                      "Device info unasked every SECONDS s; 0 only when asked (default 60).",
                                      "SECONDS");
const QCommandLineOption ScopeInterval(QStringLiteral("scope-interval"), "Scope traffic every MS ms while a scope runs (default 250).",
                                       "MS");
const QCommandLineOption ScopeRate(QStringLiteral("scope-rate"),
                                   "Scope datagrams a second per running scope, 16 to 200 bytes each, half sent and half "
                                   "received (default 0: one exchange every --scope-interval).",
                                   "N");
const QCommandLineOption RebootSeconds(QStringLiteral("reboot-seconds"), "Silence after a reboot or restart (default 5).", "SECONDS");
const QCommandLineOption SilentAfter(QStringLiteral("silent-after"), "The device falls silent after SECONDS s (repeatable).",
                                     "DEVICE:SECONDS");
const QCommandLineOption RestartAfter(QStringLiteral("restart-after"),
                                      "The device restarts after SECONDS s: silent, then a new start packet (repeatable).",
                                      "DEVICE:SECONDS");
const QCommandLineOption Drop(QStringLiteral("drop"), "Lose that share (0..1) of answers to the monitor and the tool, of every device or of one (repeatable).",
                              "SHARE|DEVICE:SHARE");
const QCommandLineOption Ports(QStringLiteral("ports"), "The device has N serial ports (0 to 16) instead of its model's (repeatable).",
                               "DEVICE:N");
const QCommandLineOption BadChoice(QStringLiteral("bad-choice"),
                                   "The device answers the tool with choice bytes beyond their option lists (repeatable).",
                                   "DEVICE");
const QCommandLineOption CounterStart(QStringLiteral("counter-start"),
                                      "Byte counters of every port start at N at power-on, 0 to 4294967295 (default 0; "
                                      "near 4294967296 they soon wrap).",
                                      "N");
const QCommandLineOption CounterRate(QStringLiteral("counter-rate"),
                                     "Every connected port moves N bytes a second each way (default 0: random traffic).",
                                     "N");
const QCommandLineOption RepeatAnswers(QStringLiteral("repeat-answers"),
                                       "The device sends every answer to the tool twice (repeatable).", "DEVICE");
const QCommandLineOption SlowAnswers(QStringLiteral("slow-answers"),
                                     "Every answer to the tool leaves MS ms late, of every device (a slow link) or "
                                     "of one (repeatable).",
                                     "MS|DEVICE:MS");
const QCommandLineOption DeviceName(QStringLiteral("device-name"),
                                    "The device's name, with escapes: \\xNN a byte, \\e ESC, \\r, \\n, \\t, \\\\ (repeatable).",
                                    "DEVICE=TEXT");
const QCommandLineOption PortAlias(QStringLiteral("port-alias"),
                                   "The alias of a port of the device (1-based), with the same escapes; bytes that are "
                                   "not UTF-8 allowed (repeatable).",
                                   "DEVICE:PORT=TEXT");
const QCommandLineOption Seed(QStringLiteral("seed"), "Seed of the simulated traffic and losses (default 1).", "N");
const QCommandLineOption ToolBind(QStringLiteral("tool-bind"),
                                  "Loopback address of the configuration tool's responder (default 127.0.0.2).", "ADDR");
const QCommandLineOption ToolPort(QStringLiteral("tool-port"), "Port of the configuration tool's responder (default 2057; 0: a free one, printed at start).",
                                  "N");
const QCommandLineOption FirmwareSilentAt(QStringLiteral("firmware-silent-at"),
                                          "The device does not answer firmware block N (repeatable).", "DEVICE:N");
const QCommandLineOption FirmwareRefuseBlock(QStringLiteral("firmware-refuse-block"),
                                             "The device refuses firmware block N (repeatable).", "DEVICE:N");
const QCommandLineOption FirmwareRefuseEnd(QStringLiteral("firmware-refuse-end"),
                                           "The device refuses every firmware upgrade at its end (repeatable).", "DEVICE");
const QCommandLineOption FirmwareCompleteAfter(QStringLiteral("firmware-complete-after"),
                                               "The device answers the firmware end message after SECONDS s (repeatable).",
                                               "DEVICE:SECONDS");
const QCommandLineOption Verbose(QStringLiteral("verbose"), "Print what every device does.");
const QCommandLineOption Version(QStringLiteral("version"), "Print the version.");

} // namespace

// Stores the message and returns false, so each check can end with return fail(...).
bool SimCommandLine::fail(const QString &message)
{
    m_error = message;
    return false;
}

// CORVANEL_VERSION_TEXT must be a string literal, because the compiler joins it to the prefix as
// adjacent literals.
QString SimCommandLine::versionText() { return QStringLiteral("calderbeam-sim " CORVANEL_VERSION_TEXT); }

QString SimCommandLine::helpText()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A simulated fleet of Calderbeam serial device servers reporting to a monitor on loopback.\n"
        "DEVICE is a 1-based index (device N uses 127.0.1.N), that address, or a MAC address.\n"
        "Commands on standard input: silent N, wake N, restart N [SECONDS], flap N TIMES SECONDS, list, help, quit.");
    parser.addOptions({Devices, Monitor, SameAddress, DevicePort, ReportInterval, InfoInterval, ScopeInterval,
                       ScopeRate, RebootSeconds, CounterStart, CounterRate, SilentAfter, RestartAfter, Drop, Ports, BadChoice, RepeatAnswers, SlowAnswers, DeviceName, PortAlias, Seed, ToolBind,
                       ToolPort, FirmwareSilentAt, FirmwareRefuseBlock, FirmwareRefuseEnd, FirmwareCompleteAfter, Verbose,
                       Version});
    parser.addOption(QCommandLineOption({"h", "help"}, "Show this help."));
    // Without an application object there is no argv[0], and an empty name is passed on instead.
    const QString startedAs = QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : QString();
    // printLine adds the last line end.
    return ProgramStart::withPlainProgramName(parser.helpText(), startedAs) + '\n'
        + ExitStatusText::help(simExitStatuses).chopped(1);
}

bool SimCommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // This list must match the one in helpText; otherwise an option could parse without appearing
    // in the usage text, or be described but refused.
    parser.addOptions({Devices, Monitor, SameAddress, DevicePort, ReportInterval, InfoInterval, ScopeInterval,
                       ScopeRate, RebootSeconds, CounterStart, CounterRate, SilentAfter, RestartAfter, Drop, Ports, BadChoice, RepeatAnswers, SlowAnswers, DeviceName, PortAlias, Seed, ToolBind,
                       ToolPort, FirmwareSilentAt, FirmwareRefuseBlock, FirmwareRefuseEnd, FirmwareCompleteAfter, Verbose,
                       Version});
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    // Unknown options and missing values are reported with Qt's own error text.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Help and version take precedence over everything else, and nothing after them is checked, so
    // "--help --devices 0" still succeeds.
    if (parser.isSet(help)) {
        m_help = true;
        return true;
    }
    if (parser.isSet(Version)) {
        m_version = true;
        return true;
    }
    // Every setting is an option, so any stray word is an error, and the message names the first
    // one.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    FleetOptions &o = m_options;
    // deviceCount is read first because the --device-port range check below depends on it.
    if (parser.isSet(Devices) && !readInt(parser.value(Devices), 1, FleetOptions::MaxDevices, &o.deviceCount))
        return fail(QStringLiteral("--devices takes a number from 1 to %1").arg(FleetOptions::MaxDevices));

    if (parser.isSet(Monitor)) {
        const QString text = parser.value(Monitor);
        // The port is taken after the last colon. The host before it must be a dotted IPv4
        // address, because QHostAddress does not look up names, so "localhost" is mapped by hand.
        const int colon = text.lastIndexOf(QLatin1Char(':'));
        int port = 0;
        if (colon <= 0 || !readInt(text.mid(colon + 1), 1, 65535, &port))
            return fail(QStringLiteral("--monitor takes HOST:PORT, for example 127.0.0.1:4000"));
        QString host = text.left(colon);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            host = QStringLiteral("127.0.0.1");
        const QHostAddress address(host);
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("--monitor: \"%1\" is not an IPv4 address").arg(host));
        if (!address.isLoopback())
            return fail(QStringLiteral("refusing monitor address %1: the simulator sends only to loopback "
                                       "addresses (127.0.0.0/8)")
                            .arg(host));
        o.monitorAddress = address;
        o.monitorPort = static_cast<quint16>(port);
    }
    o.sameAddress = parser.isSet(SameAddress);
    int value = 0;
    if (parser.isSet(DevicePort)) {
        if (!readInt(parser.value(DevicePort), 1, 65535, &value))
            return fail(QStringLiteral("--device-port takes a port from 1 to 65535"));
        // With --same-address, the check assumes the devices use value, value + 1, and so on. For
        // example, 65530 with 8 devices would reach 65537 and is refused.
        if (o.sameAddress && value + o.deviceCount - 1 > 65535)
            return fail(QStringLiteral("--device-port: the devices' ports would run past 65535"));
        o.devicePort = static_cast<quint16>(value);
    }
    if (parser.isSet(ReportInterval)) {
        if (!readInt(parser.value(ReportInterval), 10, 3600000, &o.reportIntervalMs))
            return fail(QStringLiteral("--report-interval takes milliseconds from 10 to 3600000"));
    }
    // The seconds are stored as milliseconds; 0 is allowed.
    if (parser.isSet(InfoInterval) && !readSeconds(parser.value(InfoInterval), &o.infoIntervalMs))
        return fail(QStringLiteral("--info-interval takes a number of seconds"));
    if (parser.isSet(ScopeInterval)) {
        if (!readInt(parser.value(ScopeInterval), 10, 60000, &o.scopeIntervalMs))
            return fail(QStringLiteral("--scope-interval takes milliseconds from 10 to 60000"));
    }
    if (parser.isSet(ScopeRate)) {
        if (!readInt(parser.value(ScopeRate), 0, 100000, &o.scopeRate))
            return fail(QStringLiteral("--scope-rate takes datagrams a second from 0 to 100000"));
    }
    if (parser.isSet(RebootSeconds) && !readSeconds(parser.value(RebootSeconds), &o.rebootMs))
        return fail(QStringLiteral("--reboot-seconds takes a number of seconds"));
    if (parser.isSet(CounterStart) && !readCounter(parser.value(CounterStart), &o.counterStart))
        return fail(QStringLiteral("--counter-start takes a number from 0 to 4294967295"));
    if (parser.isSet(CounterRate) && !readCounter(parser.value(CounterRate), &o.counterRate))
        return fail(QStringLiteral("--counter-rate takes bytes a second from 0 to 4294967295"));

    // Both options have the same shape, so a table of pairs maps each option to its list. The
    // error names the option by its first name, such as "--silent-after".
    for (const auto &[option, faults] : {std::pair{&SilentAfter, &o.silentAfter}, std::pair{&RestartAfter, &o.restartAfter}}) {
        for (const QString &text : parser.values(*option)) {
            FleetOptions::DeviceFault fault;
            QString seconds;
            if (!splitDeviceValue(text, &fault.device, &seconds) || !readSeconds(seconds, &fault.afterMs))
                return fail(QStringLiteral("--%1 takes DEVICE:SECONDS, not \"%2\"").arg(option->names().first(), text));
            faults->push_back(fault);
        }
    }
    // Without a colon, the whole text is the share and the device stays empty, which is the
    // every-device form. "3:0.5" applies to device 3 only.
    for (const QString &text : parser.values(Drop)) {
        FleetOptions::DropShare drop;
        QString share = text;
        if (text.contains(QLatin1Char(':')) && !splitDeviceValue(text, &drop.device, &share))
            return fail(QStringLiteral("--drop takes SHARE or DEVICE:SHARE, not \"%1\"").arg(text));
        if (!readShare(share, &drop.share))
            return fail(QStringLiteral("--drop: the share must lie between 0 and 1, not \"%1\"").arg(share));
        o.drops.push_back(drop);
    }
    // The count is checked against 0 to 16 here, regardless of the device's model.
    for (const QString &text : parser.values(Ports)) {
        FleetOptions::PortCount count;
        QString ports;
        if (!splitDeviceValue(text, &count.device, &ports) || !readInt(ports, 0, 16, &count.ports))
            return fail(QStringLiteral("--ports takes DEVICE:N with N from 0 to 16, not \"%1\"").arg(text));
        o.portCounts.push_back(count);
    }
    // These take a bare DEVICE, stored trimmed as given; not even an empty value is refused here.
    for (const QString &text : parser.values(BadChoice))
        o.badChoices.push_back(text.trimmed());
    for (const QString &text : parser.values(RepeatAnswers))
        o.repeatedAnswers.push_back(text.trimmed());
    // Reuses DeviceFault, with afterMs holding the delay. As with --drop, no colon means every
    // device.
    for (const QString &text : parser.values(SlowAnswers)) {
        FleetOptions::DeviceFault slow;
        QString ms = text;
        if ((text.contains(QLatin1Char(':')) && !splitDeviceValue(text, &slow.device, &ms))
            || !readInt(ms, 0, 600000, &slow.afterMs))
            return fail(QStringLiteral("--slow-answers takes MS or DEVICE:MS with MS from 0 to 600000, not \"%1\"")
                            .arg(text));
        o.slowAnswers.push_back(slow);
    }
    for (const QString &text : parser.values(DeviceName)) {
        // Splits at the first "=", so the text itself may contain "=". The check equals <= 0
        // catches both a missing "=" and an empty device. The 32-byte limit counts unescaped
        // bytes, so "\x41" counts as one.
        const int equals = text.indexOf(QLatin1Char('='));
        const auto bytes = unescapedBytes(text.mid(equals + 1));
        if (equals <= 0 || !bytes || bytes->size() > 32)
            return fail(QStringLiteral("--device-name takes DEVICE=TEXT (at most 32 bytes, escapes \\xNN \\e \\r "
                                       "\\n \\t \\\\), not \"%1\"")
                            .arg(text));
        o.names.push_back({text.left(equals).trimmed(), 0, *bytes});
    }
    for (const QString &text : parser.values(PortAlias)) {
        // The part before the first "=" is DEVICE:PORT, split at its last colon, so a MAC with
        // colons still works: "00:11:22:33:44:AA:2=Line A" sets port 2.
        const int equals = text.indexOf(QLatin1Char('='));
        FleetOptions::DeviceText alias;
        QString port;
        const auto bytes = unescapedBytes(text.mid(equals + 1));
        if (equals <= 0 || !splitDeviceValue(text.left(equals), &alias.device, &port)
            || !readInt(port, 1, 16, &alias.port) || !bytes || bytes->size() > 16)
            return fail(QStringLiteral("--port-alias takes DEVICE:PORT=TEXT (at most 16 bytes, escapes \\xNN \\e "
                                       "\\r \\n \\t \\\\), not \"%1\"")
                            .arg(text));
        alias.bytes = *bytes;
        o.aliases.push_back(alias);
    }
    if (parser.isSet(Seed)) {
        bool ok = false;
        // Any 32-bit unsigned value is taken; unlike the other numbers, this text is not trimmed.
        o.seed = parser.value(Seed).toUInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--seed takes a whole number"));
    }
    if (parser.isSet(ToolBind)) {
        QHostAddress address;
        if (!address.setAddress(parser.value(ToolBind)) || address.protocol() != QAbstractSocket::IPv4Protocol
            || !address.isLoopback())
            return fail(QStringLiteral("--tool-bind takes a loopback address (127.0.0.0/8), not \"%1\"")
                            .arg(parser.value(ToolBind)));
        o.toolBind = address;
    }
    // Port 0 is allowed here.
    if (parser.isSet(ToolPort)) {
        int port = 0;
        if (!readInt(parser.value(ToolPort), 0, 65535, &port))
            return fail(QStringLiteral("--tool-port takes a port from 0 to 65535"));
        o.toolPort = quint16(port);
    }
    using Fault = FleetOptions::FirmwareFault;
    // Both block faults are parsed the same way. The value is read with toLongLong and only
    // negatives are refused, so block 0 is accepted.
    for (const auto &[option, kind] : {std::pair{&FirmwareSilentAt, Fault::Kind::SilentAtBlock},
                                       std::pair{&FirmwareRefuseBlock, Fault::Kind::RefuseBlock}}) {
        for (const QString &text : parser.values(*option)) {
            Fault fault{{}, kind, 0};
            QString number;
            bool ok = false;
            // ok stays false when the split fails, so one check covers both a missing colon and a
            // bad number.
            if (splitDeviceValue(text, &fault.device, &number))
                fault.value = number.trimmed().toLongLong(&ok, 10);
            if (!ok || fault.value < 0)
                return fail(QStringLiteral("--%1 takes DEVICE:BLOCK, not \"%2\"").arg(option->names().first(), text));
            o.firmwareFaults.push_back(fault);
        }
    }
    for (const QString &text : parser.values(FirmwareRefuseEnd)) {
        if (text.trimmed().isEmpty())
            return fail(QStringLiteral("--firmware-refuse-end takes a DEVICE"));
        // RefuseEnd takes no number, so its value is 0.
        o.firmwareFaults.push_back(Fault{text.trimmed(), Fault::Kind::RefuseEnd, 0});
    }
    for (const QString &text : parser.values(FirmwareCompleteAfter)) {
        Fault fault{{}, Fault::Kind::CompleteAfter, 0};
        QString seconds;
        int ms = 0;
        if (!splitDeviceValue(text, &fault.device, &seconds) || !readSeconds(seconds, &ms))
            return fail(QStringLiteral("--firmware-complete-after takes DEVICE:SECONDS, not \"%1\"").arg(text));
        // The delay is kept in milliseconds: "2:1.5" stores 1500.
        fault.value = ms;
        o.firmwareFaults.push_back(fault);
    }
    // Reached only when every option was valid. After an earlier failure, m_options keeps whatever
    // had been filled in up to that point.
    o.verbose = parser.isSet(Verbose);
    return true;
}
