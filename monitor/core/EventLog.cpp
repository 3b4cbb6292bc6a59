#include "monitor/core/EventLog.h"

#include "common/Clock.h"
#include "monitor/core/SettingsStore.h"

EventLog::EventLog(const QString &logFolder, const Clock &clock, const GeneralSettings &switches, DeviceNamer namer,
                   DailyLogFile::ProblemReporter reportProblem)
    : m_clock(clock), m_switches(switches), m_namer(std::move(namer)),
      m_file([logFolder](const QDate &day) { return pathFor(logFolder, day); }, std::move(reportProblem))
{
}

QString EventLog::pathFor(const QString &logFolder, const QDate &day)
{
    return logFolder + '/' + day.toString("yyyy-MM-dd") + ".log";
}

bool EventLog::open() { return m_file.open(m_clock.now().date()); }

void EventLog::write(const QString &mac, const QString &port, const QString &message)
{
    if (!m_switches.deviceLog && !m_switches.portLog)
        return;
    if (!port.isEmpty() && !m_switches.portLog)
        return;
    const QString name = mac.isEmpty() ? QString() : m_namer(mac);
    const QDateTime now = m_clock.now();
    const QString stamp = now.toString("yyyyMMdd-HHmmss");
    if (port.isEmpty())
        m_file.append(now.date(), QStringLiteral("[%1][%2] %3").arg(stamp, name, message));
    else
        m_file.append(now.date(), QStringLiteral("[%1][%2]port %3  %4").arg(stamp, name, port, message));
}
