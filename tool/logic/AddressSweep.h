#pragma once

#include "tool/logic/AddressRange.h"
#include "tool/logic/TokenBucket.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class ToolSocket;

// Discovery beyond the local segment: a unicast search request to every host address
// of some ranges, at most `rate` a second (a token bucket on an injected clock), on the
// tool socket. The answers are the socket's: a DeviceSearch on the same socket lists
// them, merged with those of its broadcast and each MAC once. The walk is lazy, so a
// huge range costs no memory.
class AddressSweep : public QObject {
    Q_OBJECT
public:
    static constexpr double DefaultRate = 200.0;

    AddressSweep(ToolSocket &socket, const SteadyClock &clock, double rate = DefaultRate, QObject *parent = nullptr);

    void setTargets(const QList<AddressRange> &ranges);
    // Host addresses in the targets (those a request goes to).
    quint64 total() const { return m_total; }
    static quint64 hostCount(const QList<AddressRange> &ranges);

    // Sends the first request and keeps going through the event loop; false (with
    // errorString()) when the socket cannot listen at all. finished() or failed() may
    // come before it returns.
    bool start();
    // Sends what the rate allows now and sets the timer for the next; run by the timer,
    // public so tests drive it with a clock of their own.
    void sendDue();
    void stop();

    quint64 sent() const { return m_sent; }
    // Requests the system refused (an address this machine cannot reach, say); the
    // sweep goes on past them.
    quint64 failedSends() const { return m_failed; }
    bool isRunning() const { return m_running; }
    bool isDone() const { return m_rangeIndex >= m_ranges.size(); }
    QString errorString() const { return m_error; }

signals:
    // After each round of sending: requests sent (or refused) so far, of total().
    void progress(quint64 done, quint64 total);
    void finished();
    // The socket could not be used any more (the port taken away): the sweep stopped.
    void failed(const QString &error);

private:
    // The next host address, or false when the targets are used up.
    bool nextAddress(quint32 &address);

    ToolSocket &m_socket;
    TokenBucket m_bucket;
    QList<AddressRange> m_ranges;
    quint64 m_total = 0;
    qsizetype m_rangeIndex = 0;
    quint64 m_offset = 0; // within the current range
    quint64 m_sent = 0;
    quint64 m_failed = 0;
    bool m_running = false;
    QString m_error;
    QTimer m_timer;
};
