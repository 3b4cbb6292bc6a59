/*
 * Keeps one precise deadline for a whole command and runs an event loop until the loop is quit or
 * that deadline has truly passed.
 */
#include "tool/logic/CommandDeadline.h"

#include <QEventLoop>
#include <QTimer>

CommandDeadline::CommandDeadline(int timeoutMs)
    : m_deadline(timeoutMs, Qt::PreciseTimer)
{
}

void CommandDeadline::wait(QEventLoop &loop) const
{
    // Once the deadline has expired the loop is not run at all.
    if (m_deadline.hasExpired())
        return;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // `timer` and `loop` live on this stack frame, so capturing them by reference lasts for the
    // whole of exec().
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        // A timer may wake a little before its time: wait for the rest.
        if (m_deadline.hasExpired())
            loop.quit();
        else
            timer.start(int(qMax<qint64>(1, m_deadline.remainingTime())));
    });
    timer.start(int(qMax<qint64>(1, m_deadline.remainingTime())));
    loop.exec();
}
