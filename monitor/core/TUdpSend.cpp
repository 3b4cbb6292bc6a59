/*
 * Drives a repeating precise timer. On each tick, while the sender runs and the server is active,
 * it takes one record from the shared SendQueue, sends it and counts the result as sent or failed.
 */
#include "monitor/core/TUdpSend.h"

#include "monitor/core/DatagramSender.h"
#include "monitor/core/SendQueue.h"

TUdpSend::TUdpSend(SendQueue &queue, DatagramSender &server, FailureReport reportFailure, QObject *parent)
    : QObject(parent), m_queue(queue), m_server(server), m_reportFailure(std::move(reportFailure))
{
    m_timer.setInterval(PassIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TUdpSend::sendStep);
}

void TUdpSend::start()
{
    m_running = true;
    m_timer.start();
}

void TUdpSend::stop()
{
    m_running = false;
    m_timer.stop();
}

void TUdpSend::sendStep()
{
    if (!m_running) {
        // Stops the timer if a tick still arrives after the run flag was cleared.
        m_timer.stop();
        return;
    }
    if (!m_server.isActive())
        return;
    const std::optional<SendQueue::Record> request = m_queue.takeOldest();
    if (!request)
        return;

    QString error;
    if (m_server.sendDatagram(request->frame, request->address, request->port, &error)) {
        ++m_sent;
        return;
    }
    // The record has already been taken, so a failed send drops it rather than retrying; the
    // report reads like "UDP send fail. IP<address>,Port<port> <reason>".
    ++m_failed;
    if (m_reportFailure)
        m_reportFailure(QStringLiteral("UDP send fail. IP<%1>,Port<%2> <%3>")
                            .arg(request->address)
                            .arg(request->port)
                            .arg(error));
}
