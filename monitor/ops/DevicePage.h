#pragma once

#include <QByteArray>
#include <QString>

#include "monitor/history/PortDaySource.h"

struct DeviceView;

// The page at /device/<MAC>: the device's facts and state, and a line per port
// with its state, protocol, the five counters, the reset count, the bytes per
// second and a small plot of its last day from the history (PortSparkline).
// Complete as plain HTML; its script refreshes it from /api/v1/devices/<MAC> and
// takes the plots from the page itself once a minute.
namespace DevicePage {

QByteArray render(const DeviceView &view, const PortDaySource::Day &history);
// The page for a MAC text the monitor does not know (answered with 404).
QByteArray missing(const QString &mac);

} // namespace DevicePage
