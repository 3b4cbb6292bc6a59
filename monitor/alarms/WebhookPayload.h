#pragma once

#include "monitor/alarms/Notification.h"

#include <QJsonObject>

// A notification as the JSON body a webhook receives, in the shape of version "4"
// of the alert webhook payload that receivers written for Prometheus alerting
// already accept: status (firing or resolved), receiver, group and common labels
// and annotations, and the alerts, each with its status, labels, annotations,
// startsAt, endsAt and fingerprint.
namespace WebhookPayload {

QJsonObject build(const Notification &n);
// RFC 3339 in UTC with milliseconds: 2007-05-09T08:11:12.000Z.
QString rfc3339(const QDateTime &t);
// The alertname label of an alert kind: CorvanelDeviceDown, CorvanelPortDown,
// CorvanelDeviceFlapping, CorvanelPortFlapping.
QString alertName(AlertChange::Kind kind);

} // namespace WebhookPayload
