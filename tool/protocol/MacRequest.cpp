/*
 * Builds and reads the short messages that carry a letter and a MAC address: STX, letter, 6 MAC
 * bytes, ETX.
 */
#include "tool/protocol/MacRequest.h"

#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/ToolProtocol.h"

using namespace ToolProtocol;

QByteArray MacRequest::build() const
{
    QByteArray out;
    out += Stx;
    out += letter;
    out += FieldCodec::macFromText(macText);
    out += Etx;
    return out;
}

std::optional<MacRequest> MacRequest::read(const QByteArray &datagram)
{
    if (datagram.size() < MacRequestLength)
        return std::nullopt;
    // The letter is taken as received and not checked; bytes past the MAC are ignored.
    return MacRequest{datagram[1], FieldCodec::macToText(datagram.mid(2, MacSize))};
}
