/*
 * Parses the arguments of `corvanel history`, checks them one by one, then reads one device's
 * samples from the history and prints them as a table, CSV or JSON. run drives the whole path:
 * parseMac normalises the device, parseTime turns --from and --to into seconds relative to the
 * `now` it is given, HistoryReader::suggested picks a resolution unless one is named, and a
 * HistoryReader opened on the resolved root's data folder supplies samples and events. Every
 * argument error returns Usage with a hint on `err` before the file is touched, a reader failure
 * returns Unreadable, and `out` is written only on success.
 */
#include "monitor/history/HistoryCommand.h"

#include "common/RootFolder.h"
#include "monitor/history/HistoryExport.h"
#include "monitor/history/HistoryReader.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace HistoryCommand {

namespace {

// Shown by --help under the usage lines that run puts in place of Qt's first line.
const char *const Description =
    "Prints the port counter history of one device: for each port and interval the\n"
    "transmitted and received bytes, the parity, framing and overrun errors, the\n"
    "bytes per second and the port's state. It reads while a monitor runs on the\n"
    "same root folder (read-only, without the root's lock).\n"
    "\n"
    "Times (T): now; -90m, -36h, -7d, -2w (before now); 2026-03-10 (local midnight);\n"
    "2026-03-10T09:30 (local), or with Z or an offset such as +01:00.\n"
    "Without --from and --to: the last 24 hours. Without --resolution: minutes for\n"
    "ranges within the last 48 hours, hours within the last 90 days, else days.\n"
    "\n"
    "Exit status: 0 printed (perhaps no samples); 1 the history cannot be read;\n"
    "2 bad arguments.";

// Writes the bytes as they are, with no conversion and no line end of its own.
void print(FILE *f, const QByteArray &bytes) { std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f); }
// Every message on `err` goes through here, so each begins with the command's name and ends with a
// newline.
void printLine(FILE *f, const QString &text) { print(f, "corvanel history: " + text.toUtf8() + '\n'); }

} // namespace

// Trims, then tries the forms in a fixed order: "now", relative, date, date and time; the patterns
// anchor both ends, so each text can match at most one.
std::optional<qint64> parseTime(const QString &text, const QDateTime &now)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("now"))
        return now.toSecsSinceEpoch();
    static const QRegularExpression relative(QStringLiteral("^-(\\d{1,7})([smhdw])$"));
    if (const QRegularExpressionMatch m = relative.match(t); m.hasMatch()) {
        // The pattern lets only s, m, h, d or w through, so the index is 0 to 4 and picks from
        // `seconds`; "-36h" gives index 2, 36 × 3600 = 129600 seconds before now.
        const qint64 unit = QStringView(u"smhdw").indexOf(m.captured(2).at(0));
        const qint64 seconds[] = {1, 60, 3600, 86400, 7 * 86400};
        return now.toSecsSinceEpoch() - m.captured(1).toLongLong() * seconds[unit];
    }
    // The pattern checks only the shape; QDate rejects a month 13 or a day 32, and those give
    // nothing.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (date.match(t).hasMatch()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        // Midnight of that day in local time, as seconds since 1970.
        return d.startOfDay().toSecsSinceEpoch();
    }
    // Takes T or a space between date and time, optional seconds, and an optional Z or offset with
    // or without its colon.
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2})?(Z|[+-]\\d{2}:?\\d{2})?$"));
    if (dateTime.match(t).hasMatch()) {
        QString iso = t;
        // Index 10 is the separator right after the ten-character date; making it T puts the text
        // in the form Qt::ISODate parses.
        iso[10] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
        if (!dt.isValid())
            return std::nullopt;
        return dt.toSecsSinceEpoch();
    }
    // Any other text gives nothing, which run reports as a usage error naming the option.
    return std::nullopt;
}

// Returns 12 uppercase hexadecimal digits with no separators: "00-11-22-33-44-aa" becomes
// "0011223344AA".
std::optional<QString> parseMac(const QString &text)
{
    QString mac = text.trimmed().toUpper();
    // Only the 17-character form has separators; any other length goes straight to the hexadecimal
    // check.
    if (mac.size() == 17) {
        const QChar separator = mac.at(2);
        if (separator != QLatin1Char(':') && separator != QLatin1Char('-'))
            return std::nullopt;
        // Positions 2, 5, 8, 11 and 14 must all hold the separator found at 2, so mixed ":" and
        // "-" are refused.
        for (int i = 2; i < 17; i += 3)
            if (mac.at(i) != separator)
                return std::nullopt;
        mac.remove(separator);
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{12}$"));
    if (!hex.match(mac).hasMatch())
        return std::nullopt;
    return mac;
}

int run(const QStringList &arguments, const QDateTime &now, FILE *out, FILE *err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption help({"h", "help"}, "Shows this help.");
    parser.addOption(help);
    parser.addOption({"root", "Root folder of the monitor (as for corvanel).", "DIR"});
    parser.addOption({"mac", "The device: 12 hexadecimal digits, or six pairs joined by : or -.", "MAC"});
    parser.addOption({"port", "One port, 1 to 16 (all when not given).", "N"});
    parser.addOption({"from", "Start of the range (default: 24 hours before --to).", "T"});
    parser.addOption({"to", "End of the range (default: now).", "T"});
    parser.addOption({"resolution", "minute, hour or day (default: chosen from the range).", "R"});
    parser.addOption({"csv", "Comma-separated values with a header row."});
    parser.addOption({"json", "JSON, with the device's events."});
    auto usage = [&](const QString &text) {
        printLine(err, text);
        print(err, "Try 'corvanel history --help'.\n");
        return Usage;
    };
    // QCommandLineParser takes the list's first element as the program name, so one is put before
    // the real arguments.
    if (!parser.parse(QStringList{QStringLiteral("corvanel history")} + arguments))
        return usage(parser.errorText());
    // Help is answered before the checks below, so --help alone works without --mac.
    if (parser.isSet(help)) {
        // Qt's first line names the running program: ours names the command.
        QString text = parser.helpText();
        // mid() keeps Qt's text from its first newline on, dropping only the line that named the
        // running program.
        text = QStringLiteral("Usage: corvanel history --root DIR --mac MAC [--port N] [--from T] [--to T]\n"
                              "                        [--resolution minute|hour|day] [--csv|--json]")
            + text.mid(text.indexOf(QLatin1Char('\n')));
        print(out, text.toUtf8());
        return Ok;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (!parser.isSet("mac"))
        return usage(QStringLiteral("--mac is required"));
    const std::optional<QString> mac = parseMac(parser.value("mac"));
    if (!mac)
        return usage(QStringLiteral("--mac takes 12 hexadecimal digits (0011223344AA or 00:11:22:33:44:AA), not \"%1\"")
                         .arg(parser.value("mac")));
    std::optional<int> port;
    if (parser.isSet("port")) {
        bool ok = false;
        const int n = parser.value("port").toInt(&ok);
        if (!ok || n < 1 || n > 16)
            return usage(QStringLiteral("--port takes a port number from 1 to 16, not \"%1\"").arg(parser.value("port")));
        port = n;
    }
    // The assignment inside the condition replaces the default; a text parseTime refuses leaves
    // nothing, and the usage error follows.
    std::optional<qint64> to = now.toSecsSinceEpoch();
    if (parser.isSet("to") && !(to = parseTime(parser.value("to"), now)))
        return usage(QStringLiteral("--to: \"%1\" is not a time (now, -36h, 2026-03-10, 2026-03-10T09:30)").arg(parser.value("to")));
    // The default --from is taken from the --to already settled, so "--to -2d" alone gives the 24
    // hours ending two days ago.
    std::optional<qint64> from = *to - 86400;
    if (parser.isSet("from") && !(from = parseTime(parser.value("from"), now)))
        return usage(QStringLiteral("--from: \"%1\" is not a time (now, -36h, 2026-03-10, 2026-03-10T09:30)").arg(parser.value("from")));
    // An empty range, --from equal to --to, is refused as well.
    if (*from >= *to)
        return usage(QStringLiteral("--from must come before --to"));
    // Suggested from the final range; a valid --resolution then overrides it.
    History::Resolution resolution = HistoryReader::suggested(*from, *to, now.toSecsSinceEpoch());
    if (parser.isSet("resolution")) {
        const std::optional<History::Resolution> r = History::resolutionFromName(parser.value("resolution"));
        if (!r)
            return usage(QStringLiteral("--resolution takes minute, hour or day, not \"%1\"").arg(parser.value("resolution")));
        resolution = *r;
    }
    if (parser.isSet("csv") && parser.isSet("json"))
        return usage(QStringLiteral("--csv and --json: one or the other"));

    const QString root = RootFolder::resolve(parser.value("root"));
    HistoryReader reader;
    if (!reader.open(HistoryReader::fileOf(MonitorPaths::fromRoot(root).dataFolder))) {
        printLine(err, reader.error());
        return Unreadable;
    }
    const QList<History::Sample> samples = reader.samples(*mac, port, *from, *to, resolution);
    // Events are read only for JSON, the one format that prints them.
    const QList<History::Event> events = parser.isSet("json") ? reader.events(*mac, *from, *to) : QList<History::Event>{};
    // Checked after both reads, so a failure in either leaves `out` untouched; no samples and no
    // error still prints and returns Ok.
    if (!reader.error().isEmpty()) {
        printLine(err, reader.error());
        return Unreadable;
    }
    if (parser.isSet("json"))
        print(out, HistoryExport::json(*mac, resolution, *from, *to, samples, events));
    else if (parser.isSet("csv"))
        print(out, HistoryExport::csv(samples, "\n"));
    else
        print(out, HistoryExport::table(samples));
    return Ok;
}

} // namespace HistoryCommand
