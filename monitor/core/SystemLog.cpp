#include "monitor/core/SystemLog.h"

#include "common/Clock.h"

SystemLog::SystemLog(const QString &logFolder, const Clock &clock, DailyLogFile::ProblemReporter reportProblem)
    : m_clock(clock),
      m_file([logFolder](const QDate &day) { return pathFor(logFolder, day); }, std::move(reportProblem))
{
}

QString SystemLog::pathFor(const QString &logFolder, const QDate &day)
{
    return logFolder + '/' + day.toString("yyyyMM") + '/' + day.toString("dd") + ".log";
}

bool SystemLog::open() { return m_file.open(m_clock.now().date()); }

void SystemLog::write(const QString &message)
{
    const QDateTime now = m_clock.now();
    m_file.append(now.date(), '[' + now.time().toString("HH:mm:ss") + ']' + message + ' ');
}
