/*
 * Builds the webhook body for a notification. One alert object is made per AlertChange, each with
 * labels, annotations, start and end times, and a fingerprint of its labels. Around these, group
 * labels are taken from the first alert, and common labels and annotations are the entries shared
 * by all alerts. The top-level status is firing when any alert fires.
 */
#include "monitor/alarms/WebhookPayload.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace WebhookPayload {

namespace {

// The zero time receivers expect as the end of an alert that still fires.
const QString NoEnd = QStringLiteral("0001-01-01T00:00:00Z");

bool isPort(AlertChange::Kind k) { return k == AlertChange::Kind::PortDown || k == AlertChange::Kind::PortFlapping; }
bool isFlapping(AlertChange::Kind k)
{
    return k == AlertChange::Kind::DeviceFlapping || k == AlertChange::Kind::PortFlapping;
}

QString portText(int port) { return QStringLiteral("%1").arg(port, 2, 10, QLatin1Char('0')); }

QJsonObject labelsOf(const AlertChange &a)
{
    // Only a device failure is critical; port failures and flapping are warnings.
    QJsonObject labels{{"alertname", alertName(a.kind)},
                       {"severity", a.kind == AlertChange::Kind::DeviceDown ? "critical" : "warning"},
                       {"mac", a.device.mac},
                       {"name", a.device.name},
                       {"group", a.device.group},
                       {"subgroup", a.device.subGroup},
                       {"ip", a.device.ip}};
    // Only port kinds get a port label, in two digits like the other outputs.
    if (isPort(a.kind))
        labels.insert("port", portText(a.port));
    return labels;
}

QJsonObject annotationsOf(const AlertChange &a, const Notification &n)
{
    // The summary wording depends on kind and on firing. A port alert reads "Port 03 of Boiler
    // (0011223344AA) is closed" when firing and "... is no longer closed" when resolved.
    const QString who = isPort(a.kind) ? QStringLiteral("Port %1 of %2 (%3)").arg(portText(a.port), a.device.name, a.device.mac)
                                       : QStringLiteral("%1 (%2)").arg(a.device.name, a.device.mac);
    QString summary;
    if (isFlapping(a.kind))
        summary = who + (a.firing ? QStringLiteral(" is flapping") : QStringLiteral(" stopped flapping"));
    else if (isPort(a.kind))
        summary = who + (a.firing ? QStringLiteral(" is closed") : QStringLiteral(" is no longer closed"));
    else
        summary = who + (a.firing ? QStringLiteral(" is down") : QStringLiteral(" is up"));
    QJsonObject annotations{{"summary", summary},
                            {"description", QStringLiteral("%1 in %2/%3, IP %4").arg(who, a.device.group, a.device.subGroup, a.device.ip)},
                            {"event", alarmEventName(n.event)}};
    if (n.downSeconds)
        annotations.insert("down_seconds", QString::number(*n.downSeconds));
    return annotations;
}

// A stable fingerprint of the label set, as receivers use it to match a resolved
// alert with the one that fired.
QString fingerprint(const QJsonObject &labels)
{
    QByteArray text;
    // The byte 0xFF never occurs in UTF-8, so it cannot be confused with label text. All label
    // values are strings, port included, so toString loses nothing.
    for (auto it = labels.begin(); it != labels.end(); ++it) // QJsonObject keeps its keys sorted
        text += it.key().toUtf8() + '\xff' + it.value().toString().toUtf8() + '\xff';
    // The fingerprint is the first 16 hex digits of the SHA-256 hash, which is 64 bits.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(16));
}

QJsonObject common(const QList<QJsonObject> &objects)
{
    if (objects.isEmpty())
        return {};
    // The fingerprint starts from the first object and drops each key whose value differs in any
    // other object. keys() is a copy, so removing keys while looping is allowed. A device failure
    // that also closes port alerts keeps mac but loses alertname.
    QJsonObject out = objects.first();
    for (const QJsonObject &o : objects)
        for (const QString &key : out.keys())
            if (o.value(key) != out.value(key))
                out.remove(key);
    return out;
}

} // namespace

QString alertName(AlertChange::Kind kind)
{
    switch (kind) {
    case AlertChange::Kind::DeviceDown: return QStringLiteral("CorvanelDeviceDown");
    case AlertChange::Kind::PortDown: return QStringLiteral("CorvanelPortDown");
    case AlertChange::Kind::DeviceFlapping: return QStringLiteral("CorvanelDeviceFlapping");
    case AlertChange::Kind::PortFlapping: return QStringLiteral("CorvanelPortFlapping");
    }
    return {};
}

QString rfc3339(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

QJsonObject build(const Notification &n)
{
    QJsonArray alerts;
    QList<QJsonObject> labelSets;
    QList<QJsonObject> annotationSets;
    bool firing = false;
    for (const AlertChange &a : n.alerts) {
        const QJsonObject labels = labelsOf(a);
        const QJsonObject annotations = annotationsOf(a, n);
        labelSets << labels;
        annotationSets << annotations;
        // The payload is firing as soon as one alert fires, so a failure that also resolves port
        // alerts is sent as firing.
        firing = firing || a.firing;
        alerts << QJsonObject{{"status", a.firing ? "firing" : "resolved"},
                              {"labels", labels},
                              {"annotations", annotations},
                              {"startsAt", rfc3339(a.startsAt)},
                              {"endsAt", a.firing ? NoEnd : rfc3339(a.endsAt)},
                              {"generatorURL", ""},
                              {"fingerprint", fingerprint(labels)}};
    }
    QJsonObject groupLabels;
    QString groupKey = QStringLiteral("{}:{");
    // With no alerts, the group labels stay empty and the key is "{}:{}".
    if (!labelSets.isEmpty()) {
        const QJsonObject &first = labelSets.first();
        QStringList parts;
        // The group key follows the first alert's labels in the order alertname, mac, port,
        // skipping a port label it lacks. An example is {}:{alertname="CorvanelPortDown",
        // mac="0011223344AA", port="03"}.
        for (const char *key : {"alertname", "mac", "port"}) {
            if (!first.contains(QLatin1String(key)))
                continue;
            groupLabels.insert(QLatin1String(key), first.value(QLatin1String(key)));
            // Wrapping the value in a one-element array and cutting off the brackets yields the
            // value as JSON text, quoted and escaped.
            parts << QStringLiteral("%1=%2").arg(QLatin1String(key),
                                                 QString::fromUtf8(QJsonDocument(QJsonArray{first.value(QLatin1String(key))})
                                                                       .toJson(QJsonDocument::Compact))
                                                     .mid(1)
                                                     .chopped(1));
        }
        groupKey += parts.join(QStringLiteral(", "));
    }
    groupKey += QLatin1Char('}');
    return {{"version", "4"},
            {"groupKey", groupKey},
            {"truncatedAlerts", 0},
            {"status", firing ? "firing" : "resolved"},
            {"receiver", "corvanel"},
            {"groupLabels", groupLabels},
            {"commonLabels", common(labelSets)},
            {"commonAnnotations", common(annotationSets)},
            {"externalURL", ""},
            {"alerts", alerts}};
}

} // namespace WebhookPayload
