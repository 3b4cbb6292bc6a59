#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class Engine;

// A port's state by its last port status report (PORT_LED_nn): "00" not used,
// "01" closed, "02" connected; anything else, or no report yet, is unknown.
enum class PortState { Unknown, NotUsed, Closed, Connected };
PortState portStateFromLed(const QString &led);
// "unknown", "unused", "closed", "connected": the names the JSON and the page use.
const char *portStateName(PortState state);

// One device as the fleet page shows it.
struct FleetDevice {
    QString mac;
    QString label; // as the tree shows it
    QString name;
    QString group;
    QString subGroup;
    QString ip;
    QString model;
    QString firmware;
    bool up = false;
    QDateTime since;     // when it last went up or failed (the monitor's start if never)
    QDateTime lastHeard; // its last datagram; invalid when none came since the start
    std::vector<PortState> ports; // ports 1 to the number the device reports
};

struct FleetSubGroup {
    QString name;
    std::vector<FleetDevice> devices;
};

struct FleetGroup {
    QString name;
    std::vector<FleetSubGroup> subGroups;
};

// The fleet as the tree shows it, with a summary and the newest events, taken
// from the engine's queries at one moment.
struct FleetView {
    QDateTime now;
    QDateTime startedAt;
    int devices = 0;
    int up = 0;
    int failed = 0;
    // Groups, sub groups and devices in the tree's order. A device the tree has no
    // node for yet (reported in the last seconds) follows in its own group and sub
    // group, so nothing the monitor knows is missing.
    std::vector<FleetGroup> groups;
    QStringList events; // oldest first

    static FleetView gather(const Engine &engine);
    // One device's facts, state and port states; false when the table has no such device.
    static bool gatherDevice(const Engine &engine, const QString &mac, FleetDevice *device);
};
