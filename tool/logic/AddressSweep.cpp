#include "tool/logic/AddressSweep.h"

#include "tool/logic/ToolSocket.h"
#include "tool/protocol/SearchRequest.h"

#include <algorithm>
#include <cmath>

namespace {
// The timer wakes the sweep a little late each time; a bucket of two (or 10 ms of
// requests at high rates) lets the next request make up for that, so the sweep keeps
// its rate on average and never runs ahead of it by more than one request.
double burstFor(double rate) { return std::max(2.0, rate / 100.0); }

// The hosts between `first` and `last` outside 0.0.0.0/8 and 224.0.0.0 and above.
quint64 hostsBetween(quint32 first, quint32 last)
{
    const quint64 low = std::max<quint64>(first, 0x01000000u);
    const quint64 high = std::min<quint64>(last, 0xDFFFFFFFu);
    return high >= low ? high - low + 1 : 0;
}
} // namespace

AddressSweep::AddressSweep(ToolSocket &socket, const SteadyClock &clock, double rate, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_bucket(clock, rate, burstFor(rate))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AddressSweep::sendDue);
}

quint64 AddressSweep::hostCount(const QList<AddressRange> &ranges)
{
    quint64 total = 0;
    for (const AddressRange &range : ranges)
        total += hostsBetween(range.first(), range.last());
    return total;
}

void AddressSweep::setTargets(const QList<AddressRange> &ranges)
{
    m_ranges = ranges;
    m_total = hostCount(ranges);
    m_rangeIndex = 0;
    m_offset = 0;
    m_sent = 0;
    m_failed = 0;
}

bool AddressSweep::start()
{
    m_running = true;
    m_error.clear();
    if (!m_socket.isActive() && !m_socket.activate()) {
        m_running = false;
        m_error = m_socket.errorString();
        return false;
    }
    sendDue(); // a socket lost on the way is reported by failed()
    return true;
}

void AddressSweep::stop()
{
    m_running = false;
    m_timer.stop();
}

bool AddressSweep::nextAddress(quint32 &address)
{
    while (m_rangeIndex < m_ranges.size()) {
        const AddressRange &range = m_ranges[m_rangeIndex];
        if (m_offset >= range.size()) {
            ++m_rangeIndex;
            m_offset = 0;
            continue;
        }
        address = quint32(range.first() + m_offset);
        if (AddressRange::isHostAddress(address)) {
            ++m_offset;
            // Past the end of its range: the next range is the current one, so the
            // sweep knows it is done as soon as the last request has left.
            while (m_rangeIndex < m_ranges.size() && m_offset >= m_ranges[m_rangeIndex].size()) {
                ++m_rangeIndex;
                m_offset = 0;
            }
            return true;
        }
        // Jump over what holds no host at once: 0.0.0.0/8 to 1.0.0.0, and from
        // 224.0.0.0 up nothing is left.
        if (address < 0x01000000u)
            m_offset = quint64(0x01000000u) - range.first();
        else
            m_offset = range.size();
    }
    return false;
}

void AddressSweep::sendDue()
{
    if (!m_running)
        return;
    const QByteArray request = SearchRequest::build();
    bool sentSome = false;
    while (!isDone() && m_bucket.available() > 0) {
        quint32 address = 0;
        if (!nextAddress(address))
            break;
        m_bucket.tryTake();
        sentSome = true;
        if (m_socket.sendTo(AddressRange::toHost(address), request)) {
            ++m_sent;
            continue;
        }
        if (!m_socket.isActive()) {
            // The port itself is gone: nothing more can leave.
            m_error = m_socket.errorString();
            stop();
            emit failed(m_error);
            return;
        }
        ++m_failed;
    }
    if (sentSome)
        emit progress(m_sent + m_failed, m_total);
    if (isDone()) {
        m_running = false;
        emit finished();
        return;
    }
    const qint64 waitNs = m_bucket.nsUntilNext();
    m_timer.start(int(std::max<qint64>(1, (waitNs + 999999) / 1000000)));
}
