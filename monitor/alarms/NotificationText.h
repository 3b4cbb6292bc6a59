#pragma once

#include "monitor/alarms/Notification.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A notification as the alarm command and the system log see it: environment
// variables, one JSON object for its standard input, and one log line of a stable
// form. The texts are data: nothing in them is ever read by a shell.
namespace NotificationText {

// CORVANEL_EVENT, _MAC, _NAME, _GROUP, _SUBGROUP, _IP, _TIME and _STATE always;
// _PORT for a port's notification; _DOWN_SECONDS for a recovery, a reminder and an
// end of flapping while down.
QList<QPair<QString, QString>> environment(const Notification &n);
// Every name environment() may set, so inherited ones never pass for ours.
const QStringList &environmentNames();
// The same facts, lower case without the prefix ("event", "mac", ..., "port" as a
// number, "down_seconds" as a number).
QJsonObject json(const Notification &n);
// corvanel alarm device-down mac=0011223344AA name="Boiler \"3\""
// with " port=03", " state=up" (flapping) and " down_seconds=42" where they apply.
QString journalLine(const Notification &n);
// Local time in ISO 8601 with its offset from UTC: 2007-05-09T10:11:12+02:00.
QString isoTime(const QDateTime &t);
// A text inside double quotes in a log line: backslash and quote escaped, control
// characters written as escapes, so the line stays one line and its end is found.
QString quotedForLog(const QString &text);

} // namespace NotificationText
