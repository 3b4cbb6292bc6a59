/*
 * Builds the fleet page's HTML in one growing byte buffer. render opens the document frame with
 * WebPage::begin and then appends, in this order: a summary of counts, one table with a heading
 * row for each group and sub group and a row for each device, a legend for the port colours and
 * today's events. It closes the frame with WebPage::end. deviceRow and portStrip write into the
 * caller's buffer, so the order of the appends is the order of the document. Text from devices
 * goes through WebText::appendHtml or WebPage::textCell, while fixed words are appended as they
 * are.
 */
#include "monitor/ops/StatusPage.h"

#include "monitor/ops/FleetView.h"
#include "monitor/ops/PortKeys.h"
#include "monitor/ops/WebPage.h"
#include "monitor/ops/WebText.h"

namespace {

// Appends one empty span per port, classed by the port's state name, so the strip's colours come
// from the stylesheet; the title names the port and its state.
void portStrip(QByteArray &out, const std::vector<PortState> &ports)
{
    const PortKeys &keys = PortKeys::instance();
    for (size_t i = 0; i < ports.size(); ++i) {
        const char *name = portStateName(ports[i]);
        out += "<span class=\"port ";
        out += name;
        out += "\" title=\"Port ";
        // ports is indexed from 0 but the key table from 1, so ports[0] is titled with
        // keys.number[1].
        out += keys.number[int(i) + 1].toLatin1();
        out += ": ";
        out += name;
        out += "\"></span>";
    }
}

void deviceRow(QByteArray &out, const FleetDevice &d)
{
    // The same fixed word is used as the row's class and as the visible text in the State cell.
    const char *state = d.up ? "up" : "failed";
    out += "<tr id=\"device-";
    WebText::appendHtml(out, d.mac);
    out += "\" class=\"device ";
    out += state;
    out += "\">";
    // cell inserts its markup unescaped; that is fine here because state can only be "up" or
    // "failed".
    WebPage::cell(out, "state", "State", QByteArray("<span><span class=\"dot\"></span>") + state + "</span>");
    WebPage::openCell(out, "label", "Device");
    // deviceHref percent-encodes and escapes the MAC for the attribute, and the label inside the
    // bdi is escaped separately.
    out += "<a href=\"" + WebPage::deviceHref(d.mac) + "\"><bdi>";
    WebText::appendHtml(out, d.label);
    out += "</bdi></a></td>";
    WebPage::textCell(out, "mac", "MAC", d.mac);
    WebPage::textCell(out, "ip", "IP", d.ip);
    WebPage::textCell(out, "model", "Model", d.model);
    WebPage::textCell(out, "firmware", "Firmware", d.firmware);
    WebPage::cell(out, "since", "Since", WebPage::time(d.since));
    WebPage::openCell(out, "ports", "Ports");
    out += "<span class=\"strip\">";
    portStrip(out, d.ports);
    out += "</span></td></tr>\n";
}

} // namespace

namespace StatusPage {

QByteArray render(const FleetView &view)
{
    // Capacity hint of about 1400 bytes per device, 160 per event and 4096 for the frame. For
    // example, 10 devices and 5 events reserve 14000 + 800 + 4096 = 18896 bytes. The buffer still
    // grows if the page is larger.
    QByteArray out = WebPage::begin(u"Corvanel: fleet", "fleet", "/api/v1/fleet", view.now,
                                    qsizetype(view.devices) * 1400 + qsizetype(view.events.size()) * 160 + 4096);
    out += "<p id=\"summary\" class=\"summary\"><span class=\"count known\">";
    out += QByteArray::number(view.devices);
    out += " known</span> <span class=\"count up\">";
    out += QByteArray::number(view.up);
    out += " up</span> <span class=\"count failed\">";
    out += QByteArray::number(view.failed);
    out += " failed</span></p>\n<div id=\"fleet\">\n";
    // One table for the whole fleet, a heading row per group and sub group, so the
    // columns line up from one sub group to the next.
    if (view.groups.empty()) {
        out += "<p class=\"empty\">No devices.</p>\n";
    } else {
        // There are eight header columns, so every heading and empty row below uses colspan 8 to
        // span the full width.
        out += "<table class=\"devices\"><thead><tr><th>State</th><th>Device</th><th>MAC</th><th>IP</th>"
               "<th>Model</th><th>Firmware</th><th>Since</th><th>Ports</th></tr></thead>\n";
        for (const FleetGroup &g : view.groups) {
            // The group heading sits in a tbody of its own, apart from the tbodies of its sub
            // groups.
            out += "<tbody class=\"group\"><tr class=\"group-row\"><th colspan=\"8\"><bdi>";
            WebText::appendHtml(out, g.name);
            out += "</bdi></th></tr></tbody>\n";
            for (const FleetSubGroup &sub : g.subGroups) {
                out += "<tbody class=\"subgroup\"><tr class=\"subgroup-row\"><th colspan=\"8\"><bdi>";
                WebText::appendHtml(out, sub.name);
                out += "</bdi></th></tr>\n";
                // An empty sub group still gets a row, so its heading never stands alone.
                if (sub.devices.empty())
                    out += "<tr class=\"empty-row\"><td colspan=\"8\">No devices.</td></tr>\n";
                for (const FleetDevice &d : sub.devices)
                    deviceRow(out, d);
                out += "</tbody>\n";
            }
        }
        out += "</table>\n";
    }
    out += "</div>\n<p class=\"legend\">Ports: <span class=\"port connected\"></span>connected "
           "<span class=\"port closed\"></span>closed <span class=\"port unused\"></span>not used "
           "<span class=\"port unknown\"></span>no report yet</p>\n<section id=\"events\"><h2>Today's events</h2>\n";
    if (view.events.isEmpty()) {
        out += "<p class=\"empty\">No events today.</p>\n";
    } else {
        out += "<ol class=\"events\">\n";
        // Walks from the last entry down to index 0, so the list comes out in reverse; with 3
        // events the order is 2, 1, 0.
        for (qsizetype i = view.events.size() - 1; i >= 0; --i) {
            out += "<li><bdi>";
            WebText::appendHtml(out, view.events[i]);
            out += "</bdi></li>\n";
        }
        out += "</ol>\n";
    }
    out += "</section>\n";
    // Appends the footer and closing tags after the events section.
    WebPage::end(out);
    return out;
}

} // namespace StatusPage
