/*
 * Converts the set-address message between texts and its 57 bytes. build() and read() share one
 * layout: STX and 'S', the MAC at byte 2, then the IP, gateway, mask and Corvanel addresses at 8,
 * 12, 16 and 20, the name at 24, and ETX last.
 */
#include "tool/protocol/SetAddressMessage.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

QByteArray SetAddressMessage::build() const
{
    QByteArray out;
    out += Stx;
    out += SetAddress;
    out += FieldCodec::macFromText(macText);
    out += FieldCodec::ipFromText(ip);
    out += FieldCodec::ipFromText(gateway);
    out += FieldCodec::ipFromText(mask);
    out += FieldCodec::ipFromText(corvanelIp);
    out += FieldCodec::nameBytes(name);
    out += Etx;
    Q_ASSERT(out.size() == SetAddressLength);
    return out;
}

std::optional<SetAddressMessage> SetAddressMessage::read(const QByteArray &datagram)
{
    // Only the length and the letter are checked; STX, ETX and any bytes past the layout are not
    // examined.
    if (datagram.size() < SetAddressLength || datagram[1] != SetAddress)
        return std::nullopt;
    SetAddressMessage m;
    m.macText = FieldCodec::macToText(datagram.mid(2, MacSize));
    m.ip = FieldCodec::ipToText(datagram.mid(8, 4));
    m.gateway = FieldCodec::ipToText(datagram.mid(12, 4));
    m.mask = FieldCodec::ipToText(datagram.mid(16, 4));
    m.corvanelIp = FieldCodec::ipToText(datagram.mid(20, 4));
    m.name = FieldCodec::recordName(datagram.mid(24, NameSize));
    return m;
}
