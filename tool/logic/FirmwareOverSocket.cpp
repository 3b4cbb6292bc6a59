/*
 * Builds the send functions that tie a FirmwareTransfer to a ToolSocket, and the connection that
 * feeds it the socket's firmware answers. Each send function activates the socket before every
 * message and hands the socket's error text back on failure.
 */
#include "tool/logic/FirmwareOverSocket.h"

#include "tool/logic/ToolSocket.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/ToolProtocol.h"

#include <QHostAddress>

FirmwareTransfer::SendFunction FirmwareOverSocket::broadcastOn(ToolSocket &socket)
{
    // The socket is captured by reference, so it must outlive every transfer that uses this
    // function.
    return [&socket](const QByteArray &datagram, QString *error) {
        // Held for every message, so the port stays open for the answer whoever else
        // uses the socket.
        if (!socket.activate()) {
            *error = socket.errorString();
            return false;
        }
        socket.setBroadcastPermission(true);
        if (socket.broadcast(datagram))
            return true;
        *error = socket.errorString();
        return false;
    };
}

FirmwareTransfer::SendFunction FirmwareOverSocket::sendTo(ToolSocket &socket, const QHostAddress &address)
{
    // The address is captured by value; unlike broadcastOn(), broadcast permission is left as it
    // is.
    return [&socket, address](const QByteArray &datagram, QString *error) {
        if (!socket.activate()) {
            *error = socket.errorString();
            return false;
        }
        if (socket.sendTo(address, datagram))
            return true;
        *error = socket.errorString();
        return false;
    };
}

void FirmwareOverSocket::takeAnswersFrom(ToolSocket &socket, FirmwareTransfer &transfer)
{
    // The transfer is the connection's context, so the connection ends when the transfer is
    // destroyed.
    QObject::connect(&socket, &ToolSocket::datagramReceived, &transfer, [&transfer](const QByteArray &datagram) {
        if (ReceiveRule::forMainWindow(datagram) == ToolProtocol::FirmwareReply)
            transfer.takeAnswer(datagram);
    });
}
