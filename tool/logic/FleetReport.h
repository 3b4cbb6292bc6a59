#pragma once

#include "tool/logic/FleetRollout.h"

#include <QByteArray>
#include <QString>

// What a roll-out did to each device, for the operator (an aligned table) or for other
// programs (JSON, CSV): batch, MAC, address, state, seconds and reason, one row a
// device in the order of the list, then a summary.
namespace FleetReport {

enum class Format { Table, Json, Csv };

QString table(const FleetRollout &rollout);
QByteArray json(const FleetRollout &rollout);
QString csv(const FleetRollout &rollout);
QString text(const FleetRollout &rollout, Format format);

// "12 devices: 10 succeeded, 1 failed, 1 not started, 0 stopped"
QString summary(const FleetRollout &rollout);
// "all succeeded", "some failed", "stopped by a batch's failures", "stopped by the operator"
QString outcomeText(FleetRollout::Outcome outcome);

} // namespace FleetReport
