/*
 * Draws a small inline SVG of one port's transmit and receive rates over the range [from, to) from
 * history spans, each drawn as a step at its rate. svg() keeps the port's spans that overlap the
 * range and finds both peaks. path() then turns each rate into a stepped line. Both lines share
 * one scale, so the larger peak reaches the top. A caption with the two peaks serves as both the
 * title and the aria-label.
 */
#include "monitor/ops/PortSparkline.h"

#include "monitor/ops/WebText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A rate fit to draw: finite and at least 0.
double drawable(double rate) { return std::isfinite(rate) && rate > 0 ? rate : 0.0; }

QByteArray coordinate(double v) { return QByteArray::number(v, 'f', 1); }

QByteArray bytesPerSecond(double rate)
{
    const double r = drawable(rate);
    // Past what 64 bits hold, the number is shown as the largest they do.
    if (r >= 9.2e18)
        return QByteArray::number(std::numeric_limits<qint64>::max());
    return QByteArray::number(qint64(std::llround(r)));
}

// One line of steps: "M x y H x" for a span after a gap, "V y H x" for one that
// follows on.
QByteArray path(const QList<const History::Span *> &spans, double (History::Span::*rate)() const, qint64 from, qint64 to,
                double peak)
{
    const double width = double(to - from);
    const double top = 2.0;
    const double bottom = PortSparkline::Height - 1.0;
    // Times from..to map onto 0..Width, and spans that reach outside the range are clamped to the
    // edges.
    auto x = [&](qint64 t) { return std::clamp(double(t - from) / width * PortSparkline::Width, 0.0, double(PortSparkline::Width)); };
    // A rate is scaled against the peak and capped at 1. With a peak of 1000, a rate of 500 falls
    // halfway between top and bottom. When the peak is 0, everything sits on the bottom.
    auto y = [&](double r) { return peak > 0 ? bottom - std::min(drawable(r) / peak, 1.0) * (bottom - top) : bottom; };
    QByteArray d;
    // -1 makes the first span always begin with M. A span that starts where the previous one ended
    // continues the line with a vertical step; any other span starts a new subpath.
    qint64 end = -1;
    for (const History::Span *s : spans) {
        if (s->from != end)
            d += (d.isEmpty() ? "M" : " M") + coordinate(x(s->from)) + ' ' + coordinate(y((s->*rate)()));
        else
            d += " V" + coordinate(y((s->*rate)()));
        d += " H" + coordinate(x(s->to));
        end = s->to;
    }
    return d;
}

} // namespace

namespace PortSparkline {

QString caption(int port, double transmitPeak, double receivePeak)
{
    // The port is padded to two digits, and the peaks are whole bytes per second.
    return QStringLiteral("Port %1, last day: Tx peak %2 B/s, Rx peak %3 B/s")
        .arg(port, 2, 10, QLatin1Char('0'))
        .arg(QString::fromLatin1(bytesPerSecond(transmitPeak)), QString::fromLatin1(bytesPerSecond(receivePeak)));
}

QByteArray svg(int port, const QList<History::Span> &spans, qint64 from, qint64 to)
{
    QList<const History::Span *> mine;
    // A span is kept if it ends after `from` and starts before `to`.
    for (const History::Span &s : spans)
        if (s.port == port && s.to > from && s.from < to)
            mine.append(&s);
    // With no span in range, or an empty or reversed range, the result is empty rather than an
    // SVG.
    if (mine.isEmpty() || to <= from)
        return {};
    double tx = 0;
    double rx = 0;
    for (const History::Span *s : mine) {
        tx = std::max(tx, drawable(s->transmitRate()));
        rx = std::max(rx, drawable(s->receiveRate()));
    }
    const double peak = std::max(tx, rx);
    const QString text = caption(port, tx, rx);
    QByteArray out;
    out.reserve(int(mine.size()) * 40 + 400);
    out += "<svg class=\"spark\" viewBox=\"0 0 " + QByteArray::number(Width) + ' ' + QByteArray::number(Height)
        + "\" width=\"" + QByteArray::number(Width) + "\" height=\"" + QByteArray::number(Height)
        + "\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"";
    // The caption is escaped before it goes into the attribute and the title.
    WebText::appendHtml(out, text);
    out += "\"><title>";
    WebText::appendHtml(out, text);
    // The axis is centred on the last pixel row, at Height - 0.5.
    out += "</title><line class=\"axis\" x1=\"0\" y1=\"" + coordinate(Height - 0.5) + "\" x2=\"" + QByteArray::number(Width)
        + "\" y2=\"" + coordinate(Height - 0.5) + "\"/>";
    // The receive line is drawn first, so the transmit line lies over it.
    out += "<path class=\"rx\" d=\"" + path(mine, &History::Span::receiveRate, from, to, peak) + "\"/>";
    out += "<path class=\"tx\" d=\"" + path(mine, &History::Span::transmitRate, from, to, peak) + "\"/>";
    out += "</svg>";
    return out;
}

} // namespace PortSparkline
