/*
 * Builds and parses firmware transfer datagrams. block and end fill the struct, and build lays it
 * out: STX, letter, MAC, an 8-digit block number, the kind byte at offset 16, a 10-digit count at
 * 17, a 12-digit checksum at 27, the data for a block from offset 39, then ETX. read is the
 * device-side inverse. It rejects malformed decimal fields, checksums wider than 32 bits and
 * blocks whose length disagrees with their count.
 */
#include "tool/protocol/FirmwareMessage.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

FirmwareMessage FirmwareMessage::block(const QString &macText, quint64 blockNumber, const QByteArray &data,
                                       quint32 checksum)
{
    Q_ASSERT(!data.isEmpty() && data.size() <= FirmwareBlockMaxData);
    return FirmwareMessage{macText, blockNumber, Block, quint64(data.size()), checksum, data};
}

FirmwareMessage FirmwareMessage::end(const QString &macText, quint64 blocksSent, quint64 fileSize, quint32 checksum)
{
    return FirmwareMessage{macText, blocksSent, End, fileSize, checksum, {}};
}

QByteArray FirmwareMessage::build() const
{
    QByteArray out;
    out += Stx;
    out += Firmware;
    out += FieldCodec::macFromText(macText);
    out += FieldCodec::firmwareDecimal(blockNumber, 8);
    out += char(kind);
    out += FieldCodec::firmwareDecimal(count, 10);
    out += FieldCodec::firmwareDecimal(checksum, 12);
    if (kind == Block)
        out += data;
    out += Etx;
    return out;
}

std::optional<FirmwareMessage> FirmwareMessage::read(const QByteArray &datagram)
{
    if (datagram.size() < FirmwareHeaderLength || datagram[1] != Firmware)
        return std::nullopt;
    FirmwareMessage m;
    m.macText = FieldCodec::macToText(datagram.mid(2, MacSize));
    const auto number = FieldCodec::firmwareDecimalValue(datagram.mid(8, 8));
    const auto count = FieldCodec::firmwareDecimalValue(datagram.mid(17, 10));
    const auto checksum = FieldCodec::firmwareDecimalValue(datagram.mid(27, 12));
    // The checksum field can hold 12 digits but is stored as 32 bits, so any larger value rejects
    // the whole message rather than being truncated.
    if (!number || !count || !checksum || *checksum > 0xFFFFFFFFu)
        return std::nullopt;
    m.blockNumber = *number;
    // Any kind byte other than End is taken as a block.
    m.kind = quint8(datagram[16]) == End ? End : Block;
    m.count = *count;
    m.checksum = quint32(*checksum);
    if (m.kind == Block) {
        // The datagram size must equal the header length plus count exactly, so trailing bytes are
        // rejected as well as missing ones.
        if (m.count < 1 || m.count > FirmwareBlockMaxData
            || datagram.size() != FirmwareHeaderLength + qsizetype(m.count))
            return std::nullopt;
        m.data = datagram.mid(39, qsizetype(m.count));
    }
    return m;
}
