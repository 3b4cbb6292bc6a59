#pragma once

#include <QDate>
#include <QFile>
#include <QString>

#include <functional>

// One log file per day, appended to and buffered. The file is chosen by a function
// of the date; a line of a new day closes the old file and opens the new one, so
// every line lands in the file of its own date.
//
// A folder or file that cannot be opened is reported once (through the problem
// callback) and the lines are dropped until a later day's file opens: the monitor
// keeps running. A write that fails (a full disk) is reported once until a flush
// succeeds again.
class DailyLogFile {
public:
    using PathForDate = std::function<QString(const QDate &)>;
    using ProblemReporter = std::function<void(const QString &)>;

    DailyLogFile(PathForDate pathForDate, ProblemReporter reportProblem);
    ~DailyLogFile();

    // Opens the file of `day` (creating folders); false when it cannot be opened.
    bool open(const QDate &day);
    // Appends one line (CR LF added) to the file of `day`, switching files when the day changed.
    void append(const QDate &day, const QString &line);
    void flush();
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    QString currentPath() const { return m_file.fileName(); }

private:
    PathForDate m_pathForDate;
    ProblemReporter m_reportProblem;
    QFile m_file;
    QDate m_day;
    void noteWriteFailure();

    bool m_reported = false;
    bool m_writeFailing = false;
};
