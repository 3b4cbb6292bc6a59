#include "monitor/core/EventLog.h"

#include "common/Clock.h"
#include "common/TextCodec.h"
#include "monitor/core/SettingsStore.h"

#include <QFile>
#include <QStringBuilder>

#include <algorithm>
#include <cstring>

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
        // bring a control character or a broken sequence along.
        const qsizetype start = 0;
        remember(TextCodec::escapeLogLine(QString::fromUtf8(line)).toUtf8() + "\r\n", &start, 1);
    }
}

void EventLog::remember(QByteArrayView text, const qsizetype *starts, int count)
{
    const qsizetype base = m_recentText.size();
    m_recentText += text;
    for (int i = 0; i < count; ++i) {
        m_recentStart[size_t(m_recentNext)] = base + starts[i];
        m_recentNext = (m_recentNext + 1) % RecentLineCount;
    }
    m_recentCount = std::min(m_recentCount + count, RecentLineCount);
    // What lies before the oldest kept line is cut away once there is enough of it,
    // so a line costs a copy of itself and, now and then, of the few kept lines.
    const int oldest = (m_recentNext - m_recentCount + RecentLineCount) % RecentLineCount;
    const qsizetype unused = m_recentStart[size_t(oldest)];
    if (unused < TailBytes / 2)
        return;
    m_recentText.remove(0, unused);
    for (int i = 0; i < m_recentCount; ++i)
        m_recentStart[size_t((oldest + i) % RecentLineCount)] -= unused;
}

QStringList EventLog::recentLines(const QDate &day) const
{
    QStringList out;
    if (day != m_recentDay)
        return out;
    out.reserve(m_recentCount);
    // Kept as the file has them: escaped, UTF-8, each with its CR LF.
    for (int i = m_recentCount; i > 0; --i) {
        const int at = (m_recentNext - i + RecentLineCount) % RecentLineCount;
        const qsizetype start = m_recentStart[size_t(at)];
        const qsizetype end = i > 1 ? m_recentStart[size_t((at + 1) % RecentLineCount)] : m_recentText.size();
        QByteArrayView line(m_recentText.constData() + start, end - start);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        out.append(QString::fromUtf8(line));
    }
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

void EventLog::stampFor(const QDateTime &now)
{
    if (!m_stampTime.isValid() || now.toSecsSinceEpoch() != m_stampTime.toSecsSinceEpoch()
        || now.date() != m_stampTime.date()) {
        m_stampTime = now;
        m_stamp = now.toString("yyyyMMdd-HHmmss").toLatin1();
    }
}

void EventLog::appendStart(QByteArray &to, const QString &name) const
{
    // Escaped piece by piece as it is built: escaping works character by character,
    // so the pieces give what the whole line would.
    to += '[';
    to += m_stamp;
    to += "][";
    TextCodec::appendLogLineUtf8(to, name);
    to += ']';
}

void EventLog::writeNamedAt(const QDateTime &now, const QString &name, const QString &port, const QString &message)
{
    if (!wants(!port.isEmpty()))
        return;
    stampFor(now);
    m_lines.resize(0); // keeps its room for the next line
    m_lineStarts[0] = 0;
    appendStart(m_lines, name);
    if (port.isEmpty()) {
        m_lines += ' ';
    } else {
        m_lines += "port ";
        TextCodec::appendLogLineUtf8(m_lines, port);
        m_lines += "  ";
    }
    TextCodec::appendLogLineUtf8(m_lines, message);
    m_lines += "\r\n";
    commitLines(now, 1);
}

namespace {
bool isPrintableAscii(QByteArrayView text)
{
    // Without an early way out, so the compiler can look at many bytes at once.
    bool printable = true;
    for (const char c : text)
        printable &= unsigned(uchar(c)) - 0x20u < 0x5Fu;
    return printable;
}

char *put(char *to, QByteArrayView text)
{
    if (text.isEmpty()) // an empty view may have no data at all, which memcpy must not be given
        return to;
    std::memcpy(to, text.data(), size_t(text.size()));
    return to + text.size();
}
} // namespace

void EventLog::writePortLinesAt(const QDateTime &now, const QString &name, const PortLine *lines, int count)
{
    count = std::min(count, int(m_lineStarts.size()));
    if (count <= 0 || !wants(true))
        return;
    stampFor(now);
    m_shared.resize(0);
    appendStart(m_shared, name);
    m_shared += "port ";
    static constexpr QByteArrayView gap("  ");
    static constexpr QByteArrayView lineEnd("\r\n");
    qsizetype total = 0;
    bool plain = true;
    for (int i = 0; i < count; ++i) {
        total += m_shared.size() + lines[i].port.size() + gap.size() + lines[i].message.size() + lineEnd.size();
        plain = plain && isPrintableAscii(lines[i].port) && isPrintableAscii(lines[i].message);
    }
    m_lines.resize(0);
    if (plain) {
        // The common case: sized once and copied, no character looked at twice.
        m_lines.resize(total);
        char *const begin = m_lines.data();
        char *to = begin;
        for (int i = 0; i < count; ++i) {
            m_lineStarts[size_t(i)] = to - begin;
            to = put(to, m_shared);
            to = put(to, lines[i].port);
            to = put(to, gap);
            to = put(to, lines[i].message);
            to = put(to, lineEnd);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            m_lineStarts[size_t(i)] = m_lines.size();
            m_lines += m_shared;
            TextCodec::appendLogLineUtf8(m_lines, QString::fromLatin1(lines[i].port));
            m_lines += gap;
            TextCodec::appendLogLineUtf8(m_lines, QString::fromLatin1(lines[i].message));
            m_lines += lineEnd;
        }
    }
    commitLines(now, count);
}

void EventLog::commitLines(const QDateTime &now, int count)
{
    if (now.date() != m_recentDay)
        loadRecent(now.date());
    m_file.appendLines(now, m_lines, count);
    remember(m_lines, m_lineStarts.data(), count);
}
