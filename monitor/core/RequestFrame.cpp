/*
 * Builds four-part request frames from bytes or hex texts, and converts port numbers between the
 * hex argument form and the two-decimal-digit form used in files and logs.
 */
#include "monitor/core/RequestFrame.h"

#include "monitor/core/Hex.h"

#include <QStringList>

namespace RequestFrame {

QByteArray build(quint8 command, quint8 argument)
{
    QByteArray frame(Size, '\0');
    frame[0] = Stx;
    frame[1] = char(command);
    frame[2] = char(argument);
    frame[3] = Etx;
    return frame;
}

QByteArray buildFromText(const QString &commandText, const QString &argumentText)
{
    // Unlike build(), the length follows the decoded texts, so the frame is Size bytes only when
    // each text decodes to one byte.
    QByteArray frame;
    frame.append(Stx);
    frame.append(Hex::hexToBytes(commandText));
    frame.append(Hex::hexToBytes(argumentText));
    frame.append(Etx);
    return frame;
}

} // namespace RequestFrame

namespace PortText {

QString argumentForPort(int port)
{
    if (port < 0 || port > 16)
        return {};
    return QStringLiteral("%1").arg(port, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexToDecimal(const QString &portText)
{
    static const QStringList hexForms = {"0A", "0B", "0C", "0D", "0E", "0F", "10"};
    const qsizetype i = hexForms.indexOf(portText);
    if (i < 0)
        return portText;
    // Example: "0C" is at index 2, giving "12".
    return QString::number(10 + i);
}

QString decimalToArgument(const QString &twoDigits)
{
    static const QStringList decimalForms = {"10", "11", "12", "13", "14", "15", "16"};
    const qsizetype i = decimalForms.indexOf(twoDigits);
    if (i < 0)
        return twoDigits;
    // Example: "12" is at index 2, so port 12 gives the argument "0C".
    return argumentForPort(10 + int(i));
}

} // namespace PortText
