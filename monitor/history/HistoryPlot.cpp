/*
 * Turns one device's history into what a plot needs. load() reads, for the chosen ports and a
 * [from, to) range, the samples of the tier that HistoryReader::suggested picks, plus the device's
 * events, and keeps them with the range and any error. Every later call reads only that stored
 * state, so load() must come first. lines() splits a port's samples into unbroken runs, and
 * largest() scales the axis. valueAt() and eventNear() describe what lies under the pointer, and
 * csv() exports the stored samples.
 */
#include "monitor/history/HistoryPlot.h"

#include "monitor/history/HistoryExport.h"
#include "monitor/history/HistoryReader.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Maps a plotted quantity to a sample's value: one of the two byte rates per second, or the sum of
// the three error counters. An unlisted enum value gives 0.
double valueOf(const History::Sample &s, HistoryPlot::Quantity q)
{
    switch (q) {
    case HistoryPlot::Quantity::TransmitRate:
        return s.rate(PortCounters::TransmitBytes);
    case HistoryPlot::Quantity::ReceiveRate:
        return s.rate(PortCounters::ReceiveBytes);
    case HistoryPlot::Quantity::Errors:
        return double(s.errors());
    }
    return 0;
}

// Day-tier labels carry only the date, while finer tiers add hours and minutes, both in local
// time.
QString timeText(qint64 t, History::Resolution r)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(t);
    return local.toString(r == History::Resolution::Day ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// LastMonth is a fixed 30 days, not a calendar month. Only Chosen uses `chosen`, and an enum value
// outside the list falls back to the last hour.
std::pair<qint64, qint64> HistoryPlot::rangeOf(Range range, qint64 now, std::pair<qint64, qint64> chosen)
{
    switch (range) {
    case Range::LastHour:
        return {now - 3600, now};
    case Range::LastDay:
        return {now - 86400, now};
    case Range::LastWeek:
        return {now - 7 * 86400, now};
    case Range::LastMonth:
        return {now - 30 * 86400, now};
    case Range::Chosen:
        return chosen;
    }
    return {now - 3600, now};
}

bool HistoryPlot::load(HistoryReader &reader, const QString &mac, const QList<int> &ports, qint64 from, qint64 to, qint64 now)
{
    m_samples.clear();
    m_events.clear();
    m_error.clear();
    m_ports = ports;
    // The samples are read one query per port and appended in this order, so sorting makes both
    // the sample list and the text of valueAt() go by ascending port.
    std::sort(m_ports.begin(), m_ports.end());
    m_from = from;
    m_to = to;
    // The tier depends both on the length of the range and on how far back it starts.
    m_resolution = HistoryReader::suggested(from, to, now);
    for (int port : m_ports)
        m_samples += reader.samples(mac, port, from, to, m_resolution);
    m_events = reader.events(mac, from, to);
    // Success is judged only by the reader's error text being empty, so a load that found no
    // samples at all still succeeds.
    m_error = reader.error();
    return m_error.isEmpty();
}

QList<QList<HistoryPlot::Point>> HistoryPlot::lines(int port, Quantity quantity) const
{
    QList<QList<Point>> out;
    // Each sample's end (time + seconds) is where the next sample must start to stay on the same
    // line. Minute samples at 600, 660 and 780 give [600, 660] and [780], since 660 + 60 is 720.
    // The port's samples must be in time order, as load() reads them.
    qint64 expectedNext = -1;
    for (const History::Sample &s : m_samples) {
        if (s.port != port)
            continue;
        if (out.isEmpty() || s.time != expectedNext)
            out.append(QList<Point>{});
        // Seconds become milliseconds for the time axis.
        out.last().append({s.time * 1000, valueOf(s, quantity)});
        expectedNext = s.time + s.seconds;
    }
    return out;
}

double HistoryPlot::largest(Quantity quantity) const
{
    // Starting at 0 keeps the axis from going below zero and gives 0 when nothing is loaded.
    double most = 0;
    for (const History::Sample &s : m_samples)
        most = std::max(most, valueOf(s, quantity));
    return most;
}

QString HistoryPlot::valueAt(qint64 ms) const
{
    // Integer division truncates the pointer position to whole seconds before it is compared with
    // the intervals.
    const qint64 t = ms / 1000;
    QStringList parts;
    qint64 shownTime = -1;
    // A sample covers t when t lies in [time, time + seconds). The break ends only the inner loop,
    // so each port adds at most its first covering sample, and the label takes the time of the
    // last port found.
    for (int port : m_ports)
        for (const History::Sample &s : m_samples)
            if (s.port == port && s.time <= t && t < s.time + s.seconds) {
                shownTime = s.time;
                parts << QStringLiteral("port %1: Tx %2 B/s, Rx %3 B/s, errors %4")
                             .arg(port)
                             .arg(s.rate(PortCounters::TransmitBytes), 0, 'f', 1)
                             .arg(s.rate(PortCounters::ReceiveBytes), 0, 'f', 1)
                             .arg(s.errors());
                break;
            }
    if (parts.isEmpty())
        return {};
    return timeText(shownTime, m_resolution) + QStringLiteral("  ") + parts.join(QStringLiteral("  "));
}

QString HistoryPlot::eventNear(qint64 ms, qint64 toleranceMs) const
{
    const History::Event *best = nullptr;
    for (const History::Event &e : m_events) {
        // Event times are in seconds and are scaled to milliseconds before the distance is taken.
        const qint64 distance = std::abs(e.time * 1000 - ms);
        // The strict less-than keeps the first of equally distant events, which is the earlier one
        // since events are read in time order.
        if (distance <= toleranceMs && (!best || distance < std::abs(best->time * 1000 - ms)))
            best = &e;
    }
    if (!best)
        return {};
    const QString when = QDateTime::fromSecsSinceEpoch(best->time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Port 0 marks an event of the device as a whole.
    return best->port == 0 ? QStringLiteral("%1 device %2").arg(when, best->what)
                           : QStringLiteral("%1 port %2 %3").arg(when).arg(best->port).arg(best->what);
}

// Exports all stored samples of every chosen port, not only those of one port or quantity.
QByteArray HistoryPlot::csv() const { return HistoryExport::csv(m_samples, "\r\n"); }
