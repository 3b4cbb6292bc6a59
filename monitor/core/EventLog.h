#pragma once

#include "monitor/core/DailyLogFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QStringList>

#include <array>
#include <functional>

class Clock;
struct GeneralSettings;

// What happens to devices and ports, for the operator: root/Log/yyyy-mm-dd.log.
// Device events "[stamp][name] message" are written when either log switch is on;
// port events "[stamp][name]port nn  message" only when the port-log switch is on.
// The switches are read from the settings at every line, so the settings dialog's
// changes take effect at once.
class EventLog {
public:
    // Gives the device's name for a MAC text: the row's DisplayName, or
    // "Default name<MAC>" when no row holds the MAC.
    using DeviceNamer = std::function<QString(const QString &mac)>;

    EventLog(const QString &logFolder, const Clock &clock, const GeneralSettings &switches, DeviceNamer namer,
             DailyLogFile::ProblemReporter reportProblem = {});

    bool open();
    // port: empty for a device event, two decimal digits for a port event.
    void write(const QString &mac, const QString &port, const QString &message);
    // The same with the device's name already looked up (a run of port lines).
    void writeNamed(const QString &deviceName, const QString &port, const QString &message);
    // The same at a time the caller took once for a run of lines.
    void writeNamedAt(const QDateTime &now, const QString &deviceName, const QString &port, const QString &message);
    // A run of port events of one device at one time, "[stamp][name]port nn  message"
    // for each pair in turn: the part the lines share is built and escaped once. The
    // port and the message are Latin-1 texts of the monitor's own (anything but
    // printable ASCII in them is escaped all the same).
    struct PortLine {
        QByteArrayView port; // two decimal digits
        QByteArrayView message;
    };
    void writePortLinesAt(const QDateTime &now, const QString &deviceName, const PortLine *lines, int count);
    // Whether a line of that kind would be written now.
    bool wants(bool portEvent) const;
    QString deviceName(const QString &mac) const { return mac.isEmpty() ? QString() : m_namer(mac); }
    void flush() { m_file.flush(); }
    void close() { m_file.close(); }
    QString currentPath() const { return m_file.currentPath(); }

    static QString pathFor(const QString &logFolder, const QDate &day);

    // How many of the newest lines are kept for recentLines().
    static constexpr int RecentLineCount = 50;
    // The newest lines of the event log of `day`, oldest first, as the file holds
    // them: the lines written since the file of that day was opened, after those it
    // already held. Empty for any other day than the one last written to.
    QStringList recentLines(const QDate &day) const;

private:
    // Starts the recent lines of `day` from the end of its file.
    void loadRecent(const QDate &day);
    // The time stamp of lines written at `now`, made once a second.
    void stampFor(const QDateTime &now);
    // "[stamp][name]", the start every line of the log shares, as the file takes it.
    void appendStart(QByteArray &to, const QString &name) const;
    // m_lines (m_lineStarts[0..count) where each begins) goes to the file and the recent lines.
    void commitLines(const QDateTime &now, int count);
    // Lines as the file has them, each with its CR LF, end to end in `text`;
    // `starts` says where each of the `count` lines begins.
    void remember(QByteArrayView text, const qsizetype *starts, int count);

    const Clock &m_clock;
    const GeneralSettings &m_switches;
    DeviceNamer m_namer;
    DailyLogFile m_file;
    QDateTime m_stampTime;
    QByteArray m_stamp; // yyyyMMdd-HHmmss of m_stampTime
    QString m_logFolder;
    // The lines being written, as the file takes them, and where each begins.
    QByteArray m_lines;
    QByteArray m_shared;
    std::array<qsizetype, 16> m_lineStarts{};
    // The newest lines of m_recentDay as the file has them, end to end in
    // m_recentText: a ring of m_recentCount starts ending before m_recentNext. What
    // lies before the oldest start is cut away now and then.
    QDate m_recentDay;
    QByteArray m_recentText;
    std::array<qsizetype, RecentLineCount> m_recentStart{};
    int m_recentNext = 0;
    int m_recentCount = 0;
};
