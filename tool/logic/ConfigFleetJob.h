#pragma once

#include "tool/logic/ConfigurationExchange.h"
#include "tool/logic/FleetJob.h"

#include <QTimer>

class ToolSocket;

// One device's configuration in a roll-out: the settings written to the device's
// address alone and applied; it succeeds when that device, from that address, confirms
// the apply within the time-out.
class ConfigFleetJob : public FleetJob {
    Q_OBJECT
public:
    ConfigFleetJob(const FleetDevice &device, const SettingsFile &configuration, ToolSocket &socket, int timeoutMs);

    void start() override;
    void stop() override;

private:
    void end(bool succeeded, const QString &reason);

    SettingsFile m_configuration;
    ConfigurationExchange m_exchange;
    QTimer m_deadline;
    bool m_ended = false;
};
