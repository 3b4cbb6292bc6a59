#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// Where the tool's datagrams go and where its socket listens. The defaults serve a real
// network; tests and the demo set all three to loopback.
struct ToolNetworkOptions {
    QHostAddress broadcast{QHostAddress::Broadcast}; // --broadcast ADDR
    QHostAddress bind{QHostAddress::AnyIPv4};        // --bind ADDR
    quint16 port = 2057;                             // --port N, local and remote

    // Takes --broadcast, --bind and --port (with their values) out of `arguments`.
    // Returns an error text for a bad value; the options keep their defaults then.
    static std::optional<QString> take(QStringList &arguments, ToolNetworkOptions &into);
};
