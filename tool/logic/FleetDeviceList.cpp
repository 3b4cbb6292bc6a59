/*
 * Reads a file of device lines into FleetDevice entries and refuses the whole file at its first
 * bad line. read() loads the bytes through InputFile, with a size cap, and passes them to parse().
 * parse() takes a MAC and an optional IPv4 address from each line and refuses malformed, duplicate
 * or surplus entries, naming the file and the line.
 */
#include "tool/logic/FleetDeviceList.h"

#include "common/Ipv4Address.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/InputFile.h"

#include <QHash>
#include <QRegularExpression>

namespace {
// Files above this size are refused with the TooLarge message below instead of being parsed.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
} // namespace

bool FleetDeviceList::read(const QString &path, QList<FleetDevice> &into, QString &error)
{
    QByteArray text;
    switch (InputFile::read(path, MaxFileSize, text, error)) {
    case InputFile::Result::Complete:
        return parse(text, InputFile::displayName(path), into, error);
    case InputFile::Result::TooLarge:
        error = QStringLiteral("%1 is larger than %2 bytes: it is not a list of devices")
                    .arg(InputFile::displayName(path))
                    .arg(MaxFileSize);
        return false;
    case InputFile::Result::Failed:
        return false;
    }
    return false;
}

bool FleetDeviceList::parse(const QByteArray &text, const QString &name, QList<FleetDevice> &into, QString &error)
{
    into.clear();
    // Maps each normalised MAC to the line it first appeared on, for the duplicate message; the
    // keys are the normalised text, not the word as typed.
    QHash<QString, int> lineOfMac;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        // trimmed() also drops a trailing carriage return, so a file with CRLF line ends parses
        // the same way.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Every refusal goes through here; it clears the devices gathered so far, so the caller
        // never gets a partial list.
        const auto wrong = [&](const QString &why) {
            error = QStringLiteral("%1 line %2: %3").arg(name).arg(lineNumber).arg(why);
            into.clear();
            return false;
        };
        QString macWord;
        QString addressWord;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Five or more tab cells mark a search line. Fewer fall through to the word split below,
        // where tabs also separate words, so a line of three tab cells gives three words and is
        // refused.
        if (cells.size() >= 5) {
            // A line of `tolvenic search`: model, MAC, version, name, IP, ...
            macWord = cells[1].trimmed();
            addressWord = cells[4].trimmed();
        } else {
            static const QRegularExpression blanks(QStringLiteral("[\\s,;]+"));
            const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
            if (words.size() > 2)
                return wrong(QStringLiteral("expected a MAC address, optionally followed by an IP address"));
            // value() gives an empty string for a missing word, so a lone MAC leaves addressWord
            // empty and no address is set.
            macWord = words.value(0);
            addressWord = words.value(1);
        }
        const auto mac = FieldCodec::normaliseMacText(macWord);
        if (!mac)
            return wrong(QStringLiteral("'%1' is not a MAC address (like 00-1A-2B-3C-4D-5E)").arg(macWord));
        FleetDevice device{*mac, {}};
        if (!addressWord.isEmpty()) {
            const auto plain = Ipv4Address::plain(addressWord);
            if (!plain)
                return wrong(QStringLiteral("'%1' is not an IPv4 address").arg(addressWord));
            device.address = QHostAddress(*plain);
            // A device that has no address yet (0.0.0.0) is found by its MAC.
            if (device.address == QHostAddress(QHostAddress::AnyIPv4))
                device.address.clear();
        }
        if (const auto first = lineOfMac.constFind(*mac); first != lineOfMac.constEnd())
            return wrong(QStringLiteral("%1 is listed twice (first on line %2)").arg(*mac).arg(*first));
        // This is checked before appending, so exactly MaxDevices entries are accepted and the
        // next one is refused.
        if (into.size() >= MaxDevices)
            return wrong(QStringLiteral("more than %1 devices").arg(MaxDevices));
        lineOfMac.insert(*mac, lineNumber);
        into.append(device);
    }
    if (into.isEmpty()) {
        error = QStringLiteral("%1 lists no device").arg(name);
        return false;
    }
    return true;
}
