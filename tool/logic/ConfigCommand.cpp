#include "tool/logic/ConfigCommand.h"
#include "tool/logic/ToolExitStatus.h"

#include "tool/logic/ConfigurationExchange.h"
#include "tool/logic/ConfigurationText.h"
#include "tool/logic/ToolCommandLine.h"
#include "tool/logic/ToolSocket.h"
#include "tool/protocol/FieldCodec.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

namespace {
constexpr int BadArguments = ToolExit::BadArguments;
constexpr int NoAnswer = ToolExit::NothingFound;
constexpr int NetworkError = ToolExit::NetworkError;

std::optional<QString> takeMac(QStringList &arguments, const QString &verb, QString &into)
{
    if (arguments.isEmpty() || arguments.first().startsWith("--"))
        return QStringLiteral("config %1 needs the MAC address of the device first").arg(verb);
    const QString typed = arguments.takeFirst();
    const auto mac = FieldCodec::normaliseMacText(typed);
    if (!mac)
        return QStringLiteral("'%1' is not a MAC address (like 00-1A-2B-3C-4D-5E)").arg(typed);
    into = *mac;
    return std::nullopt;
}

std::optional<QString> takeFile(QStringList &arguments, const QString &verb, QString &into)
{
    if (arguments.isEmpty() || arguments.first().startsWith("--"))
        return QStringLiteral("config %1 needs a file").arg(verb);
    into = arguments.takeFirst();
    return std::nullopt;
}

// Reads a settings file, or its JSON form.
bool readConfiguration(const QString &path, bool json, SettingsFile &into, QString &error)
{
    if (!json)
        return SettingsFile::load(path, into, error);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    return ConfigurationText::fromJson(file.readAll(), into, error);
}

void print(const SettingsFile &configuration, bool json, QTextStream &out)
{
    if (json)
        out << QJsonDocument(ConfigurationText::toJson(configuration)).toJson(QJsonDocument::Indented);
    else
        out << ConfigurationText::readable(configuration);
}

// Waits for the exchange to complete, at most `timeoutMs`.
bool waitFor(ConfigurationExchange &exchange, int timeoutMs)
{
    if (exchange.isComplete())
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&exchange, &ConfigurationExchange::completed, &loop, &QEventLoop::quit);
    loop.exec();
    return exchange.isComplete();
}
} // namespace

std::optional<QString> ConfigCommand::parse(QStringList arguments, ConfigCommand &into)
{
    if (arguments.isEmpty())
        return QStringLiteral("config needs get, put or show");
    const QString verb = arguments.takeFirst();
    ConfigCommand c;
    if (verb == "get") {
        c.action = Action::Get;
        if (const auto error = takeMac(arguments, verb, c.mac))
            return error;
    } else if (verb == "put") {
        c.action = Action::Put;
        if (const auto error = takeMac(arguments, verb, c.mac))
            return error;
        if (const auto error = takeFile(arguments, verb, c.file))
            return error;
    } else if (verb == "show") {
        c.action = Action::Show;
        if (const auto error = takeFile(arguments, verb, c.file))
            return error;
    } else {
        return QStringLiteral("unknown config command '%1' (get, put or show)").arg(verb);
    }
    while (!arguments.isEmpty()) {
        QString name = arguments.takeFirst();
        std::optional<QString> value;
        const int equals = name.indexOf('=');
        if (name.startsWith("--") && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        if (name == "--json" && !value) {
            c.json = true;
            continue;
        }
        const bool takesValue = (name == "--timeout" && c.action != Action::Show)
                                || (name == "--out" && c.action == Action::Get);
        if (!takesValue)
            return QStringLiteral("unknown argument '%1' for config %2").arg(name, verb);
        if (!value) {
            if (arguments.isEmpty())
                return QStringLiteral("%1 needs a value").arg(name);
            value = arguments.takeFirst();
        }
        if (name == "--out") {
            if (value->isEmpty())
                return QStringLiteral("--out needs a file name");
            c.out = *value;
            continue;
        }
        const auto ms = ToolCommandLine::secondsToMs(*value);
        if (!ms)
            return QStringLiteral("--timeout: '%1' is not a number of seconds (up to 3600)").arg(*value);
        c.timeoutMs = *ms;
    }
    into = c;
    return std::nullopt;
}

QString ConfigCommand::helpText()
{
    return QStringLiteral(
        "  config get MAC [--out FILE] [--json] [--timeout S]\n"
        "      Reads the device's whole configuration (network, and operation and serial\n"
        "      settings of every port) and prints it, as JSON with --json. --out also writes\n"
        "      it to a settings file (*.tvq). Exits 1 when the device did not answer every\n"
        "      part within S seconds (default 5).\n"
        "  config put MAC FILE [--json] [--timeout S]\n"
        "      Writes a settings file (or, with --json, the JSON form that get prints) to the\n"
        "      device, whatever MAC address the file holds, and asks the device to apply it.\n"
        "      Exits 0 when the device confirmed, 1 when it did not within S seconds (default 5).\n"
        "  config show FILE [--json]\n"
        "      Prints a settings file, as JSON with --json.\n");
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
    return BadArguments;
}

int ConfigCommand::runGet(const ToolNetworkOptions &network, QTextStream &out, QTextStream &err) const
{
    ToolSocket socket(network);
    ConfigurationExchange exchange(socket, mac);
    QString refused;
    QObject::connect(&exchange, &ConfigurationExchange::recordRefused, [&refused](const QString &message) {
        if (refused.isEmpty())
            refused = message;
    });
    if (!exchange.startRead()) {
        err << "tolvenic: " << exchange.error() << "\n";
        return NetworkError;
    }
    const bool complete = waitFor(exchange, timeoutMs);
    exchange.finish();
    if (!complete) {
        err << "tolvenic: " << mac << " did not answer in time; missing: " << exchange.missing().join(", ") << "\n";
        if (!refused.isEmpty())
            err << "tolvenic: a record could not be read: " << refused << "\n";
        return NoAnswer;
    }
    const SettingsFile &configuration = exchange.configuration();
    if (!this->out.isEmpty()) {
        QString error;
        if (!SettingsFile::save(this->out, configuration, error)) {
            err << "tolvenic: " << error << "\n";
            return BadArguments;
        }
    }
    print(configuration, json, out);
    return 0;
}

int ConfigCommand::runPut(const ToolNetworkOptions &network, QTextStream &err) const
{
    SettingsFile configuration;
    QString error;
    if (!readConfiguration(file, json, configuration, error)) {
        err << "tolvenic: " << file << ": " << error << "\n";
        return BadArguments;
    }
    ToolSocket socket(network);
    ConfigurationExchange exchange(socket, mac);
    if (!exchange.startWrite(configuration)) {
        err << "tolvenic: " << exchange.error() << "\n";
        // A field that is not a number is the file's fault; anything else the network's.
        return exchange.error().endsWith("is not a valid integer value") ? BadArguments : NetworkError;
    }
    if (!waitFor(exchange, timeoutMs)) {
        err << "tolvenic: " << mac << " did not confirm the configuration in time\n";
        return NoAnswer;
    }
    return 0;
}

int ConfigCommand::runShow(QTextStream &out, QTextStream &err) const
{
    SettingsFile configuration;
    QString error;
    if (!SettingsFile::load(file, configuration, error)) {
        err << "tolvenic: " << file << ": " << error << "\n";
        return BadArguments;
    }
    print(configuration, json, out);
    return 0;
}
