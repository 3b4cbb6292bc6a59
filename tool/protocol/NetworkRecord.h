#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A device's network settings (81 bytes): written 'N', answered 'n', and the first
// record of a settings file. Choices are combo positions (-1 for no choice, written
// 0xFF); received choice bytes are kept as they are, even beyond their option list.
struct NetworkRecord {
    char letter = 'N';
    QString macText;
    int networkType = 0;   // OptionList::networkTypes()
    QString ip;
    QString gateway;
    QString mask;
    QString dns;
    QString name;
    QString corvanelIp;
    QString corvanelPort;  // decimal text; written as its low 16 bits
    int telnet = 0;        // OptionList::services()
    int ssh = 0;
    int ftp = 0;
    int web = 0;
    bool lanPort = false;  // the device has a second (LAN) network port
    int bridge = -1;       // OptionList::networkBridge()
    QString lanIp;
    QString lanMask;
    int portCount = 0;     // 0 to 255
    quint8 deviceByte = 0; // carried back unchanged

    // Throws CodecError "'x' is not a valid integer value" on a text that is not a number,
    // and on a name longer than its 32 bytes.
    QByteArray build() const;
    // No value when shorter than the layout.
    static std::optional<NetworkRecord> read(const QByteArray &bytes);

    bool operator==(const NetworkRecord &) const = default;
};
