/*
 * Keeps one record per device for the metrics page and updates it from the engine signals
 * connected in the constructor. device() makes a record on first use: it builds the escaped label
 * sets once and seeds each port's state and reset count from the engine's detail values. port()
 * checks the port number and goes through device(), so a signal about an unknown device creates
 * that device's record. find() looks a record up without making one.
 */
#include "monitor/ops/MetricsCollector.h"

#include "monitor/core/Engine.h"
#include "monitor/core/PortState.h"
#include "monitor/ops/ExpositionWriter.h"

namespace {

// Pads to two digits: 3 gives "03", and 16 stays "16".
QString twoDigits(int port) { return QStringLiteral("%1").arg(port, 2, 10, QLatin1Char('0')); }

} // namespace

MetricsCollector::MetricsCollector(Engine &engine, PortCounterTotals &totals, QObject *parent)
    : QObject(parent), m_engine(engine), m_totals(totals)
{
    connect(&engine, &Engine::deviceStarted, this, [this](const QString &mac) { ++device(mac).starts; });
    connect(&engine, &Engine::deviceStateChanged, this, [this](const QString &mac, bool up, const QDateTime &) {
        // Every deviceStateChanged signal with up false adds one failure.
        if (!up)
            ++device(mac).failures;
    });
    // A report's changes in one call: the device is looked up once, not once a port.
    connect(&engine, &Engine::portStatusReported, this, [this](const QString &mac, const PortStateChanges &changed) {
        // An empty report changes nothing and does not make a record.
        if (changed.isEmpty())
            return;
        Device &d = device(mac);
        // Port numbers outside 1..16 are ignored.
        for (const PortStateChanges::Change &c : changed)
            if (c.port >= 1 && c.port <= Ports)
                d.ports[size_t(c.port - 1)].state = c.state;
    });
    // A report makes the device's record, so what reads its totals as they come (the
    // rates of the status page) finds them; the shared totals have counted it already.
    connect(&engine, &Engine::countersReported, this,
            [this](const QString &mac, int number, const PortCounters &) { port(mac, number); });
    // Port number 0 clears every port; a number from 1 to 16 clears just that port.
    connect(&engine, &Engine::countersCleared, this, [this](const QString &mac, int number) {
        // The clear empties the reset requests counted for the port too.
        for (int n = 1; n <= Ports; ++n)
            if (number == 0 || number == n)
                if (Port *p = port(mac, n))
                    p->resetRequests = 0;
    });
    connect(&engine, &Engine::resetRequestCounted, this, [this](const QString &mac, int number, int count) {
        // The engine's count replaces the stored one rather than adding to it, and a negative
        // count is stored as 0.
        if (Port *p = port(mac, number))
            p->resetRequests = quint64(std::max(count, 0));
    });
}

MetricsCollector::Device &MetricsCollector::device(const QString &mac)
{
    auto it = m_devices.find(mac);
    if (it != m_devices.end())
        return *it;
    Device &d = m_devices[mac];
    d.macLabels = ExpositionWriter::labels({{"mac", mac}});
    for (int n = 1; n <= Ports; ++n) {
        const QString nn = twoDigits(n);
        d.portLabels[size_t(n - 1)] = ExpositionWriter::labels({{"mac", mac}, {"port", nn}});
        Port &p = d.ports[size_t(n - 1)];
        p.counters = &m_totals.tracker(mac, n);
        // The state comes from the port's PORT_LED_nn detail value.
        p.state = PortState::fromText(m_engine.detailValue(mac, QStringLiteral("PORT_LED_") + nn));
        bool ok = false;
        const int resets = m_engine.detailValue(mac, QStringLiteral("PORT_COUNT_RS_") + nn).toInt(&ok);
        // A missing, non-numeric or non-positive count starts the port at 0.
        p.resetRequests = ok && resets > 0 ? quint64(resets) : 0;
    }
    return d;
}

const MetricsCollector::Device *MetricsCollector::find(const QString &mac) const
{
    const auto it = m_devices.constFind(mac);
    return it == m_devices.constEnd() ? nullptr : &*it;
}

MetricsCollector::Port *MetricsCollector::port(const QString &mac, int number)
{
    // An out-of-range number returns null and does not create a device record.
    if (number < 1 || number > Ports)
        return nullptr;
    return &device(mac).ports[size_t(number - 1)];
}
