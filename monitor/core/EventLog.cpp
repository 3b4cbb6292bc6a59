#include "monitor/core/EventLog.h"

#include "common/Clock.h"
#include "monitor/core/SettingsStore.h"

#include <QStringBuilder>

EventLog::EventLog(const QString &logFolder, const Clock &clock, const GeneralSettings &switches, DeviceNamer namer,
                   DailyLogFile::ProblemReporter reportProblem)
    : m_clock(clock), m_switches(switches), m_namer(std::move(namer)),
      m_file([logFolder](const QDate &day) { return pathFor(logFolder, day); }, std::move(reportProblem),
             // The log's own notes are device events of no device.
             [](const QDateTime &when, const QString &message) -> QString {
                 return QLatin1Char('[') % when.toString("yyyyMMdd-HHmmss") % QLatin1String("][] ") % message;
             })
{
}

QString EventLog::pathFor(const QString &logFolder, const QDate &day)
{
    return logFolder + '/' + day.toString("yyyy-MM-dd") + ".log";
}

bool EventLog::open() { return m_file.open(m_clock.now().date()); }

bool EventLog::wants(bool portEvent) const
{
    return portEvent ? m_switches.portLog : (m_switches.deviceLog || m_switches.portLog);
}

void EventLog::write(const QString &mac, const QString &port, const QString &message)
{
    if (!wants(!port.isEmpty()))
        return;
    writeNamed(deviceName(mac), port, message);
}

void EventLog::writeNamed(const QString &name, const QString &port, const QString &message)
{
    if (!wants(!port.isEmpty()))
        return;
    const QDateTime now = m_clock.now();
    if (!m_stampTime.isValid() || now.toSecsSinceEpoch() != m_stampTime.toSecsSinceEpoch()
        || now.date() != m_stampTime.date()) {
        m_stampTime = now;
        m_stamp = now.toString("yyyyMMdd-HHmmss");
    }
    // Built in one allocation: a port status frame writes sixteen of these.
    if (port.isEmpty())
        m_file.append(now, QLatin1Char('[') % m_stamp % QLatin1String("][") % name % QLatin1String("] ") % message);
    else
        m_file.append(now, QLatin1Char('[') % m_stamp % QLatin1String("][") % name % QLatin1String("]port ") % port
                                      % QLatin1String("  ") % message);
}
