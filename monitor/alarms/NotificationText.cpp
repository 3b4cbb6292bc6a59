/*
 * Renders one notification in three forms: as environment variables, as a JSON object and as a
 * journal line. The three share the event name, the ISO time and the two-digit port text, so they
 * agree with each other. Port and down seconds appear only when the notification carries them.
 */
#include "monitor/alarms/NotificationText.h"

#include "common/TextCodec.h"

namespace NotificationText {

namespace {

QString portText(int port) { return QStringLiteral("%1").arg(port, 2, 10, QLatin1Char('0')); }

// Only flapping notifications put state= on the journal line.
bool tellsState(AlarmEvent e) { return e == AlarmEvent::FlappingStart || e == AlarmEvent::FlappingEnd; }

// An environment value cannot hold a NUL character; the JSON keeps the exact text.
QString envValue(QString text)
{
    text.replace(QChar(0), QChar::ReplacementCharacter);
    return text;
}

} // namespace

QString isoTime(const QDateTime &t)
{
    // Converting to a fixed offset equal to the time's own offset keeps the wall time but has the
    // ISO text carry that offset.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

const QStringList &environmentNames()
{
    static const QStringList names = {
        "CORVANEL_EVENT", "CORVANEL_MAC",  "CORVANEL_NAME", "CORVANEL_GROUP", "CORVANEL_SUBGROUP",
        "CORVANEL_IP",    "CORVANEL_PORT", "CORVANEL_TIME", "CORVANEL_STATE", "CORVANEL_DOWN_SECONDS"};
    return names;
}

QList<QPair<QString, QString>> environment(const Notification &n)
{
    QList<QPair<QString, QString>> env = {
        {"CORVANEL_EVENT", alarmEventName(n.event)},
        {"CORVANEL_MAC", envValue(n.device.mac)},
        {"CORVANEL_NAME", envValue(n.device.name)},
        {"CORVANEL_GROUP", envValue(n.device.group)},
        {"CORVANEL_SUBGROUP", envValue(n.device.subGroup)},
        {"CORVANEL_IP", envValue(n.device.ip)},
    };
    if (n.port > 0)
        env.append({"CORVANEL_PORT", portText(n.port)});
    env.append({"CORVANEL_TIME", isoTime(n.time)});
    env.append({"CORVANEL_STATE", n.up ? QStringLiteral("up") : QStringLiteral("down")});
    if (n.downSeconds)
        env.append({"CORVANEL_DOWN_SECONDS", QString::number(*n.downSeconds)});
    return env;
}

QJsonObject json(const Notification &n)
{
    QJsonObject o{{"event", alarmEventName(n.event)}, {"mac", n.device.mac},       {"name", n.device.name},
                  {"group", n.device.group},           {"subgroup", n.device.subGroup}, {"ip", n.device.ip},
                  {"time", isoTime(n.time)},           {"state", n.up ? "up" : "down"}};
    if (n.port > 0)
        o.insert("port", n.port);
    if (n.downSeconds)
        o.insert("down_seconds", double(*n.downSeconds));
    return o;
}

QString quotedForLog(const QString &text)
{
    QString out = text;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslash just added for each quote. Boiler "3" becomes Boiler \"3\".
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + TextCodec::escapeControlCharacters(out) + QLatin1Char('"');
}

QString journalLine(const Notification &n)
{
    // The MAC is written bare, and the name is quoted because it may hold blanks or quotes.
    QString line = QStringLiteral("corvanel alarm ") + alarmEventName(n.event) + QStringLiteral(" mac=") + n.device.mac
                   + QStringLiteral(" name=") + quotedForLog(n.device.name);
    if (n.port > 0)
        line += QStringLiteral(" port=") + portText(n.port);
    if (tellsState(n.event))
        line += n.up ? QStringLiteral(" state=up") : QStringLiteral(" state=down");
    if (n.downSeconds)
        line += QStringLiteral(" down_seconds=") + QString::number(*n.downSeconds);
    return line;
}

} // namespace NotificationText
