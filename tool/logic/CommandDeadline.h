#pragma once

#include <QDeadlineTimer>

class QEventLoop;

// The time-out of a command-line exchange: a deadline set when the first request leaves,
// kept to the millisecond however many waits it spans. (A single-shot timer of more
// than two seconds is a coarse one, which Qt may fire up to 5 % early or late.)
class CommandDeadline {
public:
    explicit CommandDeadline(int timeoutMs);

    bool hasExpired() const { return m_deadline.hasExpired(); }
    // Runs `loop` until something quits it or the deadline passes, never ending early.
    void wait(QEventLoop &loop) const;

private:
    QDeadlineTimer m_deadline;
};
