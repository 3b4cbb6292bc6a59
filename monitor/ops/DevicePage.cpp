/*
 * Builds the HTML of a device's page, and of the page for an unknown MAC, into one QByteArray that
 * WebPage::begin opens and WebPage::end closes. render walks the DeviceView in order: title and
 * state, the facts list, one table row per port whose cells come from small helpers that print a
 * placeholder where a value is missing, then the notes under the table. Text taken from the device
 * goes through WebText::appendHtml or textCell before it reaches the page, while fixed labels and
 * class names are written as they stand. One history window serves every port's plot and the note
 * below the table.
 */
#include "monitor/ops/DevicePage.h"

#include "monitor/ops/DeviceView.h"
#include "monitor/ops/PortKeys.h"
#include "monitor/ops/PortSparkline.h"
#include "monitor/ops/WebPage.h"
#include "monitor/ops/WebText.h"

#include <QUrl>

#include <cmath>

namespace {

// Written raw, not escaped, in place of a counter, rate or protocol that is not known.
const char Dash[] = "\xE2\x80\x93";

// The value is escaped and wrapped in bdi so a name written right to left does not reorder the
// text around it; term and cls are written unescaped, so callers pass only fixed strings.
void fact(QByteArray &out, const char *term, const char *cls, QStringView text)
{
    out += "<dt>";
    out += term;
    out += "</dt><dd class=\"";
    out += cls;
    out += "\"><bdi>";
    WebText::appendHtml(out, text);
    out += "</bdi></dd>";
}

// An empty value, which DeviceView uses for a stored counter that is not a number, shows the
// placeholder rather than 0.
void numberCell(QByteArray &out, const char *cls, const char *label, const std::optional<quint64> &value)
{
    WebPage::cell(out, cls, label, value ? QByteArray::number(*value) : QByteArray(Dash));
}

// Rounds to a whole byte per second before printing: 12.5 becomes 13 and 12.4 becomes 12, since
// llround rounds halves away from zero.
void rateCell(QByteArray &out, const char *cls, const char *label, const std::optional<double> &rate)
{
    numberCell(out, cls, label, rate ? std::optional<quint64>(quint64(std::llround(*rate))) : std::nullopt);
}

// The port's last day, or why there is none.
void historyCell(QByteArray &out, int port, const PortDaySource::Day &history)
{
    // Only a Shown window is handed to PortSparkline; when the state is anything else, or svg
    // returns no bytes, the cell says no history instead of staying blank.
    const QByteArray plot = history.state == PortDaySource::Day::State::Shown
        ? PortSparkline::svg(port, history.spans, history.from, history.to)
        : QByteArray();
    WebPage::cell(out, "history", "Last day", plot.isEmpty() ? QByteArray("<span class=\"no-history\">no history</span>") : plot);
}

// Under the table: what the plots show, or why they are missing.
void historyNote(QByteArray &out, const PortDaySource::Day &history)
{
    out += "<p id=\"history-note\" class=\"note\">";
    // The legend and end time appear only for a shown window, but the note follows in every state,
    // so a missing plot still has its reason printed; the space is added only when both parts are
    // present.
    if (history.state == PortDaySource::Day::State::Shown) {
        out += "Last day: <span class=\"key tx\">Tx</span> and <span class=\"key rx\">Rx</span> bytes per second, "
               "10-minute averages, until ";
        // history.to is in seconds since the epoch, the same end every row's plot was drawn to.
        out += WebPage::time(QDateTime::fromSecsSinceEpoch(history.to));
        out += ".";
        if (!history.note.isEmpty())
            out += ' ';
    }
    WebText::appendHtml(out, history.note);
    out += "</p>\n";
}

// Indexed by counter position, in the order of DeviceView::Port::counters and of the Tx Bytes to
// Overrun Error headers; a new counter needs an entry in each.
const char *const CounterClasses[PortCounters::Count] = {"tx", "rx", "parity", "framing", "overrun"};
const char *const CounterLabels[PortCounters::Count] = {"Tx Bytes", "Rx Bytes", "Parity", "Framing Error", "Overrun Error"};

} // namespace

namespace DevicePage {

QByteArray render(const DeviceView &view, const PortDaySource::Day &history)
{
    const FleetDevice &d = view.device;
    // The MAC is percent-encoded for the URL and then HTML-escaped because the address is handed
    // on to WebPage::begin as the page's data source.
    const QByteArray source = "/api/v1/devices/" + WebText::html(QString::fromLatin1(QUrl::toPercentEncoding(d.mac)));
    // The size hint is 3000 bytes a port plus 4096: a device with 16 ports gives 52096.
    QByteArray out = WebPage::begin(QStringLiteral("Corvanel: %1").arg(d.label), "device", source, view.now,
                                    qsizetype(view.ports.size()) * 3000 + 4096);
    // The same word is both the class and the visible text, so styling and wording always agree.
    const char *state = d.up ? "up" : "failed";
    out += "<p class=\"back\"><a href=\"/\">All devices</a></p>\n<h1 id=\"title\"><bdi>";
    WebText::appendHtml(out, d.label);
    out += "</bdi></h1>\n<p id=\"state\" class=\"device-state ";
    out += state;
    out += "\"><span class=\"dot\"></span><span class=\"text\">";
    out += state;
    out += " since ";
    out += WebPage::time(d.since);
    out += "</span></p>\n<dl id=\"facts\" class=\"facts\">";
    fact(out, "MAC", "mac", d.mac);
    fact(out, "IP", "ip", d.ip);
    fact(out, "Name", "name", d.name);
    fact(out, "Group", "group", d.group);
    fact(out, "Sub group", "subgroup", d.subGroup);
    fact(out, "Model", "model", d.model);
    fact(out, "Firmware", "firmware", d.firmware);
    out += "<dt>Last heard</dt><dd class=\"last-heard\">";
    out += WebPage::time(d.lastHeard);
    out += "</dd></dl>\n<div id=\"port-section\">\n";
    // A device without ports gets a sentence instead of an empty table, and neither note under the
    // table is written.
    if (view.ports.empty()) {
        out += "<p class=\"empty\">The device reports no ports.</p>\n";
    } else {
        out += "<table id=\"ports\" class=\"port-table\"><thead><tr><th>Port</th><th>State</th><th>Protocol</th>"
               "<th>Tx Bytes</th><th>Rx Bytes</th><th>Parity</th><th>Framing Error</th><th>Overrun Error</th>"
               "<th>Reset Count</th><th>Tx B/s</th><th>Rx B/s</th><th>Last day</th></tr></thead>\n<tbody>\n";
        const PortKeys &keys = PortKeys::instance();
        for (const DeviceView::Port &p : view.ports) {
            // PortKeys is indexed by the 1-based port number; the same text forms the row id
            // port-N.
            const QByteArray number = keys.number[p.number].toLatin1();
            const char *name = portStateName(p.state);
            out += "<tr id=\"port-" + number + "\" class=\"port-row ";
            out += name;
            out += "\">";
            WebPage::cell(out, "number", "Port", number);
            // name comes from portStateName, a fixed word, so it is used in the class and text
            // without escaping.
            WebPage::cell(out, "state", "State", QByteArray("<span><span class=\"port ") + name + "\"></span>" + name + "</span>");
            // Known once a statistics window has asked the device for it.
            if (p.protocol.isEmpty())
                WebPage::cell(out, "protocol", "Protocol", Dash);
            else
                WebPage::textCell(out, "protocol", "Protocol", p.protocol);
            // Five counter cells in array order, each empty value showing the placeholder.
            for (int c = 0; c < PortCounters::Count; ++c)
                numberCell(out, CounterClasses[c], CounterLabels[c], p.counters[size_t(c)]);
            numberCell(out, "resets", "Reset Count", p.resets);
            rateCell(out, "tx-rate", "Tx B/s", p.transmitRate);
            rateCell(out, "rx-rate", "Rx B/s", p.receiveRate);
            // Every row passes the same window; only the port number differs.
            historyCell(out, p.number, history);
            out += "</tr>\n";
        }
        // rateWindowSeconds is PortRates' window in whole seconds.
        out += "</tbody></table>\n<p class=\"note\">Rates over the last ";
        out += QByteArray::number(view.rateWindowSeconds);
        out += " s of reports.</p>\n";
        historyNote(out, history);
    }
    out += "</div>\n";
    WebPage::end(out);
    return out;
}

QByteArray missing(const QString &mac)
{
    // No data source and no time are passed, unlike render.
    QByteArray out = WebPage::begin(u"Corvanel: no such device", "missing", {}, {});
    out += "<h1>No such device</h1>\n<p>The monitor knows no device with the MAC <code>";
    // The MAC text is whatever was asked for, so it is escaped before it is shown.
    WebText::appendHtml(out, mac);
    out += "</code>.</p>\n<p class=\"back\"><a href=\"/\">All devices</a></p>\n";
    WebPage::end(out);
    return out;
}

} // namespace DevicePage
