#include "monitor/core/EventLog.h"

#include "common/Clock.h"
#include "common/TextCodec.h"
#include "monitor/core/SettingsStore.h"

#include <QFile>
#include <QStringBuilder>

#include <algorithm>

namespace {
// Enough of a file's end for the recent lines, however long the device names.
constexpr qint64 TailBytes = 64 * 1024;
} // namespace

EventLog::EventLog(const QString &logFolder, const Clock &clock, const GeneralSettings &switches, DeviceNamer namer,
                   DailyLogFile::ProblemReporter reportProblem)
    : m_clock(clock), m_switches(switches), m_namer(std::move(namer)),
      m_file([logFolder](const QDate &day) { return pathFor(logFolder, day); }, std::move(reportProblem),
             // The log's own notes are device events of no device.
             [](const QDateTime &when, const QString &message) -> QString {
                 return QLatin1Char('[') % when.toString("yyyyMMdd-HHmmss") % QLatin1String("][] ") % message;
             }),
      m_logFolder(logFolder)
{
}

QString EventLog::pathFor(const QString &logFolder, const QDate &day)
{
    return logFolder + '/' + day.toString("yyyy-MM-dd") + ".log";
}

bool EventLog::open()
{
    const QDate today = m_clock.now().date();
    loadRecent(today);
    return m_file.open(today);
}

void EventLog::loadRecent(const QDate &day)
{
    m_recentDay = day;
    m_recentNext = 0;
    m_recentCount = 0;
    QFile file(pathFor(m_logFolder, day));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 start = std::max<qint64>(0, file.size() - TailBytes);
    file.seek(start);
    QByteArray tail = file.readAll();
    if (start > 0) // the first line is cut: it starts before what was read
        tail.remove(0, tail.indexOf('\n') + 1);
    QList<QByteArray> lines = tail.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - RecentLineCount); i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Our own lines are escaped UTF-8 already; anything else in the file cannot
        // bring a control character or a broken sequence along (recentLines() escapes).
        remember(QString::fromUtf8(line));
    }
}

void EventLog::remember(const QString &line)
{
    m_recent[size_t(m_recentNext)] = line;
    m_recentNext = (m_recentNext + 1) % RecentLineCount;
    m_recentCount = std::min(m_recentCount + 1, RecentLineCount);
}

QStringList EventLog::recentLines(const QDate &day) const
{
    QStringList out;
    if (day != m_recentDay)
        return out;
    out.reserve(m_recentCount);
    // As the file has it: a control character or a mark that turns text around is
    // written as an escape there. The lines are escaped here, when someone looks,
    // not for every line written (escaping an escaped line changes nothing).
    for (int i = m_recentCount; i > 0; --i)
        out.append(TextCodec::escapeLogLine(m_recent[size_t((m_recentNext - i + RecentLineCount) % RecentLineCount)]));
    return out;
}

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
    writeNamedAt(m_clock.now(), name, port, message);
}

void EventLog::writeNamedAt(const QDateTime &now, const QString &name, const QString &port, const QString &message)
{
    if (!wants(!port.isEmpty()))
        return;
    if (!m_stampTime.isValid() || now.toSecsSinceEpoch() != m_stampTime.toSecsSinceEpoch()
        || now.date() != m_stampTime.date()) {
        m_stampTime = now;
        m_stamp = now.toString("yyyyMMdd-HHmmss");
    }
    // Built in one allocation: a port status frame writes sixteen of these.
    const QString line = port.isEmpty()
        ? QString(QLatin1Char('[') % m_stamp % QLatin1String("][") % name % QLatin1String("] ") % message)
        : QString(QLatin1Char('[') % m_stamp % QLatin1String("][") % name % QLatin1String("]port ") % port
                  % QLatin1String("  ") % message);
    if (now.date() != m_recentDay)
        loadRecent(now.date());
    m_file.append(now, line);
    remember(line);
}
