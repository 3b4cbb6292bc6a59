#pragma once

#include <QByteArray>
#include <QString>

// One serial port's line settings (16 bytes): written 'U', answered 'u'. Every field
// is a choice, held as its option text.
struct PortSerialRecord {
    char letter = 'U';
    QString macText;
    int portIndex = 0;     // 0-based
    QString interface;     // OptionList::interfaces()
    QString baudRate;      // OptionList::baudRates()
    QString dataBits;      // OptionList::dataBits()
    QString stopBits;      // OptionList::stopBits()
    QString parity;        // OptionList::parities()
    QString flowControl;   // OptionList::flowControls()

    QByteArray build() const;
    // False, with nothing filled, when shorter than the layout. Fills the fields in
    // layout order and throws CodecError "List index out of bounds (n)" at a choice
    // byte beyond its list; the fields before it are filled then.
    static bool read(const QByteArray &bytes, PortSerialRecord &into);

    bool operator==(const PortSerialRecord &) const = default;
};
