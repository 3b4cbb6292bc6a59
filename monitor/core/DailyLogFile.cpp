#include "monitor/core/DailyLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

QString noteTime(const QDateTime &when) { return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

// What a file's last line lacks of its line end: nothing when the file is empty or
// ends with CR LF (or LF), LF after a lone CR, CR LF after any other character.
QByteArray lineEndOwed(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray owed;
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
        owed = last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
    ::close(fd);
    return owed;
}

} // namespace

DailyLogFile::DailyLogFile(PathForDate pathForDate, ProblemReporter reportProblem, NoteFormatter formatNote)
    : m_pathForDate(std::move(pathForDate)), m_reportProblem(std::move(reportProblem)), m_formatNote(std::move(formatNote))
{
}

DailyLogFile::~DailyLogFile() { close(); }

bool DailyLogFile::open(const QDate &day)
{
    close();
    m_day = day;
    m_path = m_pathForDate(day);
    const QByteArray name = QFile::encodeName(m_path);
    int errorNumber = 0;
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        errorNumber = errno ? errno : EACCES;
    } else {
        m_lineEndOwed = lineEndOwed(name);
        m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // Lines lost before this file opened are noted before its first new line.
            m_gapBeforeNextLine = m_lost > 0;
            return true;
        }
        errorNumber = errno;
    }
    if (!m_reported && m_reportProblem) {
        m_reported = true;
        m_reportProblem(QStringLiteral("cannot open log file %1: %2").arg(m_path, reason(errorNumber)));
    }
    return false;
}

bool DailyLogFile::makeRoom(const QDateTime &when, qsizetype lines)
{
    if (when.date() != m_day)
        open(when.date());
    m_lastLine = when;
    if (!isOpen()) {
        countLost(lines, when, when);
        return false;
    }
    if (m_dropping || m_pending.size() >= m_heldBackLimit) {
        // The disk has taken nothing for a while: the line is counted, not kept, and
        // so is every line after it until the held-back ones are written.
        m_dropping = true;
        countLost(lines, when, when);
        return false;
    }
    if (!m_lineEndOwed.isEmpty()) {
        m_pending += m_lineEndOwed;
        m_lineEndOwed.clear();
    }
    if (m_gapBeforeNextLine) {
        m_gapBeforeNextLine = false;
        if (m_lost > 0)
            noteGap(when);
    }
    if (m_pendingLines == 0)
        m_pendingSince = when;
    return true;
}

void DailyLogFile::added(qsizetype lines)
{
    m_pendingLines += lines;
    // While writes fail, they are tried again at the next flush only.
    if (m_pending.size() >= WriteAt && !m_writeFailing)
        flush();
}

void DailyLogFile::appendLines(const QDateTime &when, QByteArrayView lines, qsizetype count)
{
    if (count <= 0 || !makeRoom(when, count))
        return;
    m_pending += lines;
    added(count);
}

bool DailyLogFile::writePending()
{
    qsizetype written = 0;
    while (written < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.constData() + written, size_t(m_pending.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        written += n;
    }
    // What reached the file leaves the buffer; a line written in part is finished
    // from the buffer by the next write that succeeds.
    const bool whole = written == m_pending.size();
    const int errorNumber = errno;
    if (whole) {
        m_pending.clear();
        m_pendingLines = 0;
    } else if (written > 0) {
        m_pendingLines -= m_pending.left(written).count('\n');
        m_pending.remove(0, written);
    }
    errno = errorNumber;
    return whole;
}

void DailyLogFile::flush()
{
    if (!isOpen() || (m_pending.isEmpty() && m_lost == 0))
        return;
    if (!writePending()) {
        noteWriteFailure(errno);
        return;
    }
    m_writeFailing = false;
    m_dropping = false;
    // Lines dropped while the disk was full came after all those written now.
    if (m_lost > 0) {
        noteGap(m_lastLine.isValid() ? m_lastLine : m_lostLast);
        if (!writePending()) {
            noteWriteFailure(errno);
            return;
        }
    }
}

void DailyLogFile::noteGap(const QDateTime &when)
{
    const QString message = QStringLiteral("%1 lines could not be written between %2 and %3")
                                .arg(m_lost)
                                .arg(noteTime(m_lostFirst), noteTime(m_lostLast));
    m_pending += (m_formatNote ? m_formatNote(when, message) : message).toUtf8();
    m_pending += "\r\n";
    ++m_pendingLines;
    m_lost = 0;
    m_lostFirst = QDateTime();
    m_lostLast = QDateTime();
}

void DailyLogFile::countLost(qsizetype lines, const QDateTime &first, const QDateTime &last)
{
    if (lines <= 0)
        return;
    if (m_lost == 0 || first < m_lostFirst)
        m_lostFirst = first;
    if (m_lost == 0 || last > m_lostLast)
        m_lostLast = last;
    m_lost += lines;
}

void DailyLogFile::noteWriteFailure(int errorNumber)
{
    // A full disk fails every flush; one report per spell is enough.
    if (m_writeFailing)
        return;
    m_writeFailing = true;
    if (m_reportProblem)
        m_reportProblem(QStringLiteral("cannot write log file %1: %2; its lines are held back until there is room, "
                                       "and counted when there are too many")
                            .arg(m_path, reason(errorNumber)));
}

void DailyLogFile::close()
{
    if (!isOpen())
        return;
    flush();
    if (m_pendingLines > 0) {
        // The disk is still full: these lines are lost. The next file that can be
        // written notes them with the rest of the gap.
        countLost(m_pendingLines, m_pendingSince, m_lastLine);
        if (m_reportProblem)
            m_reportProblem(QStringLiteral("%1 lines could not be written to log file %2").arg(m_pendingLines).arg(m_path));
    }
    m_pending.clear();
    m_pendingLines = 0;
    m_lineEndOwed.clear();
    m_gapBeforeNextLine = false;
    ::close(m_fd);
    m_fd = -1;
}
