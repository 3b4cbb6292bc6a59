#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>

class ToolSocket;

// Hands each firmware answer to the transfer it belongs to when several run at once on
// one socket: by the address the answer came from (each transfer's messages go to its
// device's address alone), and, since an answer may carry a MAC in bytes 2 to 7, never
// to a transfer when those bytes name another device of the roll-out. Answers from an
// address no transfer waits on are dropped and counted, never trusted.
class FirmwareAnswerRouter : public QObject {
    Q_OBJECT
public:
    explicit FirmwareAnswerRouter(QObject *parent = nullptr);
    // Takes the answers of `socket`.
    void listenTo(ToolSocket &socket);

    // Answers from `address` go to `deliver` (a transfer's takeAnswer()).
    using Deliver = std::function<void(const QByteArray &answer)>;
    void add(const QHostAddress &address, const QString &macText, Deliver deliver);
    void remove(const QHostAddress &address);

    // One datagram and where it came from.
    void take(const QByteArray &datagram, const QHostAddress &sender);

    // Answers from an address that no transfer waits on.
    int unmatched() const { return m_unmatched; }
    // Answers from a device's address that name another device of the roll-out.
    int mismatched() const { return m_mismatched; }

private:
    struct Route {
        QByteArray mac;
        Deliver deliver;
    };
    static quint32 keyOf(const QHostAddress &address);

    QHash<quint32, Route> m_routes;
    QHash<QByteArray, quint32> m_addressOfMac;
    int m_unmatched = 0;
    int m_mismatched = 0;
};
