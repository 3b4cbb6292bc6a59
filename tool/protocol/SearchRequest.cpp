/*
 * Builds the three-byte search request: STX, 'g', ETX.
 */
#include "tool/protocol/SearchRequest.h"

#include "tool/protocol/ToolProtocol.h"

QByteArray SearchRequest::build()
{
    return QByteArray{} + ToolProtocol::Stx + ToolProtocol::Search + ToolProtocol::Etx;
}
