#include "monitor/ops/DeviceView.h"

#include "common/Clock.h"
#include "monitor/core/Engine.h"
#include "monitor/ops/PortKeys.h"
#include "monitor/ops/PortRates.h"

#include <cmath>

namespace {

// A counter as the statistics window shows it: a missing or empty key is 0.
std::optional<quint64> counterValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const quint64 value = trimmed.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Rates to a tenth of a byte a second: the JSON and both renderings of the page
// round the same number.
std::optional<double> tenths(const std::optional<double> &rate)
{
    return rate ? std::optional<double>(std::round(*rate * 10.0) / 10.0) : std::nullopt;
}

} // namespace

std::optional<DeviceView> DeviceView::gather(const Engine &engine, const PortRates &rates, const QString &mac)
{
    DeviceView view;
    if (!FleetView::gatherDevice(engine, mac, &view.device))
        return std::nullopt;
    view.now = engine.clock().now();
    view.rateWindowSeconds = rates.windowMs() / 1000;
    const PortKeys &keys = PortKeys::instance();
    const int count = int(view.device.ports.size());
    view.ports.reserve(size_t(count));
    for (int p = 1; p <= count; ++p) {
        Port port;
        port.number = p;
        port.state = view.device.ports[size_t(p - 1)];
        port.protocol = engine.detailValue(mac, keys.protocol[p]);
        for (int c = 0; c < PortCounters::Count; ++c)
            port.counters[size_t(c)] = counterValue(engine.detailValue(mac, keys.counter[p][size_t(c)]));
        port.resets = counterValue(engine.detailValue(mac, keys.resets[p]));
        const PortRates::Rate rate = rates.rate(mac, p);
        port.transmitRate = tenths(rate.transmit);
        port.receiveRate = tenths(rate.receive);
        view.ports.push_back(std::move(port));
    }
    return view;
}
