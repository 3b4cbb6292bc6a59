#pragma once

#include <QByteArray>
#include <QString>

struct DeviceView;

// The page at /device/<MAC>: the device's facts and state, and a line per port
// with its state, protocol, the five counters, the reset count and the bytes per
// second. Complete as plain HTML; its script refreshes it from /api/v1/devices/<MAC>.
namespace DevicePage {

QByteArray render(const DeviceView &view);
// The page for a MAC text the monitor does not know (answered with 404).
QByteArray missing(const QString &mac);

} // namespace DevicePage
