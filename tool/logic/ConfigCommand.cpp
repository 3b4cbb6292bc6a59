/*
 * Implements the config sub-command. parse checks the verb, operands and options and fills a
 * ConfigCommand. run sends it to get, put or show. get reads a device's configuration through a
 * ConfigurationExchange on a ToolSocket and then prints it, saves it, or writes it raw to standard
 * output. put loads a file and builds every record before sending anything, then waits for the
 * device to confirm. Both wait against one CommandDeadline, and their results map to the shared
 * ToolExit codes.
 */
#include "tool/logic/ConfigCommand.h"
#include "tool/logic/ToolExitStatus.h"

#include "tool/logic/CommandArguments.h"
#include "tool/logic/CommandDeadline.h"
#include "tool/logic/ConfigurationExchange.h"
#include "tool/logic/ConfigurationText.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/InputFile.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// An unanswered or incomplete exchange ends with the "nothing found" exit code.
constexpr int BadArguments = ToolExit::BadArguments;
constexpr int NoAnswer = ToolExit::NothingFound;
constexpr int NetworkError = ToolExit::NetworkError;

// Returns an error text, or no value with the normalised MAC stored in `into`.
std::optional<QString> macOf(const QString &typed, QString &into)
{
    const auto mac = FieldCodec::normaliseMacText(typed);
    if (!mac)
        return QStringLiteral("'%1' is not a MAC address (like 00-1A-2B-3C-4D-5E)").arg(typed);
    into = *mac;
    return std::nullopt;
}

// The JSON form of the largest device is some 150 kB, however it is laid out.
constexpr qint64 MaxJsonSize = 4 * 1024 * 1024;

// Reads a settings file, or its JSON form ("-": standard input).
bool readConfiguration(const QString &path, bool json, SettingsFile &into, QString &error)
{
    // The binary file is read by SettingsFile itself. Only the JSON form is read here, under
    // MaxJsonSize.
    if (!json)
        return SettingsFile::load(path, into, error);
    QByteArray text;
    switch (InputFile::read(path, MaxJsonSize, text, error)) {
    case InputFile::Result::Complete:
        return ConfigurationText::fromJson(text, into, error);
    // This text replaces whatever InputFile put in `error`.
    case InputFile::Result::TooLarge:
        error = QStringLiteral("\"%1\" is larger than %2 bytes: it is not the JSON form of a configuration.")
                    .arg(InputFile::displayName(path))
                    .arg(MaxJsonSize);
        return false;
    case InputFile::Result::Failed:
        return false;
    }
    // Reached only for a Result outside the three handled cases.
    return false;
}

void print(const SettingsFile &configuration, bool json, QTextStream &out)
{
    // The JSON is UTF-8 bytes and is decoded before it goes onto the text stream.
    if (json)
        out << QString::fromUtf8(ConfigurationText::jsonText(configuration));
    else
        out << ConfigurationText::readable(configuration);
}

// Whether `path` is the tool's own standard output: "-", /dev/stdout, or the very file,
// pipe or terminal it goes to.
bool namesStandardOutput(const QString &path)
{
    if (path == QLatin1String("-"))
        return true;
    // Device and inode are compared, so any other path naming the same file, pipe or terminal also
    // counts. If either stat fails the answer is false, so a file that does not exist yet is an
    // ordinary output file.
    struct stat named {}, standardOutput {};
    return ::stat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(STDOUT_FILENO, &standardOutput) == 0
           && named.st_dev == standardOutput.st_dev && named.st_ino == standardOutput.st_ino;
}

bool writeToStandardOutput(const SettingsFile &configuration, QTextStream &out, QString &error)
{
    QByteArray bytes;
    try {
        // The bytes are built before anything is written, so a CodecError leaves standard output
        // untouched.
        bytes = configuration.build();
    } catch (const CodecError &e) {
        error = e.text();
        return false;
    }
    // Text already queued on `out` reaches descriptor 1 before the raw bytes do, so the two never
    // interleave.
    out.flush();
    QFile standardOutput;
    // DontCloseHandle keeps descriptor 1 open after this QFile goes away.
    if (!standardOutput.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        || standardOutput.write(bytes) != bytes.size() || !standardOutput.flush()) {
        error = QStringLiteral("Cannot write to standard output. %1").arg(standardOutput.errorString());
        return false;
    }
    return true;
}

// Waits for the exchange to complete, until the deadline; a record the tool cannot read
// ends the wait at once.
bool waitFor(ConfigurationExchange &exchange, const CommandDeadline &deadline)
{
    // A finished exchange needs no event loop.
    if (exchange.isComplete())
        return true;
    QEventLoop loop;
    QObject::connect(&exchange, &ConfigurationExchange::completed, &loop, &QEventLoop::quit);
    // A refused record ends the wait as completion would; the caller tells the two apart.
    QObject::connect(&exchange, &ConfigurationExchange::recordRefused, &loop, &QEventLoop::quit);
    // A refusal seen before the wait starts skips the loop. The result is then false, as it is
    // after a time-out.
    if (exchange.refusal().isEmpty())
        deadline.wait(loop);
    return exchange.isComplete();
}
} // namespace

// `arguments` is taken by value because the verb is removed from it.
std::optional<QString> ConfigCommand::parse(QStringList arguments, ConfigCommand &into)
{
    if (arguments.isEmpty())
        return QStringLiteral("config needs get, put or show");
    const QString verb = arguments.takeFirst();
    ConfigCommand c;
    // get and put take --timeout, and get also takes --out. show clears the list, so --json is its
    // only option.
    QStringList withValue{"--timeout"};
    QStringList operandNames; // what the operands are, in order
    if (verb == "get") {
        c.action = Action::Get;
        withValue << "--out";
        operandNames = {"the MAC address of the device"};
    } else if (verb == "put") {
        c.action = Action::Put;
        operandNames = {"the MAC address of the device", "a file"};
    } else if (verb == "show") {
        c.action = Action::Show;
        withValue.clear();
        operandNames = {"a file"};
    } else {
        return QStringLiteral("unknown config command '%1' (get, put or show)").arg(verb);
    }
    // Options may come before, between or after the operands.
    CommandArguments a;
    // For example "--x" gives "unknown argument '--x' for config get".
    if (const auto error = CommandArguments::split(arguments, withValue, {"--json"}, a))
        return QStringLiteral("%1 for config %2").arg(*error, verb);
    // The count of operands given picks the first one missing: "config put MAC" gives "config put
    // needs a file".
    if (a.operands.size() < operandNames.size())
        return QStringLiteral("config %1 needs %2").arg(verb, operandNames[a.operands.size()]);
    // Names the first operand beyond those expected.
    if (a.operands.size() > operandNames.size())
        return QStringLiteral("unexpected argument '%1' for config %2").arg(a.operands[operandNames.size()], verb);
    if (c.action != Action::Show) {
        // get and put both have the MAC as their first operand.
        if (const auto error = macOf(a.operands[0], c.mac))
            return error;
    }
    // For put the file follows the MAC; for show it is the only operand.
    if (c.action != Action::Get)
        c.file = a.operands.last();
    c.json = a.flags.contains("--json");
    if (a.values.contains("--out")) {
        c.out = a.values["--out"];
        // "--out=" is refused here, because an empty value would mean no output file.
        if (c.out.isEmpty())
            return QStringLiteral("--out needs a file name");
    }
    if (a.values.contains("--timeout")) {
        const auto ms = ToolCommandLine::secondsToMs(a.values["--timeout"]);
        if (!ms)
            return QStringLiteral("--timeout: '%1' is not a number of seconds (up to 3600)").arg(a.values["--timeout"]);
        c.timeoutMs = *ms;
    }
    // `into` is written only on success and is left as it was on any error.
    into = c;
    return std::nullopt;
}

QString ConfigCommand::helpText()
{
    return QStringLiteral(
        "  config get MAC [--out FILE] [--json] [--timeout S]\n"
        "      Reads the device's whole configuration (network, and operation and serial\n"
        "      settings of every port) and prints it, as JSON with --json. --out also writes\n"
        "      it to a settings file (*.tvq): a FIFO or a device is written through, \"-\" is\n"
        "      standard output (then the file alone is printed). Exits 1 when the device did\n"
        "      not answer every part within S seconds (default 5).\n"
        "  config put MAC FILE [--json] [--timeout S]\n"
        "      Writes a settings file (or, with --json, the JSON form that get prints) to the\n"
        "      device, whatever MAC address the file holds, and asks the device to apply it;\n"
        "      a field that does not fit sends nothing (exit 2). FILE \"-\" is standard input.\n"
        "      Exits 0 when the device confirmed, 1 when it did not within S seconds (default 5).\n"
        "  config show FILE [--json]\n"
        "      Prints a settings file (\"-\": standard input), as JSON with --json.\n");
}

int ConfigCommand::run(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const
{
    switch (action) {
    case Action::Get:
        return runGet(network, out, err);
    case Action::Put:
        return runPut(network, err);
    case Action::Show:
        return runShow(out, err);
    }
    // Reached only for an action outside the three handled.
    return BadArguments;
}

int ConfigCommand::runGet(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const
{
    // The settings file goes to standard output instead of the listing, or to a file
    // that must be writable before anything is asked of the device.
    const bool fileToStandardOutput = !this->out.isEmpty() && namesStandardOutput(this->out);
    // A file that cannot be saved fails before any request leaves, so the device is never asked in
    // vain.
    if (!this->out.isEmpty() && !fileToStandardOutput) {
        QString error;
        if (!SettingsFile::canSave(this->out, error)) {
            err << "tolvenic: " << error << "\n";
            return BadArguments;
        }
    }
    ToolSocket socket(network);
    ConfigurationExchange exchange(socket, mac);
    // The deadline is made just before the first request, so the whole exchange shares one
    // time-out.
    const CommandDeadline deadline(timeoutMs); // from the first request
    if (!exchange.startRead()) {
        err << "tolvenic: " << exchange.error() << "\n";
        return NetworkError;
    }
    const bool complete = waitFor(exchange, deadline);
    // finish runs whether the exchange completed, timed out or was refused.
    exchange.finish();
    // A refusal is reported before completeness, so it names the record it concerns rather than a
    // list of missing parts.
    if (!exchange.refusal().isEmpty()) {
        err << "tolvenic: " << mac << ": the " << exchange.refusedRecord() << " cannot be read: " << exchange.refusal()
            << "\n";
        return NoAnswer;
    }
    if (!complete) {
        err << "tolvenic: " << mac << " did not answer in time; missing: " << exchange.missing().join(", ") << "\n";
        return NoAnswer;
    }
    const SettingsFile &configuration = exchange.configuration();
    QString error;
    // When the file is standard output, only the binary bytes go there and the readable listing is
    // left out.
    if (fileToStandardOutput) {
        if (!writeToStandardOutput(configuration, out, error)) {
            err << "tolvenic: " << error << "\n";
            return BadArguments;
        }
        return 0;
    }
    // A save failure exits with BadArguments, and no listing is printed.
    if (!this->out.isEmpty() && !SettingsFile::save(this->out, configuration, error)) {
        err << "tolvenic: " << error << "\n";
        return BadArguments;
    }
    // With --out the listing is printed as well as saved.
    print(configuration, json, out);
    return 0;
}

int ConfigCommand::runPut(const ToolNetworkOptions &network, QTextStream &err) const
{
    SettingsFile configuration;
    QString error;
    // put reads JSON or binary according to --json. A read error is blamed on the file, with the
    // file named in the message.
    if (!readConfiguration(file, json, configuration, error)) {
        err << "tolvenic: " << file << ": " << error << "\n";
        return BadArguments;
    }
    // Every record is built before the first leaves: a field that cannot be written
    // (not a number, too long) is the file's fault, and nothing is sent then.
    try {
        configuration.buildRecords();
    } catch (const CodecError &e) {
        err << "tolvenic: " << file << ": " << e.text() << "\n";
        return BadArguments;
    }
    ToolSocket socket(network);
    ConfigurationExchange exchange(socket, mac);
    const CommandDeadline deadline(timeoutMs); // from the first record
    // Failing to start is a network error, distinct from a device that never answers.
    if (!exchange.startWrite(configuration)) {
        err << "tolvenic: " << exchange.error() << "\n";
        return NetworkError;
    }
    // Success means only that the exchange completed within the deadline.
    if (!waitFor(exchange, deadline)) {
        err << "tolvenic: " << mac << " did not confirm the configuration in time\n";
        return NoAnswer;
    }
    return 0;
}

int ConfigCommand::runShow(QTextStream &out, QTextStream &err) const
{
    SettingsFile configuration;
    QString error;
    // show always reads the binary settings file; --json only changes what is printed.
    if (!SettingsFile::load(file, configuration, error)) {
        err << "tolvenic: " << file << ": " << error << "\n";
        return BadArguments;
    }
    print(configuration, json, out);
    return 0;
}
