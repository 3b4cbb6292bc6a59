#include "common/StopSignals.h"

#include <QList>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Every signal that asks a program to end rather than crash: Ctrl+C, kill, a closed
// terminal or a logout (SIGHUP), and Ctrl+\ (SIGQUIT). Each one ends the event loop,
// so the files are saved as on a normal exit.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int stopSignalCount = int(std::size(stopSignals));

// The write end of the newest instance's pair, or -1; read by the signal handler.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// The instances alive, oldest first (the event loop's thread only).
QList<const int *> g_writeEnds;
struct sigaction g_before[stopSignalCount];

void onSignal(int)
{
    // The handler interrupts code that may be about to read errno (an error message).
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        // Non-blocking: when the pair is full, a stop is waiting to be read anyway.
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_pair) != 0) {
        m_pair[0] = m_pair[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Several signals may have come since the last look: one stop is enough.
        char bytes[64];
        while (::read(m_pair[1], bytes, sizeof bytes) > 0) {
        }
        emit stopRequested();
    });
    if (g_writeEnds.isEmpty()) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int i = 0; i < stopSignalCount; ++i)
            sigaction(stopSignals[i], &action, &g_before[i]);
    }
    g_writeEnds.append(&m_pair[0]);
    g_writeEnd.store(m_pair[0]);
}

StopSignals::~StopSignals()
{
    if (m_pair[0] < 0)
        return;
    g_writeEnds.removeOne(&m_pair[0]);
    g_writeEnd.store(g_writeEnds.isEmpty() ? -1 : *g_writeEnds.last());
    if (g_writeEnds.isEmpty())
        for (int i = 0; i < stopSignalCount; ++i)
            sigaction(stopSignals[i], &g_before[i], nullptr);
    delete m_notifier;
    ::close(m_pair[0]);
    ::close(m_pair[1]);
}
