#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Devices that sent a start packet but have not reported their information: each may
// keep a section in DeviceDetail.ini before it has a row in the device table. The set
// is bounded, across restarts too: the sections an earlier run left for devices that
// never reported count against the bound, oldest first, and make room for new starts.
// A flood of start packets of this run cannot push out each other's devices.
class PendingStarts {
public:
    explicit PendingStarts(int limit) : m_limit(limit) {}

    int limit() const { return m_limit; }
    int size() const { return int(m_order.size()); }
    bool contains(const QString &mac) const { return m_members.contains(mac); }
    void clear();

    // Start-up: a device whose section an earlier run left, in file order (oldest first).
    void addFromEarlierRun(const QString &mac);
    // Drops the oldest devices beyond the limit; returns them, oldest first.
    QStringList trim();
    // A start packet: true when the device is (or now is) among the pending ones. When
    // the set is full, the oldest device of an earlier run makes room and is returned
    // in `dropped`; false when every place is taken by this run's devices.
    bool admit(const QString &mac, QString *dropped);
    // The device reported its information (it has a row now).
    void remove(const QString &mac);

private:
    struct Entry {
        QString mac;
        bool earlierRun = false;
    };
    int m_limit;
    QList<Entry> m_order; // oldest first
    QSet<QString> m_members;
};
