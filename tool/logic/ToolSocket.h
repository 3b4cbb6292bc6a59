#pragma once

#include "tool/logic/ToolNetworkOptions.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

// The tool socket: bound to the tool port when active, sending to the tool port of the
// broadcast address or of one device. Datagrams arrive on the event loop of the thread
// that owns it (the GUI thread), one signal per datagram, read in bounded batches: after
// each batch the event loop runs (timers, clicks, painting) before the next, so a flood
// of datagrams never freezes the window.
//
// The tool has one such socket for everything: the main window's search and firmware
// transfer and the configure dialog all share it, so they never fight over the tool port.
// Each user holds the port while it needs it (activate with its own holder key) and
// lets go (deactivate with the same key); the port closes only when nobody holds it, so
// a search that ends never cuts off an open configure dialog. Every user is connected to
// datagramReceived and takes the letters its receive rule names, ignoring the rest.
class ToolSocket : public QObject {
    Q_OBJECT
public:
    // One batch: at most this many datagrams, and this many milliseconds of their
    // handling, before the event loop runs again.
    static constexpr int ReadBatch = 1000;
    static constexpr int ReadBudgetMs = 5;
    // How often an open port is checked for datagrams whose read notification went
    // missing (see readPending()).
    static constexpr int PendingCheckMs = 100;
    // The largest datagram read whole. The tool's largest is a firmware block message (168
    // bytes); anything longer is no tool datagram, and cut short it fails the receive rule.
    static constexpr qint64 MaxDatagramBytes = 2048;
    // The receive buffer asked of the system: a few thousand announcements.
    static constexpr int ReceiveBufferBytes = 2 * 1024 * 1024;

    explicit ToolSocket(const ToolNetworkOptions &options, QObject *parent = nullptr);

    const ToolNetworkOptions &options() const { return m_options; }

    // Binds the tool port for `holder` (nullptr: the socket's owner, the main window),
    // exclusively: false (with errorString(), "UDP port 2057 is in use by another
    // program") when any other socket holds it, shared or not.
    bool activate(const void *holder = nullptr);
    // Lets go of the holder's hold; the port closes when no holder is left.
    void deactivate(const void *holder = nullptr);
    bool isActive() const;
    bool isHeldBy(const void *holder) const { return m_holders.contains(holder); }
    QString errorString() const { return m_error; }

    void setBroadcastPermission(bool on) { m_broadcastPermission = on; }
    bool broadcastPermission() const { return m_broadcastPermission; }

    // To the broadcast address; refused while broadcast permission is off.
    bool broadcast(const QByteArray &datagram);
    // To one address (the search by IP).
    bool sendTo(const QHostAddress &address, const QByteArray &datagram);

    // Reads one batch of what is waiting; the rest follows through the event loop. Run
    // by the socket's read notification and, while the port is open, every
    // PendingCheckMs: under a flood, Qt's desktop (glib) event loop was seen to lose the
    // read notification for good, leaving datagrams unread until the buffer overflowed.
    void readPending();
    // Smaller batches, for tests.
    void setReadLimits(int datagrams, int milliseconds);

signals:
    void datagramReceived(const QByteArray &datagram, const QHostAddress &sender);

private:
    void readBatch();
    bool send(const QHostAddress &address, const QByteArray &datagram);

    ToolNetworkOptions m_options;
    QUdpSocket m_socket;
    QSet<const void *> m_holders;
    bool m_broadcastPermission = false;
    QTimer m_pendingCheck;
    int m_readBatch = ReadBatch;
    int m_readBudgetMs = ReadBudgetMs;
    bool m_batchQueued = false;
    QString m_error;
};
