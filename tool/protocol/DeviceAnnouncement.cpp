/*
 * Converts a search announcement between its texts and a fixed byte layout, using FieldCodec for
 * each field. `build` appends the fields in layout order, and `read` takes them back from fixed
 * offsets.
 */
#include "tool/protocol/DeviceAnnouncement.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

QByteArray DeviceAnnouncement::build() const
{
    QByteArray out;
    out += Stx;
    out += Search;
    out += FieldCodec::macFromText(macText);
    out += FieldCodec::ipFromText(ip);
    out += FieldCodec::ipFromText(gateway);
    out += FieldCodec::ipFromText(mask);
    out += FieldCodec::nameBytes(name);
    out += FieldCodec::ipFromText(corvanelIp);
    out += FieldCodec::asciiBytes(version, 8);
    out += FieldCodec::asciiBytes(model, 20);
    out += Etx;
    // STX, command, MAC, three addresses, name, Corvanel IP, 8 version bytes, 20 model bytes and
    // ETX. Read's offsets put the model at bytes 64 to 83 and ETX at 84.
    Q_ASSERT(out.size() == AnnouncementLength);
    return out;
}

std::optional<DeviceAnnouncement> DeviceAnnouncement::read(const QByteArray &datagram)
{
    // Only the length and the command byte are checked. A longer datagram is accepted with its
    // extra bytes ignored, and the STX and ETX bytes are not checked.
    if (datagram.size() < AnnouncementLength || datagram[1] != Search)
        return std::nullopt;
    DeviceAnnouncement a;
    a.macText = FieldCodec::macToText(datagram.mid(2, MacSize));
    a.ip = FieldCodec::ipToText(datagram.mid(8, 4));
    a.gateway = FieldCodec::ipToText(datagram.mid(12, 4));
    a.mask = FieldCodec::ipToText(datagram.mid(16, 4));
    a.name = FieldCodec::announcedName(datagram.mid(20, NameSize));
    a.corvanelIp = FieldCodec::ipToText(datagram.mid(52, 4));
    a.version = FieldCodec::asciiText(datagram.mid(56, 8));
    a.model = FieldCodec::asciiText(datagram.mid(64, 20));
    return a;
}
