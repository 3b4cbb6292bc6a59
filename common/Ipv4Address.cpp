/*
 * Accepts only four dot-separated runs of one to three decimal digits, each at most 255, and
 * rebuilds the address from the parsed numbers.
 */
#include "common/Ipv4Address.h"

#include <QStringList>

std::optional<QString> Ipv4Address::plain(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QStringList numbers;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        // Example: "010" passes the digit check, parses to 10 and is written back as "10".
        const int value = part.toInt();
        if (value > 255)
            return std::nullopt;
        numbers << QString::number(value);
    }
    return numbers.join(QLatin1Char('.'));
}
