/*
 * Builds and reads the device's 18-byte answer to a firmware message. Layout: STX, the reply
 * letter, 6 MAC bytes, an 8-digit block number, a status byte, ETX. read looks only at the block
 * number and the status, and refuses decides whether that answer rejects the block just sent.
 */
#include "tool/protocol/FirmwareAnswer.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

bool FirmwareAnswer::refuses(quint64 sentBlockNumber) const
{
    if (!blockNumber)
        return true;
    // An answer for a different block number never counts as a refusal, whatever its status.
    return *blockNumber == sentBlockNumber && status != 0x00;
}

QByteArray FirmwareAnswer::build(const QString &macText, quint64 blockNumber, quint8 status)
{
    QByteArray out;
    out += Stx;
    out += FirmwareReply;
    out += FieldCodec::macFromText(macText);
    out += FieldCodec::firmwareDecimal(blockNumber, 8);
    out += char(status);
    out += Etx;
    Q_ASSERT(out.size() == FirmwareAnswerMinLength);
    return out;
}

std::optional<FirmwareAnswer> FirmwareAnswer::read(const QByteArray &datagram)
{
    if (datagram.size() < FirmwareAnswerMinLength || datagram[1] != FirmwareReply)
        return std::nullopt;
    return FirmwareAnswer{FieldCodec::firmwareDecimalValue(datagram.mid(8, 8)), quint8(datagram[16])};
}
