#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DatagramSender;
class SendQueue;

// The sender: paces the send queue on the GUI thread's event loop. Every pass of its
// 5 ms timer runs one send step, which sends at most one queued request through the
// monitor's server socket, so all requests leave from the server port at a steady pace.
class TUdpSend : public QObject {
    Q_OBJECT
public:
    static constexpr int PassIntervalMs = 5;

    using FailureReport = std::function<void(const QString &message)>;

    // `reportFailure` receives a line for the system log whenever a request could not
    // be sent or a record was unreadable; the sender keeps running after either.
    TUdpSend(SendQueue &queue, DatagramSender &server, FailureReport reportFailure, QObject *parent = nullptr);

    // Sets the run flag and starts the pacing timer.
    void start();
    // Clears the run flag: nothing more leaves, queued records stay in the queue.
    void stop();
    bool isRunning() const { return m_running; }

    // One pass: stop when the run flag is clear; keep the records while the server is
    // inactive; else take the oldest record and send it as one datagram.
    void sendStep();

    int sentCount() const { return m_sent; }
    int failedCount() const { return m_failed; }
    const QTimer &timer() const { return m_timer; }

private:
    SendQueue &m_queue;
    DatagramSender &m_server;
    FailureReport m_reportFailure;
    QTimer m_timer;
    bool m_running = false;
    int m_sent = 0;
    int m_failed = 0;
};
