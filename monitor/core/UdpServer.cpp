#include "monitor/core/UdpServer.h"

#include <QFile>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Datagrams handled in one go before the event loop gets its turn again, so the
// windows stay responsive under a flood.
constexpr int MaxPerWakeUp = 16 * UdpServer::Batch;
} // namespace

UdpServer::UdpServer(QObject *parent) : QObject(parent), m_buffers(size_t(Batch) * ReceiveBufferSize) {}

UdpServer::~UdpServer() { close(); }

bool UdpServer::open(quint16 port, QString *error, const QHostAddress &address)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = systemError();
        return false;
    }
    // A large kernel buffer rides out bursts while a file is being written.
    const int bufferSize = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        if (error)
            *error = systemError();
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdpServer::readPending);
    m_active = true;
    return true;
}

void UdpServer::close()
{
    m_active = false;
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

quint16 UdpServer::localPort() const
{
    sockaddr_in local = {};
    socklen_t size = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

std::optional<quint64> UdpServer::receiveBufferDrops() const
{
    struct stat info = {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return std::nullopt;
    // One line per socket of the process's network namespace:
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
    QFile table(QStringLiteral("/proc/self/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray inode = QByteArray::number(quint64(info.st_ino));
    // The file has no size: atEnd() would say "end" once the first buffer is used up,
    // and a busy machine has more sockets than one buffer holds. Read to the empty line.
    table.readLine(); // the heading
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 13 && fields[9] == inode) {
            bool ok = false;
            const quint64 drops = fields[12].toULongLong(&ok);
            return ok ? std::optional<quint64>(drops) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool UdpServer::isActive() const { return m_active; }

bool UdpServer::sendDatagram(const QByteArray &bytes, const QString &address, quint16 port, QString *error)
{
    if (!m_active) {
        if (error)
            *error = QStringLiteral("server not active");
        return false;
    }
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &target.sin_addr) != 1) {
        if (error)
            *error = QStringLiteral("invalid address <%1>").arg(address);
        return false;
    }
    const ssize_t sent = ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0,
                                  reinterpret_cast<const sockaddr *>(&target), sizeof target);
    if (sent != bytes.size()) {
        if (error)
            *error = sent < 0 ? systemError() : QStringLiteral("datagram cut");
        return false;
    }
    return true;
}

const QString &UdpServer::addressText(quint32 address)
{
    // Addresses are kept as plain IPv4 text in the tables and logs; datagrams come
    // in runs from one sender, so the last text is kept.
    if (address != m_lastSender || m_lastSenderText.isEmpty()) {
        m_lastSender = address;
        m_lastSenderText = QHostAddress(address).toString();
    }
    return m_lastSenderText;
}

void UdpServer::readPending()
{
    if (m_reading || !m_notifier)
        return;
    m_reading = true;
    QSocketNotifier *const notifier = m_notifier.get();
    notifier->setEnabled(false);
    readBatches();
    m_reading = false;
    // The handler may have closed the server, or closed and opened it again with a new notifier.
    if (m_notifier && m_notifier.get() == notifier)
        notifier->setEnabled(true);
}

void UdpServer::readBatches()
{
    mmsghdr messages[Batch];
    iovec vectors[Batch];
    sockaddr_in senders[Batch];
    int handled = 0;
    while (m_active && handled < MaxPerWakeUp) {
        for (int i = 0; i < Batch; ++i) {
            vectors[i].iov_base = m_buffers.data() + size_t(i) * ReceiveBufferSize;
            vectors[i].iov_len = ReceiveBufferSize;
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        }
        const int count = ::recvmmsg(m_fd, messages, Batch, MSG_DONTWAIT, nullptr);
        if (count <= 0)
            return; // nothing left (EAGAIN) or a passing error; the notifier calls again
        for (int i = 0; i < count && m_active; ++i) {
            if (!m_handler)
                continue;
            const QByteArray datagram(static_cast<const char *>(vectors[i].iov_base),
                                      int(std::min<unsigned>(messages[i].msg_len, ReceiveBufferSize)));
            const QString sender = addressText(ntohl(senders[i].sin_addr.s_addr));
            m_handler(datagram, sender, ntohs(senders[i].sin_port));
        }
        handled += count;
        if (count < Batch)
            return;
    }
}
