/*
 * Holds the fixed option texts for each choice field and maps between a text or combo position and
 * the byte that carries it. Each list is a function-local static built once on first use and
 * returned by reference. Unknown texts and positions become 0xFF on the way out, and textFor
 * throws for an unknown byte on the way in.
 */
#include "tool/protocol/OptionList.h"

#include "tool/protocol/CodecError.h"

quint8 OptionList::byteFor(const QString &text) const
{
    // The match is exact and case-sensitive, so "dhcp" is not "DHCP" and becomes 0xFF.
    const int position = m_options.indexOf(text);
    return position < 0 ? 0xFF : quint8(position);
}

quint8 OptionList::byteForPosition(int position) const
{
    return position >= 0 && position < m_options.size() ? quint8(position) : 0xFF;
}

QString OptionList::textFor(quint8 byte) const
{
    // 0xFF, the byte written for no choice, also throws here.
    if (byte >= m_options.size())
        throw CodecError::listIndexOutOfBounds(byte);
    return m_options.at(byte);
}

const OptionList &OptionList::operations()
{
    static const OptionList list({"Disable", "COM_Redirector", "TCP_Server", "TCP_Client", "TCP_Broadcast",
                                  "TCP_Multiplex", "UDP_Server", "UDP_Client", "Pair_Master", "Pair_Slave",
                                  "User_Application", "Modbus_ASCII", "RFC2217"});
    return list;
}

const OptionList &OptionList::portTypes()
{
    static const OptionList list({"Data", "Modem"});
    return list;
}

const OptionList &OptionList::interfaces()
{
    static const OptionList list({"RS232", "RS422", "RS485NE", "RS485E"});
    return list;
}

const OptionList &OptionList::baudRates()
{
    static const OptionList list({"150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                  "115200", "230400", "460800", "921600"});
    return list;
}

const OptionList &OptionList::dataBits()
{
    static const OptionList list({"5", "6", "7", "8"});
    return list;
}

const OptionList &OptionList::stopBits()
{
    static const OptionList list({"1", "2"});
    return list;
}

const OptionList &OptionList::parities()
{
    static const OptionList list({"None", "Odd", "Even"});
    return list;
}

const OptionList &OptionList::flowControls()
{
    static const OptionList list({"None", "Xon/Xoff", "RTS/CTS"});
    return list;
}

const OptionList &OptionList::networkTypes()
{
    static const OptionList list({"Static IP", "DHCP"});
    return list;
}

const OptionList &OptionList::services()
{
    static const OptionList list({"Disable", "Enable"});
    return list;
}

const OptionList &OptionList::networkBridge()
{
    // Order is reversed from services(): here "Enable" is byte 0.
    static const OptionList list({"Enable", "Disable"});
    return list;
}
