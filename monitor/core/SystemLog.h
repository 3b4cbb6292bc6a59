#pragma once

#include "monitor/core/DailyLogFile.h"

#include <QDateTime>

class Clock;

// What the program itself does, one file a day: root/Log/yyyymm/dd.log, lines
// "[hh:mm:ss]message " (with one trailing space). Always written.
class SystemLog {
public:
    SystemLog(const QString &logFolder, const Clock &clock, DailyLogFile::ProblemReporter reportProblem = {});

    bool open();
    void write(const QString &message);
    void flush() { m_file.flush(); }
    void close() { m_file.close(); }
    QString currentPath() const { return m_file.currentPath(); }

    static QString pathFor(const QString &logFolder, const QDate &day);

private:
    // "[stamp]message " as the file takes it (UTF-8, escaped), without the line end.
    static void appendLine(QByteArray &to, const QString &stamp, const QString &message);

    const Clock &m_clock;
    DailyLogFile m_file;
    // The time text changes once a second; lines in between reuse it.
    QDateTime m_stampTime;
    QString m_stamp;
    QByteArray m_line; // the line being written, as the file takes it
};
