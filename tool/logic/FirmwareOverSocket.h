#pragma once

#include "tool/logic/FirmwareTransfer.h"

class ToolSocket;

// A firmware transfer on a tool socket: its messages are broadcast (the socket is bound
// on the first), and the socket's firmware answers reach it.
namespace FirmwareOverSocket {
FirmwareTransfer::SendFunction broadcastOn(ToolSocket &socket);
// For a socket the transfer has to itself (the command line, the benchmark); a window
// that routes its socket's datagrams hands the answers over itself.
void takeAnswersFrom(ToolSocket &socket, FirmwareTransfer &transfer);
} // namespace FirmwareOverSocket
