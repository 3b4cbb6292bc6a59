#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// Lines of one kind that senders the monitor does not know can cause again and again
// (alive answers from unknown MACs, device information with every row taken) would
// grow the system log without bound. Per kind, the first few lines are written; the
// others are counted, and one summary line a minute gives their count. A kind that
// keeps coming gets only the summary each minute; one that was quiet for a minute
// starts afresh.
class RepeatedLineLimiter {
public:
    static constexpr int FreeLines = 10;
    static constexpr int WindowSeconds = 60;

    // Whether a line of `kind` may be written at `now`; false: it is counted instead.
    bool admit(const QString &kind, const QDateTime &now);
    // The summaries of the minutes that have ended by `now`.
    QStringList summaries(const QDateTime &now);
    // The summaries of everything counted and not yet summed up (at shutdown).
    QStringList finish();
    // Lines of all kinds counted and not written, since the start.
    quint64 suppressedTotal() const { return m_suppressedTotal; }

private:
    struct Window {
        QDateTime start;
        int allowance = FreeLines; // lines that may be written in this window
        int written = 0;
        quint64 suppressed = 0;
        QDateTime firstSuppressed;
        QDateTime lastSuppressed;
    };
    // Ends the window of `kind`: its summary goes to m_due; false when the kind is quiet
    // and its state can go.
    bool endWindow(const QString &kind, Window &window, const QDateTime &now);

    QHash<QString, Window> m_windows;
    QStringList m_due;
    quint64 m_suppressedTotal = 0;
};
