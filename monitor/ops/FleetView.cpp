/*
 * Collects from the Engine what the fleet and device answers show, copying each device's facts, up
 * state, last-heard time and per-port LED state into a FleetDevice. FleetView::gather orders
 * devices by the tree outline: a hash from group, sub group and label to a row of Engine::devices
 * ties each tree node to one device, nodes without a device are skipped, and devices no node names
 * are appended after, under their own group and sub group. The summary counts and event lines are
 * taken at the same gathering.
 */
#include "monitor/ops/FleetView.h"

#include "common/Clock.h"
#include "monitor/core/Engine.h"
#include "monitor/ops/PortKeys.h"

#include <QHash>

#include <algorithm>

namespace {

FleetDevice makeDevice(const Engine &engine, const Engine::DeviceFacts &facts)
{
    FleetDevice d;
    d.mac = facts.mac;
    d.label = facts.displayName;
    d.name = facts.name;
    d.group = facts.group;
    d.subGroup = facts.subGroup;
    d.ip = facts.ip;
    d.model = facts.model;
    d.firmware = facts.firmware;
    const Engine::DeviceState state = engine.deviceState(facts.mac);
    d.up = state.up;
    d.since = state.since;
    d.lastHeard = engine.lastHeard(facts.mac);
    const PortKeys &keys = PortKeys::instance();
    d.ports.reserve(size_t(facts.ports));
    for (int p = 1; p <= facts.ports; ++p)
        d.ports.push_back(portStateFromLed(engine.detailValue(facts.mac, keys.led[p])));
    return d;
}

// The key that ties a device node to its row: group, sub group and label.
QString nodeKey(const QString &group, const QString &subGroup, const QString &label)
{
    // QChar(0) separates the parts so different splits cannot meet: group a with sub group bc
    // gives another key than ab with c.
    return group + QChar(0) + subGroup + QChar(0) + label;
}

FleetSubGroup &subGroupOf(std::vector<FleetGroup> &groups, const QString &group, const QString &subGroup)
{
    // Linear search keeps groups and sub groups in the order first met; a missing one is appended
    // at the end.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const FleetGroup &x) { return x.name == group; });
    if (g == groups.end()) {
        groups.push_back({group, {}});
        // push_back may move the vector, so the iterator is taken afresh as the element just
        // pushed.
        g = groups.end() - 1;
    }
    auto s = std::find_if(g->subGroups.begin(), g->subGroups.end(), [&](const FleetSubGroup &x) { return x.name == subGroup; });
    if (s == g->subGroups.end()) {
        g->subGroups.push_back({subGroup, {}});
        s = g->subGroups.end() - 1;
    }
    return *s;
}

} // namespace

PortState portStateFromLed(const QString &led)
{
    // Only these exact texts are recognised; 1, 2, an empty value or any other text gives Unknown.
    if (led == QLatin1String("00"))
        return PortState::NotUsed;
    if (led == QLatin1String("01"))
        return PortState::Closed;
    if (led == QLatin1String("02"))
        return PortState::Connected;
    return PortState::Unknown;
}

const char *portStateName(PortState state)
{
    switch (state) {
    case PortState::NotUsed:
        return "unused";
    case PortState::Closed:
        return "closed";
    case PortState::Connected:
        return "connected";
    case PortState::Unknown:
        break;
    }
    return "unknown";
}

FleetView FleetView::gather(const Engine &engine)
{
    FleetView view;
    view.now = engine.clock().now();
    view.startedAt = engine.startedAt();
    const QList<Engine::DeviceFacts> facts = engine.devices();
    // Walking backwards leaves the earliest row in the hash when devices share a key: rows 2 and 5
    // with the same key leave 2.
    QHash<QString, qsizetype> rowOfNode;
    rowOfNode.reserve(facts.size());
    for (qsizetype i = facts.size() - 1; i >= 0; --i) // the first row wins, as in the tree's look-ups
        rowOfNode.insert(nodeKey(facts[i].group, facts[i].subGroup, facts[i].displayName), i);
    // A row is shown once, even when the tree names the same key twice.
    std::vector<bool> placed(size_t(facts.size()), false);

    for (const Engine::GroupOutline &group : engine.treeOutline()) {
        FleetGroup g{group.name, {}};
        for (const Engine::SubGroupOutline &subGroup : group.subGroups) {
            FleetSubGroup s{subGroup.name, {}};
            for (const QString &label : subGroup.deviceLabels) {
                const qsizetype row = rowOfNode.value(nodeKey(group.name, subGroup.name, label), -1);
                if (row < 0 || placed[size_t(row)])
                    continue; // a node without a device shows no state
                placed[size_t(row)] = true;
                s.devices.push_back(makeDevice(engine, facts[row]));
            }
            // A sub group or group is kept even with no devices, so the tree's outline shows in
            // full.
            g.subGroups.push_back(std::move(s));
        }
        view.groups.push_back(std::move(g));
    }
    // Rows still unplaced are devices no node names; subGroupOf files them under an existing or
    // new group.
    for (qsizetype row = 0; row < facts.size(); ++row)
        if (!placed[size_t(row)])
            subGroupOf(view.groups, facts[row].group, facts[row].subGroup).devices.push_back(makeDevice(engine, facts[row]));

    // After both passes every row is placed, so up counts every device and failed is the rest.
    view.devices = int(facts.size());
    for (const FleetGroup &g : view.groups)
        for (const FleetSubGroup &s : g.subGroups)
            for (const FleetDevice &d : s.devices)
                view.up += d.up ? 1 : 0;
    view.failed = view.devices - view.up;
    view.events = engine.recentEvents();
    return view;
}

// Returns the first row whose MAC text matches exactly, case included; device is left unchanged
// when none matches.
bool FleetView::gatherDevice(const Engine &engine, const QString &mac, FleetDevice *device)
{
    for (const Engine::DeviceFacts &facts : engine.devices())
        if (facts.mac == mac) {
            *device = makeDevice(engine, facts);
            return true;
        }
    return false;
}
