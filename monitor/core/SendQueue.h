#pragma once

#include <QByteArray>
#include <QQueue>
#include <QString>

#include <optional>

// The first-in first-out queue of requests waiting to leave the monitor. Each entry
// is one request record: destination address, destination port and frame bytes.
// A record only enters when it also fits the send record text "%-20s%-5d%-4d%-s"
// (address, port, byte count, frame bytes with zero bytes included), which
// makeRecord and parseRecord write and read.
class SendQueue {
public:
    static constexpr int AddressWidth = 20;
    static constexpr int PortWidth = 5;
    static constexpr int CountWidth = 4;
    static constexpr int HeaderSize = AddressWidth + PortWidth + CountWidth;

    struct Record {
        QString address;
        quint16 port = 0;
        QByteArray frame;
    };

    // Appends a request. Refuses (false, nothing queued) what a record cannot carry
    // and give back unchanged: an empty address, one with blanks or longer than 20
    // characters, a port outside 0..65535, or a frame longer than 9999 bytes.
    bool queueRequest(const QString &address, int port, const QByteArray &frame);

    // Takes the oldest record out of the queue; nothing when the queue is empty.
    std::optional<Record> takeOldest();

    int size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    void clear() { m_records.clear(); }

    // Builds the record text; nothing when the values do not fit its fields.
    static std::optional<QByteArray> makeRecord(const QString &address, int port, const QByteArray &frame);
    // Reads a record back. Every field is checked: a record that is too short, has a
    // field that is not a left-aligned decimal number, or holds fewer frame bytes
    // than its count gives nothing.
    static std::optional<Record> parseRecord(const QByteArray &record);

private:
    // Whether the values fit the send record's fields.
    static bool fits(const QByteArray &addressBytes, int port, const QByteArray &frame);

    QQueue<Record> m_records;
};
