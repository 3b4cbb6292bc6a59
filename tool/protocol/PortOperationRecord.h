#pragma once

#include <QByteArray>
#include <QString>

// One serial port's operation (41 bytes): written 'O', answered 'o'. Choices travel
// as positions in their option lists and are held here as the option texts.
struct PortOperationRecord {
    char letter = 'O';
    QString macText;
    int portIndex = 0;   // 0-based
    QString operation;   // OptionList::operations()
    QString sourcePort;  // "Src Port"
    QString alias;       // "Port Alias", at most 16 bytes
    QString type;        // OptionList::portTypes()
    QString destIp;
    QString destPort;
    QString alive;
    QString latency;
    bool noDelay = false;

    // Throws CodecError on a number field or address part that is not a number, and on
    // an alias longer than its 16 bytes ("Port 2: Port Alias is 21 bytes long ...").
    QByteArray build() const;
    // False, with nothing filled, when shorter than the layout. Fills the fields in
    // layout order and throws CodecError "List index out of bounds (n)" at a choice
    // byte beyond its list; the fields before it are filled then.
    static bool read(const QByteArray &bytes, PortOperationRecord &into);

    bool operator==(const PortOperationRecord &) const = default;
};
