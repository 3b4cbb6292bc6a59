/*
 * Sorts incoming datagrams for the two tool sockets. letterOf() applies the common framing test,
 * and each socket's filter then keeps only its own command letters; the configure dialog's filter
 * also requires the shown device's MAC.
 */
#include "tool/protocol/ReceiveRule.h"

#include "tool/protocol/ToolProtocol.h"

std::optional<char> ReceiveRule::letterOf(const QByteArray &datagram)
{
    // Decided by size alone: any 3-byte datagram is dropped, whatever its bytes are.
    if (datagram.size() == ToolProtocol::SearchRequestLength)
        return std::nullopt;
    if (datagram.size() < 2 || datagram.back() != ToolProtocol::Etx)
        return std::nullopt;
    return datagram[1];
}

std::optional<char> ReceiveRule::forMainWindow(const QByteArray &datagram)
{
    const auto letter = letterOf(datagram);
    if (letter == ToolProtocol::Search || letter == ToolProtocol::FirmwareReply)
        return letter;
    return std::nullopt;
}

std::optional<char> ReceiveRule::forConfigureDialog(const QByteArray &datagram, const QByteArray &deviceMac)
{
    const auto letter = letterOf(datagram);
    // Bytes 2 to 7 must equal deviceMac exactly, so a record from another device, or one too short
    // to hold a MAC, is dropped.
    if (!letter || datagram.size() < 2 + ToolProtocol::MacSize
        || datagram.mid(2, ToolProtocol::MacSize) != deviceMac)
        return std::nullopt;
    switch (*letter) {
    case ToolProtocol::NetworkAnswer:
    case ToolProtocol::OperationAnswer:
    case ToolProtocol::SerialAnswer:
    case ToolProtocol::ApplyAnswer:
        return letter;
    default:
        return std::nullopt;
    }
}
