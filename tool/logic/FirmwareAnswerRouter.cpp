#include "tool/logic/FirmwareAnswerRouter.h"

#include "tool/logic/ToolSocket.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/ToolProtocol.h"

FirmwareAnswerRouter::FirmwareAnswerRouter(QObject *parent)
    : QObject(parent)
{
}

void FirmwareAnswerRouter::listenTo(ToolSocket &socket)
{
    connect(&socket, &ToolSocket::datagramReceived, this, &FirmwareAnswerRouter::take);
}

quint32 FirmwareAnswerRouter::keyOf(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok); // also an IPv4 address mapped into IPv6
    return ok ? v4 : 0;
}

void FirmwareAnswerRouter::add(const QHostAddress &address, const QString &macText, Deliver deliver)
{
    const quint32 key = keyOf(address);
    const QByteArray mac = FieldCodec::macFromText(macText);
    m_routes.insert(key, Route{mac, std::move(deliver)});
    m_addressOfMac.insert(mac, key);
}

void FirmwareAnswerRouter::remove(const QHostAddress &address)
{
    const quint32 key = keyOf(address);
    const auto it = m_routes.constFind(key);
    if (it == m_routes.constEnd())
        return;
    m_addressOfMac.remove(it->mac);
    m_routes.erase(it);
}

void FirmwareAnswerRouter::take(const QByteArray &datagram, const QHostAddress &sender)
{
    if (ReceiveRule::forMainWindow(datagram) != ToolProtocol::FirmwareReply)
        return;
    const auto route = m_routes.constFind(keyOf(sender));
    if (route == m_routes.constEnd()) {
        ++m_unmatched;
        return;
    }
    // A device need not fill bytes 2 to 7 of its answer; when they name another device
    // of this roll-out, the answer is that device's (or garbled) and answers nothing here.
    if (datagram.size() >= 2 + ToolProtocol::MacSize) {
        const QByteArray mac = datagram.mid(2, ToolProtocol::MacSize);
        if (mac != route->mac && m_addressOfMac.contains(mac)) {
            ++m_mismatched;
            return;
        }
    }
    // The transfer may end on this answer and its route go with it.
    const Deliver deliver = route->deliver;
    deliver(datagram);
}
