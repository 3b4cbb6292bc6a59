/*
 * Pulls --broadcast, --bind and --port out of the argument list wherever they stand, so the verb
 * parser never sees them. Each is looked up by its first occurrence, in that order; a second
 * occurrence stays in the list.
 */
#include "tool/logic/ToolNetworkOptions.h"

namespace {
// Removes "--name VALUE" or "--name=VALUE" from the list; no value when absent.
std::optional<QString> takeValue(QStringList &arguments, const QString &name, QString &error)
{
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name) {
            // A flag with nothing after it is removed, and its error is held back until all three
            // are taken, so a bad value of a later option is reported first.
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                arguments.removeAt(i);
                return std::nullopt;
            }
            // The next argument is taken whatever it is: ["--bind", "--port"] makes "--port" the
            // bind value, which then fails as an address.
            const QString value = arguments[i + 1];
            arguments.remove(i, 2);
            return value;
        }
        if (arguments[i].startsWith(name + "=")) {
            const QString value = arguments[i].mid(name.size() + 1);
            arguments.removeAt(i);
            return value;
        }
    }
    return std::nullopt;
}

bool parseIpv4(const QString &text, QHostAddress &into)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    into = address;
    return true;
}
} // namespace

std::optional<QString> ToolNetworkOptions::take(QStringList &arguments, ToolNetworkOptions &into)
{
    QString error;
    if (const auto value = takeValue(arguments, "--broadcast", error)) {
        if (!parseIpv4(*value, into.broadcast))
            return QStringLiteral("--broadcast: '%1' is not an IPv4 address").arg(*value);
    }
    if (const auto value = takeValue(arguments, "--bind", error)) {
        if (!parseIpv4(*value, into.bind))
            return QStringLiteral("--bind: '%1' is not an IPv4 address").arg(*value);
    }
    if (const auto value = takeValue(arguments, "--port", error)) {
        bool ok = false;
        const uint port = value->toUInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral("--port: '%1' is not a port number (1 to 65535)").arg(*value);
        into.port = quint16(port);
    }
    if (!error.isEmpty())
        return error;
    return std::nullopt;
}
