/*
 * Tests the SVG plot of one port's last day, built by PortSparkline::svg from History spans. The
 * span helper builds spans relative to a fixed day start, and pathOf and ysOf pull the transmit
 * and receive paths and their y coordinates out of the markup. A table of cases checks whether a
 * plot is drawn, the line and step counts of the transmit path, the caption's peak rates, and that
 * all coordinates stay inside the 240 by 40 view. Two further tests check a clear drawn on the
 * axis and a whole day of sixteen ports.
 */
#include "monitor/ops/PortSparkline.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The day runs from From to To, 86400 seconds; spans covering it whole draw from x 0 to x 240.
constexpr qint64 From = 1'700'000'400; // on a ten-minute boundary
constexpr qint64 To = From + 86400;

// minutesIn is measured from From, length is the span's extent, and seconds is the time that its
// byte counts cover. For example, span(1, 30, 6000, 1200) runs from From + 1800 to From + 2400 and
// reads as 10 B/s Tx and 2 B/s Rx.
History::Span span(int port, qint64 minutesIn, quint64 tx, quint64 rx, qint64 seconds = 600, qint64 length = 600)
{
    History::Span s;
    s.port = port;
    s.from = From + minutesIn * 60;
    s.to = s.from + length;
    s.transmitBytes = tx;
    s.receiveBytes = rx;
    s.seconds = seconds;
    return s;
}

// The d attribute of a path of the plot.
QString pathOf(const QString &svg, const QString &cls)
{
    // A missing path gives "(none)", which holds no M or H, so the line and step counts then read
    // 0.
    const QRegularExpressionMatch m = QRegularExpression("<path class=\"" + cls + "\" d=\"([^\"]*)\"/>").match(svg);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(none)");
}

// Every y coordinate of a path, in drawing order.
QList<double> ysOf(const QString &path)
{
    QList<double> ys;
    // M carries x and y, V only y and H only x, so the y values come from M's third capture and
    // V's only capture.
    static const QRegularExpression item(QStringLiteral("([MHV])([-0-9.]+)(?: ([-0-9.]+))?"));
    for (auto it = item.globalMatch(path); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == "M")
            ys << m.captured(3).toDouble();
        else if (m.captured(1) == "V")
            ys << m.captured(2).toDouble();
    }
    return ys;
}

struct Case {
    const char *name;
    QList<History::Span> spans;
    int port;
    // What the plot must be: nothing at all, or the number of separate lines ("M")
    // and steps of the transmit path, with its caption.
    bool drawn;
    int lines;
    int steps;
    const char *caption;
};

} // namespace

TEST(PortSparkline, ATableOfDays)
{
    const quint64 huge = 600'000'000'000'000'000ull; // 10^15 bytes a second
    // A gap: spans at 0, 10 and 80 minutes leave minute 20 to minute 80 empty, so a second M
    // starts. A span with seconds 0 rates as 0, which leaves a peak of 600/600 = 1 B/s. The span
    // at -20 minutes ends at -10, before From, so one step remains.
    const Case cases[] = {
        {"no samples", {}, 1, false, 0, 0, ""},
        {"only another port's", {span(2, 0, 600, 600)}, 1, false, 0, 0, ""},
        {"one sample", {span(1, 30, 6000, 1200)}, 1, true, 1, 1, "Port 01, last day: Tx peak 10 B/s, Rx peak 2 B/s"},
        {"three spans in a row",
         {span(1, 0, 600, 0), span(1, 10, 1200, 0), span(1, 20, 600, 0)},
         1, true, 1, 3, "Port 01, last day: Tx peak 2 B/s, Rx peak 0 B/s"},
        {"a gap of an hour breaks the line",
         {span(1, 0, 600, 0), span(1, 10, 600, 0), span(1, 80, 600, 0)},
         1, true, 2, 3, "Port 01, last day: Tx peak 1 B/s, Rx peak 0 B/s"},
        {"a span reported for a minute is that minute's rate",
         {span(1, 0, 6000, 0, 60)}, 1, true, 1, 1, "Port 01, last day: Tx peak 100 B/s, Rx peak 0 B/s"},
        {"an hour sample among ten-minute spans",
         {span(1, 0, 360000, 0, 3600, 3600), span(1, 60, 60000, 0)},
         1, true, 1, 2, "Port 01, last day: Tx peak 100 B/s, Rx peak 0 B/s"},
        {"a clear or a restart: a span of nothing, not a dip",
         {span(1, 0, 60000, 0), span(1, 10, 0, 0), span(1, 20, 60000, 0)},
         1, true, 1, 3, "Port 01, last day: Tx peak 100 B/s, Rx peak 0 B/s"},
        {"huge counts",
         {span(1, 0, huge, huge), span(1, 10, 1, 1)},
         1, true, 1, 2, "Port 01, last day: Tx peak 1000000000000000 B/s, Rx peak 1000000000000000 B/s"},
        {"a span that covers no second is 0, not infinite",
         {span(1, 0, 600, 600, 0), span(1, 10, 600, 600)},
         1, true, 1, 2, "Port 01, last day: Tx peak 1 B/s, Rx peak 1 B/s"},
        {"a span before the day is left out",
         {span(1, -20, 600, 0), span(1, 30, 600, 0)}, 1, true, 1, 1, "Port 01, last day: Tx peak 1 B/s, Rx peak 0 B/s"},
        {"port 16", {span(16, 100, 600, 600)}, 16, true, 1, 1, "Port 16, last day: Tx peak 1 B/s, Rx peak 1 B/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString svg = QString::fromUtf8(PortSparkline::svg(c.port, c.spans, From, To));
        if (!c.drawn) {
            EXPECT_TRUE(svg.isEmpty()) << svg.toStdString();
            continue;
        }
        // The fixed view is 240 wide and 40 high, whatever the number of spans.
        ASSERT_TRUE(svg.startsWith("<svg class=\"spark\" viewBox=\"0 0 240 40\"")) << svg.toStdString();
        EXPECT_TRUE(svg.endsWith("</svg>"));
        EXPECT_TRUE(svg.contains(QStringLiteral("role=\"img\" aria-label=\"%1\"><title>%1</title>").arg(c.caption)))
            << svg.toStdString();
        const QString tx = pathOf(svg, "tx");
        const QString rx = pathOf(svg, "rx");
        EXPECT_EQ(tx.count('M'), c.lines) << tx.toStdString();
        EXPECT_EQ(tx.count('H'), c.steps) << tx.toStdString();
        EXPECT_EQ(rx.count('H'), c.steps) << rx.toStdString();
        // Nothing but coordinates within the plot: no dip below the axis, no spike
        // above the top, never a number written as an exponent or not a number.
        EXPECT_FALSE(svg.contains('e', Qt::CaseInsensitive) && svg.contains(QRegularExpression("[0-9][eE][-+]?[0-9]")));
        EXPECT_FALSE(svg.contains("nan", Qt::CaseInsensitive) || svg.contains("inf", Qt::CaseInsensitive));
        for (const QString &path : {tx, rx})
            for (double y : ysOf(path)) {
                // y 2 is the top, where the peak rate is drawn, and y 39 is the axis for zero, as
                // the clear test below shows.
                EXPECT_GE(y, 2.0) << path.toStdString();
                EXPECT_LE(y, 39.0) << path.toStdString();
            }
        static const QRegularExpression xs(QStringLiteral("[MH]([-0-9.]+)"));
        // Only the transmit path's x values are checked, taken from its M and H items.
        for (auto it = xs.globalMatch(tx); it.hasNext();) {
            const double x = it.next().captured(1).toDouble();
            EXPECT_GE(x, 0.0);
            EXPECT_LE(x, 240.0);
        }
    }
}

// A clear in the middle of the day is flat on the axis between two equal steps.
TEST(PortSparkline, AClearIsDrawnOnTheAxisBetweenItsNeighbours)
{
    const QString svg = QString::fromUtf8(
        PortSparkline::svg(1, {span(1, 0, 60000, 0), span(1, 10, 0, 0), span(1, 20, 60000, 0)}, From, To));
    // Tx is at its 100 B/s peak on y 2, drops to the axis for the empty span, then climbs back.
    EXPECT_EQ(ysOf(pathOf(svg, "tx")), (QList<double>{2.0, 39.0, 2.0}));
    // The receive path still yields its M and two V items even though its level never changes.
    EXPECT_EQ(ysOf(pathOf(svg, "rx")), (QList<double>{39.0, 39.0, 39.0})) << "nothing received: on the axis";
}

// Sixteen ports of a day of ten-minute spans: 144 steps each, one line, each plot
// its own port's.
TEST(PortSparkline, SixteenPortsOfAWholeDay)
{
    QList<History::Span> spans;
    for (int port = 1; port <= 16; ++port)
        for (int i = 0; i < 144; ++i)
            spans.append(span(port, i * 10, quint64(600 * port), quint64(600 * (i % 7))));
    for (int port = 1; port <= 16; ++port) {
        const QString svg = QString::fromUtf8(PortSparkline::svg(port, spans, From, To));
        const QString tx = pathOf(svg, "tx");
        EXPECT_EQ(tx.count('M'), 1) << port;
        EXPECT_EQ(tx.count('H'), 144) << port;
        // The first span starts at From and the last ends at To, so the path runs across the full
        // width.
        EXPECT_TRUE(tx.startsWith("M0.0 ")) << tx.left(20).toStdString();
        EXPECT_TRUE(tx.endsWith("H240.0")) << tx.right(20).toStdString();
        // The caption pads the port to two digits and gives its Tx peak as the port number.
        EXPECT_TRUE(svg.contains(QStringLiteral("Port %1, last day: Tx peak %2 B/s, Rx peak 6 B/s")
                                     .arg(port, 2, 10, QLatin1Char('0'))
                                     .arg(port)))
            << svg.left(300).toStdString();
        // Each plot must stay under 6000 characters even with 144 steps in each of its two paths.
        EXPECT_LT(svg.size(), 6000) << "small enough for 16 on a phone's page";
    }
}
