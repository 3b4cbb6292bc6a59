#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

// One log file per day, appended to and buffered. The file is chosen by a function
// of the date; a line of a new day closes the old file and opens the new one, so
// every line lands in the file of its own date.
//
// A folder or file that cannot be opened is reported once (through the problem
// callback) and the lines are dropped until a later day's file opens: the monitor
// keeps running. A write that fails (a full disk) is reported once, with the
// system's reason, until a write succeeds again; meanwhile the lines are held back
// up to a limit and written when there is room, and the lines beyond it are dropped
// and counted. The first line written after such a gap notes it: "N lines could not
// be written between T1 and T2".
//
// A file whose last line was cut (the monitor was killed, or the disk filled, in the
// middle of a line) gets that line ended before the first new one is appended, so
// two records never share a line.
class DailyLogFile {
public:
    using PathForDate = std::function<QString(const QDate &)>;
    using ProblemReporter = std::function<void(const QString &)>;
    // Makes a line of the log's own form from a message of the log file itself.
    using NoteFormatter = std::function<QString(const QDateTime &when, const QString &message)>;

    // The buffer is written when it reaches this size, and at every flush.
    static constexpr qsizetype WriteAt = 64 * 1024;
    // Lines held back while writes fail, at most.
    static constexpr qsizetype DefaultHeldBackLimit = 1024 * 1024;

    DailyLogFile(PathForDate pathForDate, ProblemReporter reportProblem, NoteFormatter formatNote = {});
    ~DailyLogFile();
    DailyLogFile(const DailyLogFile &) = delete;
    DailyLogFile &operator=(const DailyLogFile &) = delete;

    // Opens the file of `day` (creating folders); false when it cannot be opened.
    bool open(const QDate &day);
    // Appends `count` lines written at `when` to the file of their day, switching
    // files when the day changed. The lines come as the file takes them: UTF-8, each
    // ended by CR LF, and escaped by the caller (TextCodec::appendLogLineUtf8), so that
    // no text inside a line can start a line of its own. A run of lines built once
    // (a port status report's sixteen) costs one call.
    void appendLines(const QDateTime &when, QByteArrayView lines, qsizetype count);
    void flush();
    void close();

    bool isOpen() const { return m_fd >= 0; }
    QString currentPath() const { return m_path; }
    void setHeldBackLimit(qsizetype bytes) { m_heldBackLimit = bytes; }

private:
    // Before `lines` lines at `when` go into the buffer: the file of their day, what
    // a cut line or a gap owes first. False when they cannot be kept (counted lost).
    bool makeRoom(const QDateTime &when, qsizetype lines);
    // After `lines` lines went into the buffer.
    void added(qsizetype lines);
    // Writes what is buffered; false (and errno set) when the disk takes no more.
    bool writePending();
    void noteWriteFailure(int errorNumber);
    void countLost(qsizetype lines, const QDateTime &first, const QDateTime &last);
    void noteGap(const QDateTime &when);

    PathForDate m_pathForDate;
    ProblemReporter m_reportProblem;
    NoteFormatter m_formatNote;
    QString m_path;
    int m_fd = -1;
    QDate m_day;

    QByteArray m_pending;      // lines not written yet (the first may be written in part)
    qsizetype m_pendingLines = 0;
    QDateTime m_pendingSince;  // the time of the oldest line in m_pending
    QDateTime m_lastLine;      // the time of the latest line appended
    QByteArray m_lineEndOwed;  // ends a cut last line before the first new one
    qsizetype m_heldBackLimit = DefaultHeldBackLimit;

    // Lines that could not be written, not yet noted in the file.
    qsizetype m_lost = 0;
    QDateTime m_lostFirst;
    QDateTime m_lostLast;
    bool m_gapBeforeNextLine = false;
    bool m_dropping = false; // lines are dropped until the held-back ones are written

    bool m_reported = false;
    bool m_writeFailing = false;
};
