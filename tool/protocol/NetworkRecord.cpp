/*
 * Converts NetworkRecord to and from its fixed wire layout. build lays out the fields in order,
 * with choices mapped through their OptionList and texts through FieldCodec, and throws on bad
 * numbers or names. read slices the same offsets back out and keeps choice bytes as raw integers.
 */
#include "tool/protocol/NetworkRecord.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

QByteArray NetworkRecord::build() const
{
    QByteArray out;
    out += Stx;
    out += letter;
    out += FieldCodec::macFromText(macText);
    // A position outside the list, such as -1, is written as 0xFF.
    out += char(OptionList::networkTypes().byteForPosition(networkType));
    out += FieldCodec::ipFromText(ip);
    out += FieldCodec::ipFromText(gateway);
    out += FieldCodec::ipFromText(mask);
    out += FieldCodec::ipFromText(dns);
    out += FieldCodec::nameBytes(name);
    out += FieldCodec::ipFromText(corvanelIp);
    out += FieldCodec::u16FromText(corvanelPort);
    out += char(OptionList::services().byteForPosition(telnet));
    out += char(OptionList::services().byteForPosition(ssh));
    out += char(OptionList::services().byteForPosition(ftp));
    out += char(OptionList::services().byteForPosition(web));
    out += char(lanPort ? 1 : 0);
    out += char(OptionList::networkBridge().byteForPosition(bridge));
    out += FieldCodec::ipFromText(lanIp);
    out += FieldCodec::ipFromText(lanMask);
    out += char(0); // reserved
    // Only the low 8 bits are written, so 256 would travel as 0.
    out += char(portCount & 0xFF);
    out += char(deviceByte);
    out += Etx;
    Q_ASSERT(out.size() == NetworkRecordLength);
    return out;
}

std::optional<NetworkRecord> NetworkRecord::read(const QByteArray &bytes)
{
    if (bytes.size() < NetworkRecordLength)
        return std::nullopt;
    // Bytes are read unsigned so that 0xFF comes back as 255, not -1.
    const auto byteAt = [&](int offset) { return int(quint8(bytes[offset])); };
    NetworkRecord r;
    r.letter = bytes[1];
    r.macText = FieldCodec::macToText(bytes.mid(2, MacSize));
    // The raw byte is kept even when it is beyond networkTypes(), so build can write back the same
    // byte only for positions inside the list.
    r.networkType = byteAt(8);
    r.ip = FieldCodec::ipToText(bytes.mid(9, 4));
    r.gateway = FieldCodec::ipToText(bytes.mid(13, 4));
    r.mask = FieldCodec::ipToText(bytes.mid(17, 4));
    r.dns = FieldCodec::ipToText(bytes.mid(21, 4));
    r.name = FieldCodec::recordName(bytes.mid(25, NameSize));
    r.corvanelIp = FieldCodec::ipToText(bytes.mid(57, 4));
    // The port is held as decimal text, e.g. bytes 0x50 0x00 give "80".
    r.corvanelPort = QString::number(FieldCodec::u16At(bytes, 61));
    r.telnet = byteAt(63);
    r.ssh = byteAt(64);
    r.ftp = byteAt(65);
    r.web = byteAt(66);
    // Only a byte of exactly 1 counts as having a LAN port.
    r.lanPort = byteAt(67) == 1;
    r.bridge = byteAt(68);
    r.lanIp = FieldCodec::ipToText(bytes.mid(69, 4));
    r.lanMask = FieldCodec::ipToText(bytes.mid(73, 4));
    // Offset 77 is the reserved byte and is skipped.
    r.portCount = byteAt(78);
    r.deviceByte = quint8(bytes[79]);
    return r;
}
