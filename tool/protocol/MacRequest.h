#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The 9-byte messages that carry only a MAC address: the read requests 'N', 'O', 'U',
// the apply request 'A' and (at least 9 bytes) the apply answer 'a'.
struct MacRequest {
    char letter = 0;
    QString macText;

    QByteArray build() const;
    // No value when shorter than 9 bytes.
    static std::optional<MacRequest> read(const QByteArray &datagram);

    bool operator==(const MacRequest &) const = default;
};
