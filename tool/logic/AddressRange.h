#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// A run of IPv4 addresses to sweep with unicast searches: "10.1.0.0/22" (a network in
// CIDR form), "10.1.0.10-10.1.0.80" or "10.1.0.10-80" (first and last, both included), or
// one address. A network of 4 or more addresses leaves out its network and broadcast
// addresses, which name no device. Addresses that are not for one host (0.0.0.0/8,
// multicast and above) are skipped when the range is walked.
class AddressRange {
public:
    // The largest range taken without --force: a /16.
    static constexpr quint64 LargestWithoutForce = 65536;

    // No value, with the reason in `error`, for text that is none of the forms above.
    static std::optional<AddressRange> parse(const QString &text, QString *error = nullptr);

    quint32 first() const { return m_first; }
    quint32 last() const { return m_last; }
    // How many addresses lie between first and last, both included.
    quint64 size() const { return quint64(m_last) - m_first + 1; }

    // A file of addresses, one a line, each an address, a network or a range as above;
    // blank lines and lines starting with "#" are skipped. False with the reason ("hosts.txt
    // line 4: ...") otherwise.
    static bool readList(const QString &path, QList<AddressRange> &into, QString &error);

    // Whether a search may go to this address: one host, not 0.0.0.0/8, multicast,
    // reserved or the limited broadcast.
    static bool isHostAddress(quint32 address);
    static QHostAddress toHost(quint32 address) { return QHostAddress(address); }

private:
    AddressRange(quint32 first, quint32 last) : m_first(first), m_last(last) {}

    quint32 m_first = 0;
    quint32 m_last = 0;
};
