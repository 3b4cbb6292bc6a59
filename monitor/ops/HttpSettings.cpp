/*
 * Reads the [Http] section of a configuration file into an HttpSettings, and parses the
 * ADDRESS:PORT text of the --http option into the same struct. fromConfig starts from the struct's
 * defaults and overwrites only the keys that are present. It keeps the first problem it finds, so
 * a later check never replaces an earlier message. It then calls readLogin, which loads the file
 * again on its own. endpointText turns an address and port back into text.
 */
#include "monitor/ops/HttpSettings.h"

#include "common/IniFile.h"
#include "monitor/core/SettingsStore.h"

namespace {

std::optional<QHostAddress> parseAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    // "localhost", in any case, is the only name accepted, and it means the IPv4 loopback; every
    // other host must be a literal address.
    if (trimmed.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    // A scope (fe80::1%eth0) is fine; a host name is not looked up.
    if (!address.setAddress(trimmed))
        return std::nullopt;
    return address;
}

} // namespace

HttpSettings HttpSettings::fromConfig(const QString &configPath)
{
    IniFile ini(configPath);
    ini.load();
    HttpSettings s;
    // Any nonzero integer enables the endpoint; a missing key reads as 1.
    s.enabled = ini.readInt("Http", "enabled", 1) != 0;
    if (ini.hasKey("Http", "address")) {
        s.addressText = ini.read("Http", "address");
        // When the text is not an address, `address` keeps its loopback default and `addressText`
        // keeps the rejected text, which the problem message quotes.
        if (const std::optional<QHostAddress> address = parseAddress(s.addressText))
            s.address = *address;
        else
            s.problem = QStringLiteral("Address <%1> <not an IP address>").arg(s.addressText);
    }
    if (ini.hasKey("Http", "port")) {
        s.portText = ini.read("Http", "port");
        // Port 0 is rejected here; only fromListenText accepts it. When both the address and the
        // port are bad, the address problem is the one kept.
        if (const std::optional<int> port = SettingsStore::portNumber(s.portText))
            s.port = quint16(*port);
        else if (s.problem.isEmpty())
            s.problem = QStringLiteral("Port <%1> <not a port number from 1 to 65535>").arg(s.portText);
    }
    readLogin(configPath, s);
    return s;
}

void HttpSettings::readLogin(const QString &configPath, HttpSettings &s)
{
    IniFile ini(configPath);
    ini.load();
    const QString user = ini.read("Http", "user");
    const QString hash = ini.read("Http", "password_sha256").trimmed();
    // With neither key set there is no access control: user and digest stay empty, so
    // asksForLogin() is false.
    if (user.isEmpty() && hash.isEmpty())
        return;
    const QByteArray digest = QByteArray::fromHex(hash.toLatin1());
    // QByteArray::fromHex skips characters that are not hex digits, so a 32-byte result alone
    // proves nothing. Re-encoding the digest and comparing it with the lowercased input does:
    // "AB…" passes, while "zz…" fails.
    const bool hex = hash.size() == 64 && digest.size() == 32 && digest.toHex() == hash.toLower().toLatin1();
    QString problem;
    if (user.isEmpty() || hash.isEmpty())
        problem = QStringLiteral("Access <user and password_sha256 are both needed>");
    else if (!hex)
        problem = QStringLiteral("Access <password_sha256 is not 64 hexadecimal digits>");
    // Only a complete, valid pair is stored. A half-set pair leaves login off and records the
    // problem, unless an address or port problem came first.
    if (problem.isEmpty()) {
        s.user = user;
        s.passwordSha256 = digest;
    } else if (s.problem.isEmpty()) {
        s.problem = problem;
    }
}

std::optional<HttpSettings> HttpSettings::fromListenText(const QString &text, QString *error)
{
    // The last colon separates the port, so the colons of an IPv6 host stay with the host:
    // "[::1]:9418" gives "[::1]" and "9418". A missing or leading colon gives an empty host, which
    // parseAddress rejects.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon > 0 ? text.left(colon) : QString();
    const QString portText = colon > 0 ? text.mid(colon + 1) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    const std::optional<QHostAddress> address = parseAddress(host);
    // "0" is accepted only here, and it means any free port.
    const std::optional<int> port = portText == QLatin1String("0") ? std::optional<int>(0) : SettingsStore::portNumber(portText);
    if (!address || !port) {
        if (error)
            *error = QStringLiteral("--http takes ADDRESS:PORT (port 0 for any free port), for example 127.0.0.1:9418, not \"%1\"")
                         .arg(text);
        return std::nullopt;
    }
    HttpSettings s;
    s.address = *address;
    // The host is stored without its brackets.
    s.addressText = host;
    s.port = quint16(*port);
    s.portText = portText;
    return s;
}

QString HttpSettings::endpointText(const QHostAddress &address, quint16 port)
{
    // An IPv6 address is bracketed so that the port's colon cannot be read as part of the address.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}
