/*
 * Answers the status page's question about a device's last day. lastDay keeps the last answer per
 * MAC and minute, and read opens a reader on the recorder's file, asks it for ten-minute spans and
 * turns each failure into a state with a sentence for the page.
 */
#include "monitor/history/RecorderPortDays.h"

#include "monitor/history/HistoryReader.h"
#include "monitor/history/HistoryRecorder.h"

PortDaySource::Day RecorderPortDays::lastDay(const QString &mac, qint64 now)
{
    // Floors to the minute, also for negative times: 125 gives 120, and -30 gives -30 - 30 = -60,
    // since the added 60 makes the remainder non-negative.
    const qint64 minute = now - ((now % 60) + 60) % 60;
    if (mac != m_lastMac || minute != m_lastMinute) {
        m_last = read(mac, now);
        m_lastMac = mac;
        m_lastMinute = minute;
    }
    return m_last;
}

PortDaySource::Day RecorderPortDays::read(const QString &mac, qint64 now)
{
    ++m_reads;
    Day day;
    day.to = now;
    day.from = now - DaySeconds;
    HistoryStore *store = m_recorder.store();
    if (!m_recorder.enabled() || !store) {
        day.state = Day::State::Disabled;
        day.note = QStringLiteral("No history: it is disabled in Config.ini ([History] enabled=0).");
        return day;
    }
    HistoryReader reader;
    if (!reader.open(store->path())) {
        day.state = Day::State::Unreadable;
        day.note = QStringLiteral("No history: the history cannot be read (%1).").arg(reader.error());
        return day;
    }
    // The first span starts on a span's boundary, so a span is never cut in two.
    const qint64 from = day.from - ((day.from % SpanSeconds) + SpanSeconds) % SpanSeconds;
    day.spans = reader.traffic(mac, from, day.to, SpanSeconds);
    if (!reader.error().isEmpty()) {
        // The spans are dropped so an Unreadable answer never carries a partial result.
        day.spans.clear();
        day.state = Day::State::Unreadable;
        day.note = QStringLiteral("No history: the history cannot be read (%1).").arg(reader.error());
        return day;
    }
    // day.from moves to the floored start only on success; the Disabled and Unreadable answers
    // keep now - DaySeconds.
    day.from = from;
    day.state = Day::State::Shown;
    if (!m_recorder.writing())
        day.note = QStringLiteral("The history is not being written at the moment (see the system log); "
                                  "the plots end where it stopped.");
    return day;
}
