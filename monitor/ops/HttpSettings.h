#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Section [Http] of Config.ini: whether the monitor serves HTTP, and on which
// address and port. The address is bound exactly as given (127.0.0.1 by default,
// so nothing beyond the machine reaches it unless the operator says so).
struct HttpSettings {
    static constexpr quint16 DefaultPort = 9418;

    bool enabled = true;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    QString addressText = QStringLiteral("127.0.0.1");
    quint16 port = DefaultPort; // 0 takes any free port (the --http option only)
    QString portText = QStringLiteral("9418");
    // [Http] user and password_sha256 (the SHA-256 of the password, 64 hexadecimal
    // digits): when both are set, every path asks for these credentials.
    QString user;
    QByteArray passwordSha256; // the 32-byte digest; empty: no access control
    bool asksForLogin() const { return !passwordSha256.isEmpty(); }
    // Why the endpoint cannot be opened as configured, as the system log says it
    // ("Port <70000> <not a port number from 1 to 65535>"); empty when it can.
    QString problem;

    // [Http] enabled (default 1), address (default 127.0.0.1), port (default 9418,
    // a whole number from 1 to 65535) of the file; a missing file or key gives the default.
    // With the login keys (readLogin).
    static HttpSettings fromConfig(const QString &configPath);
    // [Http] user and password_sha256 of the file into `settings`. Set up by half
    // (one of them, or a digest that is not one) it is a problem: the endpoint must
    // not open to everyone when the operator meant it to ask.
    static void readLogin(const QString &configPath, HttpSettings &settings);
    // "ADDRESS:PORT" as the --http option takes it ("[::1]:9418" for IPv6); port 0
    // takes any free port. Nothing, and the reason, for text that is not one.
    static std::optional<HttpSettings> fromListenText(const QString &text, QString *error);

    // "127.0.0.1:9418", "[::1]:9418".
    static QString endpointText(const QHostAddress &address, quint16 port);
};
