#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a notification is about.
enum class AlarmEvent { DeviceDown, DeviceUp, PortDown, PortUp, FlappingStart, FlappingEnd, Reminder };

// "device-down", "device-up", "port-down", "port-up", "flapping-start",
// "flapping-end", "reminder".
QString alarmEventName(AlarmEvent event);

// The device facts a notification carries, as the device table held them.
struct AlarmDeviceFacts {
    QString mac;
    QString name; // the label the tree shows
    QString group;
    QString subGroup;
    QString ip;

    bool operator==(const AlarmDeviceFacts &) const = default;
};

// One alert of the webhook's payload that a notification opens (firing) or closes
// (resolved). A notification may close alerts beside its own: a device's failure
// closes the alerts of its ports, the end of flapping the failure it covered.
struct AlertChange {
    enum class Kind { DeviceDown, PortDown, DeviceFlapping, PortFlapping };
    Kind kind = Kind::DeviceDown;
    int port = 0; // 1 to 16 for the port kinds
    bool firing = true;
    QDateTime startsAt;
    QDateTime endsAt; // resolved alerts only
    AlarmDeviceFacts device;

    bool operator==(const AlertChange &) const = default;
};

struct Notification {
    AlarmEvent event = AlarmEvent::DeviceDown;
    AlarmDeviceFacts device;
    int port = 0;                      // 1 to 16 for a port's notification, 0 for the device's
    QDateTime time;                    // when it happened
    bool up = false;                   // the state of the device or port now
    std::optional<qint64> downSeconds; // recoveries (how long it was down) and reminders (so far)
    QList<AlertChange> alerts;

    // A short text for the monitor's own log lines: "device-down mac=... port=03".
    QString what() const;
};
