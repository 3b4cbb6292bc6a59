/*
 * Turns the fleet and device views into JSON bodies through one JsonWriter each, whose begin and
 * end calls must pair. fleet nests groups, sub groups and devices in the order FleetView::gather
 * placed them, then the recent event lines; device writes the same facts as each fleet entry,
 * followed by full detail per port. The facts shared by both answers go through writeFacts, so the
 * two name them alike.
 */
#include "monitor/ops/FleetJson.h"

#include "monitor/ops/DeviceView.h"
#include "monitor/ops/FleetView.h"
#include "monitor/ops/JsonWriter.h"

namespace {

// Indexed by counter position, in the order of DeviceView::Port::counters.
const char *const CounterFields[PortCounters::Count] = {"transmit_bytes", "receive_bytes", "parity_errors",
                                                        "framing_errors", "overrun_errors"};

// The members every device has, in the fleet and on its own; ports come after.
void writeFacts(JsonWriter &w, const FleetDevice &d)
{
    w.key("mac").value(d.mac);
    w.key("label").value(d.label);
    w.key("name").value(d.name);
    w.key("group").value(d.group);
    w.key("subgroup").value(d.subGroup);
    w.key("ip").value(d.ip);
    w.key("model").value(d.model);
    w.key("firmware").value(d.firmware);
    // The same two words the device page shows.
    w.key("state").value(d.up ? "up" : "failed");
    w.key("since").time(d.since);
    w.key("last_heard").time(d.lastHeard);
}

} // namespace

namespace FleetJson {

QByteArray fleet(const FleetView &view)
{
    // About 400 bytes a device with its ports.
    JsonWriter w(qsizetype(view.devices) * 400 + qsizetype(view.events.size()) * 120 + 512);
    w.beginObject();
    w.key("monitor");
    w.beginObject();
    w.key("version").value(CORVANEL_VERSION_TEXT);
    w.key("started").time(view.startedAt);
    w.key("now").time(view.now);
    w.endObject();
    w.key("summary");
    w.beginObject();
    w.key("devices").value(view.devices);
    w.key("up").value(view.up);
    w.key("failed").value(view.failed);
    w.endObject();
    w.key("groups");
    w.beginArray();
    for (const FleetGroup &g : view.groups) {
        w.beginObject();
        w.key("name").value(g.name);
        w.key("subgroups");
        w.beginArray();
        for (const FleetSubGroup &s : g.subGroups) {
            w.beginObject();
            w.key("name").value(s.name);
            w.key("devices");
            w.beginArray();
            for (const FleetDevice &d : s.devices) {
                w.beginObject();
                writeFacts(w, d);
                w.key("ports");
                w.beginArray();
                // In the fleet each device lists only its port states, by the names the page uses;
                // counters and rates appear only in the per-device answer.
                for (const PortState state : d.ports)
                    w.value(QLatin1StringView(portStateName(state)));
                w.endArray();
                w.endObject();
            }
            w.endArray();
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();
    w.key("events");
    w.beginArray();
    for (const QString &line : view.events)
        w.value(line);
    w.endArray();
    w.endObject();
    return w.finish();
}

QByteArray device(const DeviceView &view)
{
    // Size hint of 300 bytes a port plus 1024 for the facts.
    JsonWriter w(qsizetype(view.ports.size()) * 300 + 1024);
    w.beginObject();
    writeFacts(w, view.device);
    w.key("now").time(view.now);
    w.key("rate_window_seconds").value(view.rateWindowSeconds);
    w.key("ports");
    w.beginArray();
    for (const DeviceView::Port &p : view.ports) {
        w.beginObject();
        // Port numbers start at 1.
        w.key("port").value(p.number);
        w.key("state").value(QLatin1StringView(portStateName(p.state)));
        w.key("protocol").value(p.protocol);
        for (int c = 0; c < PortCounters::Count; ++c)
            w.key(CounterFields[c]).optional(p.counters[size_t(c)]);
        w.key("reset_count").optional(p.resets);
        w.key("transmit_bytes_per_second").optional(p.transmitRate);
        w.key("receive_bytes_per_second").optional(p.receiveRate);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.finish();
}

QByteArray error(const QString &message)
{
    // No size hint: the body holds a single member.
    JsonWriter w;
    w.beginObject();
    w.key("error").value(message);
    w.endObject();
    return w.finish();
}

} // namespace FleetJson
