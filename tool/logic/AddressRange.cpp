/*
 * Turns typed text into an inclusive pair of 32-bit IPv4 values, in network, dash or
 * single-address form, and reads whole files of such ranges. parseAddress is the strict
 * dotted-quad reader under every form. readList runs parse once for each meaningful line and stops
 * at the first line it cannot read.
 */
#include "tool/logic/AddressRange.h"

#include "tool/protocol/InputFile.h"

#include <QStringList>

namespace {
// Four decimal numbers 0 to 255; nothing else (no octal, no short forms).
std::optional<quint32> parseAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        // An empty part such as "10..0.1" is refused, and so is a part longer than three
        // characters such as "0010", even when its value is below 256.
        if (!ok || part.isEmpty() || part.size() > 3 || octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

std::optional<AddressRange> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}
} // namespace

std::optional<AddressRange> AddressRange::parse(const QString &typed, QString *error)
{
    const QString text = typed.trimmed();
    const QString usage = QStringLiteral("'%1' is not an address range (like 10.1.0.0/22 or 10.1.0.10-10.1.0.80)")
                              .arg(typed);
    const int slash = text.indexOf(QLatin1Char('/'));
    const int dash = text.indexOf(QLatin1Char('-'));
    if (slash >= 0) {
        const auto network = parseAddress(text.left(slash));
        const QString prefixText = text.mid(slash + 1);
        bool ok = false;
        const uint prefix = prefixText.toUInt(&ok);
        if (!network || !ok || prefixText.isEmpty() || prefixText.size() > 2 || prefix > 32)
            return fail(error, usage);
        // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined in
        // C++. For /22 the mask is 0xFFFFFC00.
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        quint32 first = *network & mask;
        quint32 last = first | ~mask;
        // The network and its broadcast address hold no device, save in the smallest nets.
        if (prefix <= 30) {
            ++first;
            --last;
        }
        return AddressRange(first, last);
    }
    if (dash >= 0) {
        const auto first = parseAddress(text.left(dash));
        const QString lastText = text.mid(dash + 1);
        std::optional<quint32> last = parseAddress(lastText);
        if (first && !last && !lastText.contains(QLatin1Char('.'))) {
            // "10.1.0.10-80": the last address differs in its last number only.
            bool ok = false;
            const uint octet = lastText.toUInt(&ok);
            if (ok && !lastText.isEmpty() && lastText.size() <= 3 && octet <= 255)
                last = (*first & 0xFFFFFF00u) | octet;
        }
        if (!first || !last)
            return fail(error, usage);
        // A reversed range is refused, not swapped.
        if (*last < *first)
            return fail(error, QStringLiteral("'%1': the last address comes before the first").arg(typed));
        return AddressRange(*first, *last);
    }
    // A bare address is a range of size one.
    if (const auto one = parseAddress(text))
        return AddressRange(*one, *one);
    return fail(error, usage);
}

bool AddressRange::isHostAddress(quint32 address)
{
    const quint32 firstOctet = address >> 24;
    return firstOctet != 0 && firstOctet < 224;
}

bool AddressRange::readList(const QString &path, QList<AddressRange> &into, QString &error)
{
    constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    QByteArray text;
    switch (InputFile::read(path, MaxFileSize, text, error)) {
    case InputFile::Result::Complete:
        break;
    case InputFile::Result::TooLarge:
        error = QStringLiteral("%1 is larger than %2 bytes").arg(InputFile::displayName(path)).arg(MaxFileSize);
        return false;
    case InputFile::Result::Failed:
        return false;
    }
    // A file with CRLF endings still reads, because trimmed() removes the leftover '\r'.
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString why;
        const auto range = parse(line, &why);
        if (!range) {
            // i + 1 turns the index into a line number that counts from 1. Ranges from earlier
            // lines stay appended to `into`.
            error = QStringLiteral("%1 line %2: %3").arg(InputFile::displayName(path)).arg(i + 1).arg(why);
            return false;
        }
        into.append(*range);
    }
    return true;
}
