#pragma once

#include "monitor/core/DailyLogFile.h"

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
    void remember(const QString &line);

    const Clock &m_clock;
    const GeneralSettings &m_switches;
    DeviceNamer m_namer;
    DailyLogFile m_file;
    QDateTime m_stampTime;
    QString m_stamp;
    QString m_logFolder;
    // A ring of the newest lines of m_recentDay: m_recentCount lines ending before m_recentNext.
    QDate m_recentDay;
    std::array<QString, RecentLineCount> m_recent;
    int m_recentNext = 0;
    int m_recentCount = 0;
};
