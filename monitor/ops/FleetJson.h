#pragma once

#include <QByteArray>
#include <QString>

struct DeviceView;
struct FleetView;

// The JSON of /api/v1/fleet and /api/v1/devices/<MAC>. Field names are stable:
// new fields may be added, none renamed or removed (the README shows both).
namespace FleetJson {

QByteArray fleet(const FleetView &view);
QByteArray device(const DeviceView &view);
// {"error": "..."} for an answer that has no data.
QByteArray error(const QString &message);

} // namespace FleetJson
