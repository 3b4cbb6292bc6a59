#pragma once

#include "tool/logic/FirmwareTransfer.h"

class QHostAddress;
class ToolSocket;

// A firmware transfer on a tool socket: its messages are broadcast (the socket is bound
// on the first), and the socket's firmware answers reach it.
namespace FirmwareOverSocket {
FirmwareTransfer::SendFunction broadcastOn(ToolSocket &socket);
// To one device's address alone (a roll-out to many devices at once).
FirmwareTransfer::SendFunction sendTo(ToolSocket &socket, const QHostAddress &address);
// For a socket the transfer has to itself (the command line, the benchmark); a window
// that routes its socket's datagrams hands the answers over itself.
void takeAnswersFrom(ToolSocket &socket, FirmwareTransfer &transfer);
} // namespace FirmwareOverSocket
