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
    const QString &stamp = m_stamp;
    QString line;
    line.reserve(stamp.size() + name.size() + message.size() + 16);
    line += '[';
    line += stamp;
    line += QLatin1String("][");
    line += name;
    if (port.isEmpty()) {
        line += QLatin1String("] ");
    } else {
        line += QLatin1String("]port ");
        line += port;
        line += QLatin1String("  ");
    }
    line += message;
    m_file.append(now.date(), line);
}
