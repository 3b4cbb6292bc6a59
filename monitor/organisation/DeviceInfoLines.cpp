#include "monitor/organisation/DeviceInfoLines.h"

#include "common/TextCodec.h"

namespace {

const QByteArray NameKey = QByteArrayLiteral("Name=");

bool isTerminator(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Valid UTF-8 as such; anything else with its bad bytes and control characters escaped.
QString shown(const QByteArray &bytes)
{
    if (const std::optional<QString> text = TextCodec::decodeUtf8Strict(bytes))
        return TextCodec::escapeControlCharacters(*text);
    return TextCodec::escapeForLog(bytes);
}

QString line(const QByteArray &item)
{
    qsizetype at = 0;
    while (at < item.size() && item[at] == ' ')
        ++at;
    if (!QByteArrayView(item).sliced(at).startsWith(NameKey))
        return shown(item);
    const QByteArray name = item.mid(at + NameKey.size());
    const QString decoded = TextCodec::decodeDeviceName(name);
    // A name that no cut makes readable is still shown, byte by byte, never dropped.
    return QString::fromLatin1(item.left(at + NameKey.size()))
        + (decoded.isEmpty() && !name.isEmpty() ? shown(name) : TextCodec::escapeControlCharacters(decoded));
}

} // namespace

QStringList DeviceInfoLines::fromPayload(const QByteArray &payload)
{
    QList<QByteArray> items = payload.split(';');
    QByteArray &last = items.last();
    for (int i = 0; i < 2 && !last.isEmpty() && isTerminator(last.back()); ++i)
        last.chop(1);
    if (last.isEmpty())
        items.removeLast();
    QStringList lines;
    lines.reserve(items.size());
    for (const QByteArray &item : std::as_const(items))
        lines << line(item);
    return lines;
}
