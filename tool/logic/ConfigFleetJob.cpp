/*
 * Runs one device's configuration write as a fleet job. start() reports progress 0 of 1, arms a
 * single-shot deadline and hands the settings to a ConfigurationExchange. Either the exchange's
 * completed signal or the deadline leads to end(), which releases the socket and emits finished.
 */
#include "tool/logic/ConfigFleetJob.h"

ConfigFleetJob::ConfigFleetJob(const FleetDevice &device, const SettingsFile &configuration, ToolSocket &socket,
                               int timeoutMs)
    : m_configuration(configuration)
    , m_exchange(socket, device.mac)
{
    m_exchange.setDeviceAddress(device.address);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { end(false, QStringLiteral("did not confirm the configuration in time")); });
    connect(&m_exchange, &ConfigurationExchange::completed, this, [this] { end(true, {}); });
}

void ConfigFleetJob::start()
{
    emit progress(0, 1);
    m_deadline.start();
    if (!m_exchange.startWrite(m_configuration))
        end(false, m_exchange.error());
}

void ConfigFleetJob::stop()
{
    m_ended = true;
    m_deadline.stop();
    m_exchange.finish();
}

void ConfigFleetJob::end(bool succeeded, const QString &reason)
{
    // Only the first of completion, time-out or a failed start reports; stop() sets the flag
    // without emitting finished, so a stopped job stays silent.
    if (m_ended)
        return;
    m_ended = true;
    m_deadline.stop();
    m_exchange.finish();
    if (succeeded)
        emit progress(1, 1);
    emit finished(succeeded, reason);
}
