#include "monitor/core/SystemLog.h"

#include "common/Clock.h"

#include <QStringBuilder>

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
    if (now.toSecsSinceEpoch() != m_stampTime.toSecsSinceEpoch() || !m_stampTime.isValid()
        || now.date() != m_stampTime.date()) {
        m_stampTime = now;
        m_stamp = now.time().toString("HH:mm:ss");
    }
    m_file.append(now.date(), QLatin1Char('[') % m_stamp % QLatin1Char(']') % message % QLatin1Char(' '));
}
