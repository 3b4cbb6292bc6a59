#include "monitor/core/SystemLog.h"

#include "common/Clock.h"
#include "common/TextCodec.h"

SystemLog::SystemLog(const QString &logFolder, const Clock &clock, DailyLogFile::ProblemReporter reportProblem)
    : m_clock(clock),
      m_file([logFolder](const QDate &day) { return pathFor(logFolder, day); }, std::move(reportProblem),
             [](const QDateTime &when, const QString &message) {
                 QByteArray line;
                 appendLine(line, when.time().toString("HH:mm:ss"), message);
                 return QString::fromUtf8(line);
             })
{
}

void SystemLog::appendLine(QByteArray &to, const QString &stamp, const QString &message)
{
    // Escaped piece by piece as it is built (escaping works character by character):
    // a datagram writes a line or two, and no text is made for them.
    to += '[';
    TextCodec::appendLogLineUtf8(to, stamp);
    to += ']';
    TextCodec::appendLogLineUtf8(to, message);
    to += ' ';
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
    m_line.resize(0); // keeps its room for the next line
    appendLine(m_line, m_stamp, message);
    m_line += "\r\n";
    m_file.appendLines(now, m_line, 1);
}
