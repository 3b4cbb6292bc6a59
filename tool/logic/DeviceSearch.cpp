/*
 * Runs one device search over a shared tool socket. start() empties the found list, opens the
 * socket and sends the search request, either to one address with broadcast permission off or as a
 * broadcast. Every datagram the socket receives passes through takeDatagram(), which keeps only
 * search answers that read as a device announcement with an unseen MAC text, then stores and
 * signals each. finish() closes the socket, and line() makes one announcement a printable row.
 */
#include "tool/logic/DeviceSearch.h"

#include "tool/logic/ToolSocket.h"
#include "tool/protocol/ReceiveRule.h"
#include "tool/protocol/SearchRequest.h"
#include "tool/protocol/ToolProtocol.h"

#include <QStringList>

DeviceSearch::DeviceSearch(ToolSocket &socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    connect(&m_socket, &ToolSocket::datagramReceived, this,
            [this](const QByteArray &datagram) { takeDatagram(datagram); });
}

bool DeviceSearch::start(const std::optional<QHostAddress> &address)
{
    // Cleared before the socket is activated, so a failed start leaves an empty list rather than
    // an earlier search's devices.
    clear();
    if (!m_socket.activate())
        return false;
    if (address) {
        m_socket.setBroadcastPermission(false);
        return m_socket.sendTo(*address, SearchRequest::build());
    }
    m_socket.setBroadcastPermission(true);
    return m_socket.broadcast(SearchRequest::build());
}

void DeviceSearch::takeDatagram(const QByteArray &datagram)
{
    if (ReceiveRule::forMainWindow(datagram) != ToolProtocol::Search)
        return;
    const auto device = DeviceAnnouncement::read(datagram);
    if (!device)
        return;
    // Keyed by the MAC text as announced, so only an identical text counts as a repeat.
    if (m_knownMacs.contains(device->macText))
        return;
    m_knownMacs.insert(device->macText);
    m_devices.append(*device);
    emit deviceFound(*device);
}

void DeviceSearch::clear()
{
    m_devices.clear();
    m_knownMacs.clear();
}

void DeviceSearch::finish()
{
    m_socket.deactivate();
}

QString DeviceSearch::line(const DeviceAnnouncement &d)
{
    // Texts from the network may hold anything; keep each device on one line.
    const auto clean = [](QString text) {
        for (QChar &c : text) {
            // Each control character becomes a space, so a tab or newline in a device's text
            // cannot shift the columns.
            if (c.category() == QChar::Other_Control)
                c = u' ';
        }
        return text;
    };
    return QStringList{clean(d.model), d.macText, clean(d.version), clean(d.name), d.ip, d.mask, d.gateway,
                       d.corvanelIp}
        .join('\t');
}
