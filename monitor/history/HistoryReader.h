#pragma once

#include "monitor/history/HistoryDatabase.h"
#include "monitor/history/HistorySample.h"

#include <QList>
#include <QString>

#include <optional>

// The reading side of the port counter history: opens the file read-only, takes no
// lock a writing monitor waits on, and answers the plots, the exports and the
// command line. GUI-free.
class HistoryReader {
public:
    // The file of a root folder: <root>/Data/History.sqlite.
    static QString fileOf(const QString &dataFolder);

    bool open(const QString &path);
    bool isOpen() const { return m_db.isOpen(); }
    const QString &error() const { return m_db.error(); }

    // The samples of a device (all ports, or one) whose interval starts in [from, to),
    // by port, then time. Empty when there are none.
    QList<History::Sample> samples(const QString &mac, std::optional<int> port, qint64 from, qint64 to,
                                   History::Resolution resolution);
    // Every port's traffic of a device over [from, to) in spans of `spanSeconds` (a
    // divisor of an hour), by port, then time, in one query along the tables' keys:
    // minute samples summed into spans, and the hour samples of hours whose minutes
    // are gone (freed to keep the size bound) as spans of an hour. Spans without a
    // sample are left out.
    QList<History::Span> traffic(const QString &mac, qint64 from, qint64 to, qint64 spanSeconds);
    // The device's events in [from, to), by time.
    QList<History::Event> events(const QString &mac, qint64 from, qint64 to);
    // The MAC texts of every device the history knows, sorted.
    QStringList devices();

    // The finest tier that still holds the whole range [from, to) at `now`, keeping
    // the number of points in reason: minutes up to 2 days back and over at most
    // 2 days, hours up to 90 days back and over at most 90 days, else days.
    static History::Resolution suggested(qint64 from, qint64 to, qint64 now);
    // The length of the interval of a tier that starts at `time` (a day is 23 or 25
    // hours when the clocks change).
    static qint64 intervalSeconds(History::Resolution resolution, qint64 time);

private:
    HistoryDatabase m_db;
};
