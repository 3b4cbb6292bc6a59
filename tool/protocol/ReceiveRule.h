#pragma once

#include <QByteArray>
#include <optional>

// Which datagrams a tool socket takes. A datagram of exactly 3 bytes (the tool's own
// search request coming back, among others) and one that does not end in ETX are
// dropped; otherwise byte 1 is the command letter.
class ReceiveRule {
public:
    // The command letter, or no value when the datagram is dropped.
    static std::optional<char> letterOf(const QByteArray &datagram);
    // The main window's socket: device announcements 'g' and firmware answers 'f'.
    static std::optional<char> forMainWindow(const QByteArray &datagram);
    // The configure dialog's socket: records 'n', 'o', 'u' and the apply answer 'a' that
    // carry the shown device's MAC in bytes 2 to 7.
    static std::optional<char> forConfigureDialog(const QByteArray &datagram, const QByteArray &deviceMac);
};
