/*
 * Names alarm events and builds the short log text of a notification.
 */
#include "monitor/alarms/Notification.h"

QString alarmEventName(AlarmEvent event)
{
    switch (event) {
    case AlarmEvent::DeviceDown: return QStringLiteral("device-down");
    case AlarmEvent::DeviceUp: return QStringLiteral("device-up");
    case AlarmEvent::PortDown: return QStringLiteral("port-down");
    case AlarmEvent::PortUp: return QStringLiteral("port-up");
    case AlarmEvent::FlappingStart: return QStringLiteral("flapping-start");
    case AlarmEvent::FlappingEnd: return QStringLiteral("flapping-end");
    case AlarmEvent::Reminder: return QStringLiteral("reminder");
    }
    // A value outside the enumerators gives an empty name.
    return {};
}

QString Notification::what() const
{
    // A port number is padded to two digits, so port 3 appears as "port=03".
    QString text = alarmEventName(event) + QStringLiteral(" mac=") + device.mac;
    if (port > 0)
        text += QStringLiteral(" port=%1").arg(port, 2, 10, QLatin1Char('0'));
    return text;
}
