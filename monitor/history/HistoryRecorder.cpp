/*
 * Gathers per-minute port counters, port states and device events from the engine and writes them
 * to the HistoryStore. Signals from PortCounterTotals and Engine add to m_pending, which is keyed
 * by MAC with one Pending slot per port, and to m_events. The one-second MinuteTimer notices a
 * change of minute and calls flush(), which turns each port that reported into a sample stamped
 * with the ended minute and hands the batch to the store. Until start() sets m_enabled, every
 * handler ignores its signal. After a store failure, batches are dropped until m_retryAt.
 */
#include "monitor/history/HistoryRecorder.h"

#include "common/Clock.h"
#include "monitor/core/Engine.h"
#include "monitor/core/PortState.h"
#include "monitor/history/HistoryReader.h"

#include <cstdio>

namespace {

// Rounds down to the minute, also before 1970. For example, 125 gives 120 and -30 gives -60,
// because the double modulo keeps the remainder between 0 and 59.
qint64 minuteOf(const QDateTime &t)
{
    const qint64 s = t.toSecsSinceEpoch();
    return s - ((s % 60) + 60) % 60;
}

// Pads to two digits, so port 3 becomes "03", the form the detail keys use.
QString twoDigits(int port) { return QStringLiteral("%1").arg(port, 2, 10, QLatin1Char('0')); }

} // namespace

HistoryRecorder::HistoryRecorder(Engine &engine, PortCounterTotals &totals, QObject *parent)
    : QObject(parent), m_engine(engine)
{
    // The timer checks every second, so a change of minute is noticed within a second.
    MinuteTimer.setInterval(1000);
    connect(&MinuteTimer, &QTimer::timeout, this, &HistoryRecorder::MinuteTimerTimer);

    connect(&totals, &PortCounterTotals::advanced, this,
            [this](const QString &mac, int port, const PortCounterTotals::Steps &steps, bool) {
                // Ports outside 1..Ports have no slot and are dropped.
                if (!m_enabled || port < 1 || port > Ports)
                    return;
                Pending &p = device(mac).ports[size_t(port - 1)];
                // The steps add up across all reports of the minute.
                for (int i = 0; i < PortCounters::Count; ++i)
                    p.counts[size_t(i)] += steps[size_t(i)];
                // The count of reports decides at flush time whether the port gets a row at all.
                ++p.reports;
            });
    // A report's changes in one call: the device is looked up once, not once a port.
    connect(&engine, &Engine::portStatusReported, this, [this](const QString &mac, const PortStateChanges &changed) {
        if (!m_enabled || changed.isEmpty())
            return;
        DevicePending &d = device(mac);
        // One time is taken for the whole report, so all its changes carry the same second.
        const qint64 at = m_engine.clock().now().toSecsSinceEpoch();
        for (const PortStateChanges::Change &c : changed) {
            if (c.port < 1 || c.port > Ports)
                continue;
            // The latest state stays in the slot and goes into the sample at flush time, even when
            // its event is dropped for being over the limit.
            d.ports[size_t(c.port - 1)].state = c.state;
            addEvent(d, mac, c.port, History::portStateEvent(c.state), at);
        }
    });
    connect(&engine, &Engine::deviceStateChanged, this, [this](const QString &mac, bool up, const QDateTime &) {
        if (m_enabled)
            addEvent(mac, 0, up ? QStringLiteral("up") : QStringLiteral("failed"));
    });
    connect(&engine, &Engine::deviceStarted, this, [this](const QString &mac) {
        if (m_enabled)
            addEvent(mac, 0, QStringLiteral("started"));
    });
    connect(&engine, &Engine::countersCleared, this, [this](const QString &mac, int port) {
        if (m_enabled)
            addEvent(mac, port, QStringLiteral("cleared"));
    });
}

HistoryRecorder::~HistoryRecorder() = default;

bool HistoryRecorder::start(const std::optional<HistorySettings> &given)
{
    // A refused max_mb is logged, but the run goes on with the default size held in
    // settings.maxMb.
    const HistorySettings settings = given ? *given : HistorySettings::fromConfig(m_engine.paths().settingsFile);
    if (!settings.problem.isEmpty())
        m_engine.log(QStringLiteral("History setting refused. %1 %2 MB is used.").arg(settings.problem).arg(settings.maxMb));
    if (!settings.enabled) {
        m_engine.log("History disabled.");
        return false;
    }
    const QDateTime now = m_engine.clock().now();
    m_store = std::make_unique<HistoryStore>(HistoryReader::fileOf(m_engine.paths().dataFolder), settings.maxBytes());
    m_store->setSpread(true);
    // m_enabled is set and the timer started before the store is opened, so a failed open still
    // leaves the recorder collecting. After RetrySeconds the next flush tries again, since
    // HistoryStore::write opens a closed store.
    m_enabled = true;
    // The current minute becomes the one being collected, so the first flush happens at the next
    // minute boundary.
    m_minute = minuteOf(now);
    MinuteTimer.start();
    if (!m_store->open(now)) {
        reportFailure();
        return false;
    }
    if (!m_store->movedAside().isEmpty())
        m_engine.log(QStringLiteral("History file corrupted, moved aside. <%1> <%2>").arg(m_store->path(), m_store->movedAside()));
    m_engine.log(QStringLiteral("History <%1> %2 MB").arg(m_store->path()).arg(settings.maxMb));
    return true;
}

void HistoryRecorder::stop()
{
    if (!m_enabled)
        return;
    MinuteTimer.stop();
    // The minute so far; written again within the same minute, it adds up.
    flush(m_minute);
    // After this the handlers ignore signals, since m_enabled goes false.
    m_store->close();
    m_enabled = false;
}

HistoryRecorder::DevicePending &HistoryRecorder::device(const QString &mac)
{
    auto it = m_pending.find(mac);
    if (it == m_pending.end())
        it = m_pending.insert(mac, DevicePending{});
    DevicePending &d = *it;
    // The states are read once per device, on its first signal, from the engine's detail values
    // PORT_LED_01 to PORT_LED_16.
    if (!d.statesRead) {
        // Until the device reports a change, its ports are as the detail file says.
        for (int n = 1; n <= Ports; ++n)
            d.ports[size_t(n - 1)].state = PortState::fromText(m_engine.detailValue(mac, QStringLiteral("PORT_LED_") + twoDigits(n)));
        d.statesRead = true;
    }
    return d;
}

void HistoryRecorder::addEvent(const QString &mac, int port, const QString &what)
{
    addEvent(device(mac), mac, port, what, m_engine.clock().now().toSecsSinceEpoch());
}

void HistoryRecorder::addEvent(DevicePending &d, const QString &mac, int port, const QString &what, qint64 atSecs)
{
    // The limit counts every kind of event, not only state changes, and resets at each flush. Past
    // it, an event only raises m_eventsDropped.
    if (d.events >= MaxEventsPerDeviceMinute) {
        ++m_eventsDropped;
        return;
    }
    ++d.events;
    m_events.append({mac, {atSecs, port, what}});
}

void HistoryRecorder::MinuteTimerTimer()
{
    if (!m_enabled)
        return;
    const qint64 minute = minuteOf(m_engine.clock().now());
    // Any change of minute, forward or back, writes what was collected under the minute it was
    // collected in, not under the new one.
    if (minute != m_minute)
        flush(m_minute);
    m_minute = minute;
    // The hour's sums and expiry, a few devices a second.
    if (!m_failing && m_store->isOpen() && m_store->maintaining() && !m_store->maintain(DevicesPerTick))
        reportFailure();
}

void HistoryRecorder::flush(qint64 minute)
{
    HistoryStore::Batch batch;
    // The events move into the batch, and clear() leaves m_events empty whatever the move left
    // behind.
    batch.events = std::move(m_events);
    m_events.clear();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        DevicePending &d = *it;
        // The per-device event allowance starts over with each minute.
        d.events = 0;
        for (int n = 1; n <= Ports; ++n) {
            Pending &p = d.ports[size_t(n - 1)];
            // A port with no report this minute gets no row, so a silent port shows as a gap in
            // the plot rather than a zero.
            if (p.reports > 0) {
                History::Sample s;
                s.time = minute;
                s.port = n;
                s.counts = p.counts;
                s.state = p.state;
                s.reports = p.reports;
                batch.samples.append({it.key(), s});
            }
            // The state carries over into the next minute.
            p.counts = {};
            p.reports = 0;
        }
    }
    const QDateTime now = m_engine.clock().now();
    if (m_failing) {
        // Without history until the next try; what was collected meanwhile is let go.
        if (now.toSecsSinceEpoch() < m_retryAt)
            return;
    }
    // The write is made even for an empty batch, so the store can reopen, start its hourly work
    // and stay within its bound.
    if (!m_store->write(batch, now)) {
        reportFailure();
        return;
    }
    if (!m_store->movedAside().isEmpty())
        m_engine.log(QStringLiteral("History file corrupted, moved aside. <%1> <%2>").arg(m_store->path(), m_store->movedAside()));
    // Success clears the failing state and logs once that history is written again.
    if (m_failing) {
        m_failing = false;
        m_engine.log(QStringLiteral("History written again. <%1>").arg(m_store->path()));
    }
}

void HistoryRecorder::reportFailure()
{
    // Every failure pushes the next try RetrySeconds ahead, also while already failing.
    m_retryAt = m_engine.clock().now().toSecsSinceEpoch() + RetrySeconds;
    // The next try opens the file anew.
    m_store->close();
    // Only the first failure of a series is logged, both to the engine log and to stderr.
    if (m_failing)
        return;
    m_failing = true;
    const QString reason = m_store->error().isEmpty() ? QStringLiteral("unknown error") : m_store->error();
    m_engine.log(QStringLiteral("History not written. <%1> <%2> The monitor goes on without history.").arg(m_store->path(), reason));
    std::fprintf(stderr, "corvanel: history not written: %s: %s; the monitor goes on without it\n",
                 qPrintable(m_store->path()), qPrintable(reason));
}
