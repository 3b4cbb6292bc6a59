#pragma once

#include "monitor/history/HistorySample.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

class HistoryReader;

// What the history window shows, without the window: the range asked for, the
// samples of the chosen ports in the tier that fits it, the device's events, the
// lines to draw (broken where no report came), the values under the pointer and the
// CSV of what is shown.
class HistoryPlot {
public:
    enum class Range { LastHour, LastDay, LastWeek, LastMonth, Chosen };
    enum class Quantity { TransmitRate, ReceiveRate, Errors };
    struct Point {
        qint64 ms; // milliseconds since 1970, as the time axis takes them
        double value;
    };

    // The range's [from, to) in seconds since 1970; `chosen` is used for Range::Chosen.
    static std::pair<qint64, qint64> rangeOf(Range range, qint64 now, std::pair<qint64, qint64> chosen = {});

    // Reads the ports' samples of [from, to) and the device's events from `reader`.
    // False (and error()) when the history could not be read.
    bool load(HistoryReader &reader, const QString &mac, const QList<int> &ports, qint64 from, qint64 to, qint64 now);

    const QList<History::Sample> &samples() const { return m_samples; }
    const QList<History::Event> &events() const { return m_events; }
    History::Resolution resolution() const { return m_resolution; }
    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    const QList<int> &ports() const { return m_ports; }
    const QString &error() const { return m_error; }

    // The runs of consecutive intervals of a port, each a line of its own: a gap in
    // the reports is a gap in the plot, not a slope.
    QList<QList<Point>> lines(int port, Quantity quantity) const;
    // The largest value of a quantity over the chosen ports (for the axis).
    double largest(Quantity quantity) const;

    // The values at the interval under `ms`, for each chosen port:
    // "2026-03-10 09:31  port 1: Tx 1234.0 B/s, Rx 56.0 B/s, errors 0  port 2: ...".
    // Empty when no sample covers it.
    QString valueAt(qint64 ms) const;
    // An event near `ms` (within `toleranceMs`), as "09:31:05 port 3 closed"; empty when none.
    QString eventNear(qint64 ms, qint64 toleranceMs) const;

    // What is shown, as CSV with a header row and ISO 8601 times (lines end in CR LF).
    QByteArray csv() const;

private:
    QList<History::Sample> m_samples; // by port, then time
    QList<History::Event> m_events;
    QList<int> m_ports;
    History::Resolution m_resolution = History::Resolution::Minute;
    qint64 m_from = 0;
    qint64 m_to = 0;
    QString m_error;
};
