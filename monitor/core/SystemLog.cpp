#include "monitor/core/SystemLog.h"

#include "common/Clock.h"
#include "common/TextCodec.h"

#include <QStringBuilder>

SystemLog::SystemLog(const QString &logFolder, const Clock &clock, DailyLogFile::ProblemReporter reportProblem)
    : m_clock(clock),
      m_file([logFolder](const QDate &day) { return pathFor(logFolder, day); }, std::move(reportProblem),
             [](const QDateTime &when, const QString &message) { return lineFor(when.time().toString("HH:mm:ss"), message); })
{
}

QString SystemLog::lineFor(const QString &stamp, const QString &message)
{
    return QLatin1Char('[') % stamp % QLatin1Char(']') % message % QLatin1Char(' ');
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
    // Built as the file takes it, escaped piece by piece (escaping works character by
    // character): a datagram writes a line or two, and no text is made for them.
    m_line.resize(0);
    m_line += '[';
    TextCodec::appendLogLineUtf8(m_line, m_stamp);
    m_line += ']';
    TextCodec::appendLogLineUtf8(m_line, message);
    m_line += " \r\n";
    m_file.appendLines(now, m_line, 1);
}
