#include "monitor/core/DailyLogFile.h"

#include "common/TextCodec.h"

#include <QDir>
#include <QFileInfo>

DailyLogFile::DailyLogFile(PathForDate pathForDate, ProblemReporter reportProblem)
    : m_pathForDate(std::move(pathForDate)), m_reportProblem(std::move(reportProblem))
{
}

DailyLogFile::~DailyLogFile() { close(); }

bool DailyLogFile::open(const QDate &day)
{
    close();
    m_day = day;
    const QString path = m_pathForDate(day);
    m_file.setFileName(path);
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    if (!m_reported && m_reportProblem) {
        m_reported = true;
        m_reportProblem(QStringLiteral("cannot open log file %1: %2").arg(path, m_file.errorString()));
    }
    return false;
}

void DailyLogFile::append(const QDate &day, const QString &line)
{
    if (day != m_day)
        open(day);
    if (!m_file.isOpen())
        return;
    // A line is one line: a control character in it, wherever it came from, is
    // written as a visible escape and cannot start a line of its own.
    m_file.write(TextCodec::escapeControlCharacters(line).toUtf8());
    m_file.write("\r\n", 2);
}

void DailyLogFile::flush()
{
    if (m_file.isOpen())
        m_file.flush();
}

void DailyLogFile::close()
{
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
}
