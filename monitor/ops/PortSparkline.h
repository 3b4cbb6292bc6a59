#pragma once

#include "monitor/history/HistorySample.h"

#include <QByteArray>
#include <QList>

// The small plot of a port's last day on the device page, as inline SVG made here:
// it needs no script, loads nothing and carries only numbers and this program's
// own words. Transmit and receive bytes per second share one scale from 0 to the
// day's peak; each span is drawn flat over its time (a step), and a span without
// samples is a gap, never a slope. A rate that is not a finite number of at least 0
// is drawn as 0, so nothing ever dips below the axis or shoots above the peak.
namespace PortSparkline {

constexpr int Width = 240;
constexpr int Height = 40;

// The <svg> of `port` (1..16) over [from, to) from its spans (by time; other ports'
// spans are skipped). With no span at all, nothing (the caller shows "no history").
QByteArray svg(int port, const QList<History::Span> &spans, qint64 from, qint64 to);
// "Port 01, last day: Tx peak 1234 B/s, Rx peak 56 B/s": the plot's title and label.
QString caption(int port, double transmitPeak, double receivePeak);

} // namespace PortSparkline
