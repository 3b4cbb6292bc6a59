#pragma once

#include <QStringList>

// The texts a choice byte stands for, position 0 first. A choice travels as the
// position of its text; a text that is not in the list travels as 0xFF.
class OptionList {
public:
    explicit OptionList(QStringList options) : m_options(std::move(options)) {}

    const QStringList &options() const { return m_options; }
    int size() const { return m_options.size(); }

    // The byte for a text: its position, or 0xFF when the list does not hold it.
    quint8 byteFor(const QString &text) const;
    // The byte for a combo position: the position itself, 0xFF when there is no choice.
    quint8 byteForPosition(int position) const;
    // The text for a received byte; throws CodecError "List index out of bounds (n)".
    QString textFor(quint8 byte) const;

    static const OptionList &operations();
    static const OptionList &portTypes();
    static const OptionList &interfaces();
    static const OptionList &baudRates();
    static const OptionList &dataBits();
    static const OptionList &stopBits();
    static const OptionList &parities();
    static const OptionList &flowControls();
    static const OptionList &networkTypes();
    static const OptionList &services();      // Telnet, SSH, FTP, WEB
    static const OptionList &networkBridge(); // the reverse of the services

private:
    QStringList m_options;
};
