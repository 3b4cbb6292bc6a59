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
    const bool written = m_file.write(TextCodec::escapeControlCharacters(line).toUtf8()) >= 0 && m_file.write("\r\n", 2) >= 0;
    if (!written)
        noteWriteFailure();
}

void DailyLogFile::flush()
{
    if (!m_file.isOpen())
        return;
    if (m_file.flush())
        m_writeFailing = false;
    else
        noteWriteFailure();
}

void DailyLogFile::noteWriteFailure()
{
    // A full disk fails every flush; one report per spell is enough. Qt keeps what it
    // could not write (a bounded buffer) and writes it once there is room again.
    if (m_writeFailing)
        return;
    m_writeFailing = true;
    if (m_reportProblem)
        m_reportProblem(QStringLiteral("cannot write log file %1: %2; its lines are lost until there is room")
                            .arg(m_file.fileName(), m_file.errorString()));
}

void DailyLogFile::close()
{
    if (m_file.isOpen()) {
        flush();
        m_file.close();
    }
}
