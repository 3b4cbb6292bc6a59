#pragma once

#include <QByteArray>

struct FleetView;

// The page at /: the fleet as the tree shows it (groups, sub groups, devices with
// label, MAC, IP, model, firmware, state and since when, and their ports' states),
// a summary line and today's newest events, newest first. Complete as plain HTML;
// its script (status.js) refreshes it from /api/v1/fleet, building the same markup.
namespace StatusPage {

QByteArray render(const FleetView &view);

} // namespace StatusPage
