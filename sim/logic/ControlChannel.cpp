/*
 * Turns bytes arriving on a descriptor into command lines. The notifier calls readAvailable
 * whenever the descriptor is readable, and each call reads one chunk and adds it to m_pending.
 * Every complete, trimmed, non-empty line is then emitted. At end of input, or on a read error,
 * the notifier is switched off and any unterminated last line is emitted.
 */
#include "sim/logic/ControlChannel.h"

#include <QString>

#include <cerrno>
#include <unistd.h>

namespace {
// A line longer than this is not a command; it is dropped.
constexpr int MaxLineLength = 1024;
}

ControlChannel::ControlChannel(int fd, QObject *parent)
    : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &ControlChannel::readAvailable);
}

void ControlChannel::readAvailable()
{
    char buffer[4096];
    const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
    // Interrupted or would-block reads are not an end; returning leaves the notifier on to fire
    // again.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero bytes means end of input; any other error is treated the same way.
    if (count <= 0) {
        m_notifier.setEnabled(false);
        if (!m_pending.trimmed().isEmpty())
            emit lineReceived(QString::fromUtf8(m_pending).trimmed());
        m_pending.clear();
        return;
    }
    m_pending.append(buffer, static_cast<int>(count));
    int newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline).trimmed();
        m_pending.remove(0, newline + 1);
        // A line over the limit is dropped whole, not cut short.
        if (!line.isEmpty() && line.size() <= MaxLineLength)
            emit lineReceived(QString::fromUtf8(line));
    }
    // Keeps the buffer bounded when data keeps arriving without a newline.
    if (m_pending.size() > MaxLineLength)
        m_pending.clear();
}
