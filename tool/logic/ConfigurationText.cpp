/*
 * Converts a SettingsFile to and from text. readable() lays it out as aligned columns for a
 * terminal; toJson and jsonText produce the JSON that fromJson reads back. Choice fields travel as
 * their OptionList text when the stored position is inside the list, otherwise as the raw number,
 * and port aliases travel as text or as hexadecimal bytes. fromJson checks every field through the
 * Fields helper, which keeps only the first error, and writes its output only when every field
 * passed.
 */
#include "tool/logic/ConfigurationText.h"

#include "common/TextCodec.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/FieldCodec.h"
#include "tool/protocol/OptionList.h"
#include "tool/protocol/ToolProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

using ToolProtocol::AliasSize;
using ToolProtocol::NameSize;

namespace {
// A position inside the list yields its option text; any other, negatives included, yields the
// number itself, so position 7 in a 3-option list gives 7.
QJsonValue choiceValue(const OptionList &list, int position)
{
    if (position >= 0 && position < list.size())
        return list.options().at(position);
    return position;
}

QString choiceText(const OptionList &list, int position)
{
    const QJsonValue value = choiceValue(list, position);
    // An out-of-list position prints as, for example, "(7, not in the list)".
    return value.isString() ? value.toString() : QStringLiteral("(%1, not in the list)").arg(position);
}

int numberOf(const QString &text)
{
    // QString::toInt gives 0 for text that is not a number, so such a field enters the JSON as 0.
    return text.toInt();
}

// A port alias goes into JSON as text when its bytes are UTF-8, else as "portAliasHex",
// its bytes in hexadecimal, so that put writes back exactly what get read.
void insertAlias(QJsonObject &port, const QString &alias)
{
    try {
        if (!FieldCodec::aliasIsText(alias)) {
            // Upper-case hexadecimal, two digits a byte: bytes FF 41 give "FF41".
            port.insert("portAliasHex", QString::fromLatin1(FieldCodec::aliasRawBytes(alias).toHex().toUpper()));
            return;
        }
    } catch (const CodecError &) {
        // Not bytes a device could hold (only a program makes such text): shown as it is.
    }
    port.insert("portAlias", alias);
}

// A device's text as a terminal may show it: control characters (escape sequences, CR,
// a title-setting sequence) as visible escapes, and each byte an alias holds that is not
// UTF-8 as \xNN.
QString printable(const QString &text)
{
    // Control characters are escaped first; the loop then only has to deal with surrogates.
    const QString escaped = TextCodec::escapeControlCharacters(text);
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        // A high surrogate followed by a low one is a real character and is copied as a pair.
        if (c.isHighSurrogate() && i + 1 < escaped.size() && escaped.at(i + 1).isLowSurrogate()) {
            out += c;
            out += escaped.at(++i);
        } else if (c.isSurrogate()) {
            // A lone surrogate prints its low 8 bits as \xNN in upper case, so U+DCE9 gives \xE9.
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// Reads one JSON object's fields, remembering the first that is missing or wrong.
class Fields {
public:
    // Every accessor returns a value even on failure (empty text, 0 or the JSON default), so
    // callers can read all fields in a row and check error() once at the end.
    Fields(const QJsonObject &object, QString context) : m_object(object), m_context(std::move(context)) {}

    QString text(const char *name)
    {
        const QJsonValue v = m_object.value(name);
        // On failure the text is still returned, empty, and the caller goes on.
        if (!v.isString())
            fail(name, "a text");
        return v.toString();
    }
    // A text that must fit a field of `limit` bytes as UTF-8: refused, not cut.
    QString text(const char *name, int limit)
    {
        const QString value = text(name);
        // The limit is in UTF-8 bytes, not characters: ten characters that take 2 bytes each count
        // as 20.
        tooLong(name, value.toUtf8().size(), limit);
        return value;
    }
    // An IPv4 address as the windows and `set` take one: four numbers 0 to 255.
    QString address(const char *name)
    {
        const QString value = text(name);
        if (m_object.value(name).isString() && !FieldCodec::isValidIp(value))
            fail(name, QStringLiteral("an IPv4 address (four numbers from 0 to 255 joined by \".\"), not \"%1\"").arg(value));
        return value;
    }
    QString number(const char *name, qint64 low, qint64 high)
    {
        const QJsonValue v = m_object.value(name);
        const double d = v.toDouble(-1);
        // The range first: a double beyond it has no integer value to compare with.
        if (!v.isDouble() || d < double(low) || d > double(high) || d != std::trunc(d)) {
            fail(name, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high));
            return {};
        }
        // The checks leave only whole numbers, so 502.0 gives "502". A failure returns an empty
        // string, which toInt later turns into 0.
        return QString::number(qint64(d));
    }
    bool flag(const char *name)
    {
        const QJsonValue v = m_object.value(name);
        if (!v.isBool())
            fail(name, "true or false");
        return v.toBool();
    }
    // A position in the list, from its option text (or the raw number).
    int choice(const char *name, const OptionList &list)
    {
        const QJsonValue v = m_object.value(name);
        // An option text is preferred over a number; its index in the list is the position.
        if (v.isString() && list.options().contains(v.toString()))
            return list.options().indexOf(v.toString());
        // A whole number from 0 to 255 is accepted even past the end of the list, the same form
        // choiceValue writes for an out-of-list position.
        if (v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 255 && v.toDouble() == int(v.toDouble()))
            return v.toInt();
        fail(name, oneOf(list));
        return 0;
    }
    // A port record carries the option's text: a position beyond the list has none
    // to send, so unlike a network choice it is refused.
    QString choiceText(const char *name, const OptionList &list)
    {
        // A number 9 against a 4-option list passes choice() but fails here, because there is no
        // option text to send.
        const int position = choice(name, list);
        if (position < list.size())
            return list.options().at(position);
        fail(name, oneOf(list));
        return {};
    }

    // "portAlias" as text, or instead "portAliasHex": the bytes, for an alias that is not UTF-8.
    QString alias()
    {
        // Exactly one of the two keys must be present; both or neither fails.
        const bool asText = m_object.contains("portAlias");
        if (asText == m_object.contains("portAliasHex")) {
            fail("portAlias", "a text, or instead \"portAliasHex\" with the bytes in hexadecimal");
            return {};
        }
        if (asText) {
            const QString alias = text("portAlias", AliasSize);
            if (!FieldCodec::aliasIsText(alias))
                fail("portAlias", "text; bytes that are not UTF-8 go in \"portAliasHex\"");
            return alias;
        }
        const QString digits = text("portAliasHex");
        // Matches only an even count of hex digits, the empty string included, which gives an
        // empty alias.
        static const QRegularExpression hexPairs(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!hexPairs.match(digits).hasMatch()) {
            fail("portAliasHex", "pairs of hexadecimal digits, one pair a byte");
            return {};
        }
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        tooLong("portAliasHex", bytes.size(), AliasSize);
        // The decoded bytes are turned into alias text by FieldCodec::aliasText once the length
        // check has run.
        return FieldCodec::aliasText(bytes);
    }

    const QString &error() const { return m_error; }

private:
    static QString oneOf(const OptionList &list) { return "one of \"" + list.options().join("\", \"") + "\""; }
    void fail(const char *name, const QString &expected)
    {
        // Only the first failure is kept, so the message names the earliest field read in call
        // order.
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1\"%2\" must be %3").arg(m_context, QString::fromLatin1(name), expected);
    }
    void tooLong(const char *name, qsizetype bytes, int limit)
    {
        // Like fail(), this records nothing once an earlier error exists.
        if (bytes > limit && m_error.isEmpty())
            m_error = QStringLiteral("%1\"%2\" is %3 bytes long; the device holds at most %4 bytes")
                          .arg(m_context, QString::fromLatin1(name))
                          .arg(bytes)
                          .arg(limit);
    }

    QJsonObject m_object;
    QString m_context;
    QString m_error;
};
} // namespace

QString ConfigurationText::readable(const SettingsFile &c)
{
    const NetworkRecord &n = c.network;
    QStringList lines;
    const auto line = [&](const QString &label, const QString &value) {
        // The label and its colon are padded to 20 columns; a negative width aligns left, so
        // "DNS:" is followed by 16 spaces, then the separating space.
        lines << QStringLiteral("%1 %2").arg(label + ':', -20).arg(value);
    };
    line("MAC Address", n.macText);
    line("Device Name", printable(n.name));
    line("Network Type", choiceText(OptionList::networkTypes(), n.networkType));
    line("IP Address", n.ip);
    line("Subnet Mask", n.mask);
    line("Gateway", n.gateway);
    line("DNS", n.dns);
    line("Corvanel", n.corvanelIp + ':' + n.corvanelPort);
    line("Telnet", choiceText(OptionList::services(), n.telnet));
    line("SSH", choiceText(OptionList::services(), n.ssh));
    line("FTP", choiceText(OptionList::services(), n.ftp));
    line("WEB", choiceText(OptionList::services(), n.web));
    line("LAN Port", n.lanPort ? "present" : "none");
    line("Network Bridge", choiceText(OptionList::networkBridge(), n.bridge));
    line("LAN IP Address", n.lanIp);
    line("LAN Subnet Mask", n.lanMask);
    line("Ports", QString::number(n.portCount));
    // The port tables appear only for a nonzero port count; their rows come from the record lists
    // themselves, not from portCount.
    if (n.portCount > 0) {
        lines << QString();
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg("No", -3)
                     .arg("Port Alias", -16)
                     .arg("Operation", -16)
                     .arg("Src Port", -8)
                     .arg("Type", -5)
                     .arg("Dest IP", -15)
                     .arg("Dest Port", -9)
                     .arg("Alive", -5)
                     .arg("Latency", -7)
            + QStringLiteral(" Nodelay");
        for (const PortOperationRecord &r : c.operations) {
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(r.portIndex + 1, -3)
                         .arg(printable(r.alias), -16)
                         .arg(r.operation, -16)
                         .arg(r.sourcePort, -8)
                         .arg(r.type, -5)
                         .arg(r.destIp, -15)
                         .arg(r.destPort, -9)
                         .arg(r.alive, -5)
                         .arg(r.latency, -7)
                + (r.noDelay ? " yes" : " no");
        }
        lines << QString();
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg("No", -3)
                     .arg("Interface", -9)
                     .arg("Baudrate", -8)
                     .arg("Data Bit", -8)
                     .arg("Stop Bit", -8)
                     .arg("Parity", -6)
                     .arg("Flow Control");
        for (const PortSerialRecord &r : c.serials) {
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                         .arg(r.portIndex + 1, -3)
                         .arg(r.interface, -9)
                         .arg(r.baudRate, -8)
                         .arg(r.dataBits, -8)
                         .arg(r.stopBits, -8)
                         .arg(r.parity, -6)
                         .arg(r.flowControl);
        }
    }
    // The text always ends with a newline.
    return lines.join('\n') + '\n';
}

QJsonObject ConfigurationText::toJson(const SettingsFile &c)
{
    const NetworkRecord &n = c.network;
    QJsonObject network{
        {"deviceName", n.name},
        {"networkType", choiceValue(OptionList::networkTypes(), n.networkType)},
        {"ipAddress", n.ip},
        {"subnetMask", n.mask},
        {"gateway", n.gateway},
        {"dns", n.dns},
        {"corvanelIp", n.corvanelIp},
        {"corvanelPort", numberOf(n.corvanelPort)},
        {"telnet", choiceValue(OptionList::services(), n.telnet)},
        {"ssh", choiceValue(OptionList::services(), n.ssh)},
        {"ftp", choiceValue(OptionList::services(), n.ftp)},
        {"web", choiceValue(OptionList::services(), n.web)},
        {"lanPort", n.lanPort},
        {"networkBridge", choiceValue(OptionList::networkBridge(), n.bridge)},
        {"lanIpAddress", n.lanIp},
        {"lanSubnetMask", n.lanMask},
        {"deviceByte", int(n.deviceByte)},
    };
    QJsonArray ports;
    // One entry is built for each port up to portCount. A port object gets operation or serial
    // fields only where a record exists at that index, so short lists yield ports holding just
    // "port".
    for (int i = 0; i < n.portCount; ++i) {
        QJsonObject port{{"port", i + 1}};
        if (i < c.operations.size()) {
            const PortOperationRecord &r = c.operations[i];
            insertAlias(port, r.alias);
            port.insert("operation", r.operation);
            port.insert("sourcePort", numberOf(r.sourcePort));
            port.insert("type", r.type);
            port.insert("destIp", r.destIp);
            port.insert("destPort", numberOf(r.destPort));
            port.insert("alive", numberOf(r.alive));
            port.insert("latency", numberOf(r.latency));
            port.insert("noDelay", r.noDelay);
        }
        if (i < c.serials.size()) {
            const PortSerialRecord &r = c.serials[i];
            port.insert("interface", r.interface);
            port.insert("baudRate", r.baudRate);
            port.insert("dataBits", r.dataBits);
            port.insert("stopBits", r.stopBits);
            port.insert("parity", r.parity);
            port.insert("flowControl", r.flowControl);
        }
        ports.append(port);
    }
    // macAddress sits at the top level beside network and ports, which is where fromJson reads it.
    return QJsonObject{{"macAddress", n.macText}, {"network", network}, {"ports", ports}};
}

QByteArray ConfigurationText::jsonText(const SettingsFile &configuration)
{
    const QByteArray json = QJsonDocument(toJson(configuration)).toJson(QJsonDocument::Indented);
    // JSON escapes the C0 controls; the others are UTF-8 sequences to spell out.
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const quint8 b = quint8(json[i]);
        // Past the end the look-ahead bytes read as 0, which matches no sequence below, so a
        // truncated sequence near the end is copied unchanged.
        const quint8 next = i + 1 < json.size() ? quint8(json[i + 1]) : 0;
        const quint8 third = i + 2 < json.size() ? quint8(json[i + 2]) : 0;
        if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\u00" + QByteArray::number(next, 16).toUpper();
            ++i;
        } else if (b == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
            out += third == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += char(b);
        }
    }
    return out;
}

bool ConfigurationText::fromJson(const QByteArray &json, SettingsFile &into, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Both a parse failure and valid JSON that is not an object end here; parseError tells the two
    // apart.
    if (!document.isObject()) {
        error = parseError.error != QJsonParseError::NoError
                    ? QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)
                    : QStringLiteral("the JSON must be an object with \"network\" and \"ports\"");
        return false;
    }
    const QJsonObject root = document.object();
    if (!root.value("network").isObject() || !root.value("ports").isArray()) {
        error = QStringLiteral("the JSON must be an object with \"network\" and \"ports\"");
        return false;
    }
    SettingsFile c;
    Fields net(root.value("network").toObject(), "network: ");
    NetworkRecord &n = c.network;
    // A missing or non-text macAddress gives the default text; ConfigurationExchange::startWrite
    // replaces the MAC with the target's before building records.
    n.macText = root.value("macAddress").toString("00-00-00-00-00-00");
    n.name = net.text("deviceName", NameSize);
    n.networkType = net.choice("networkType", OptionList::networkTypes());
    n.ip = net.address("ipAddress");
    n.mask = net.address("subnetMask");
    n.gateway = net.address("gateway");
    n.dns = net.address("dns");
    n.corvanelIp = net.address("corvanelIp");
    n.corvanelPort = net.number("corvanelPort", 0, 65535);
    n.telnet = net.choice("telnet", OptionList::services());
    n.ssh = net.choice("ssh", OptionList::services());
    n.ftp = net.choice("ftp", OptionList::services());
    n.web = net.choice("web", OptionList::services());
    n.lanPort = net.flag("lanPort");
    n.bridge = net.choice("networkBridge", OptionList::networkBridge());
    n.lanIp = net.address("lanIpAddress");
    n.lanMask = net.address("lanSubnetMask");
    // A failed number gives an empty string whose toInt is 0; the error check below returns before
    // that value is used.
    n.deviceByte = quint8(net.number("deviceByte", 0, 255).toInt());
    if (!net.error().isEmpty()) {
        error = net.error();
        return false;
    }
    const QJsonArray ports = root.value("ports").toArray();
    // The limit matches the 1 to 255 range each port's "port" number must fall in.
    if (ports.size() > 255) {
        error = QStringLiteral("a device has at most 255 ports, not %1").arg(ports.size());
        return false;
    }
    n.portCount = int(ports.size());
    for (int i = 0; i < ports.size(); ++i) {
        // p is built before the isObject test. A non-object converts to an empty object, whose
        // missing "port" then fails the order check.
        Fields p(ports[i].toObject(), QStringLiteral("port %1: ").arg(i + 1));
        if (!ports[i].isObject() || p.number("port", 1, 255).toInt() != i + 1) {
            error = QStringLiteral("ports must be listed in order, port %1 as the %1. entry").arg(i + 1);
            return false;
        }
        // Braced initializers are evaluated left to right, so fields are read, and their first
        // error recorded, in the order written here. The arguments fill the record's members in
        // declaration order.
        c.operations.append(PortOperationRecord{'O', n.macText, i, p.choiceText("operation", OptionList::operations()),
                                                p.number("sourcePort", 0, 65535), p.alias(),
                                                p.choiceText("type", OptionList::portTypes()), p.address("destIp"),
                                                p.number("destPort", 0, 65535), p.number("alive", 0, 65535),
                                                p.number("latency", 0, 65535), p.flag("noDelay")});
        c.serials.append(PortSerialRecord{'U', n.macText, i, p.choiceText("interface", OptionList::interfaces()),
                                          p.choiceText("baudRate", OptionList::baudRates()),
                                          p.choiceText("dataBits", OptionList::dataBits()),
                                          p.choiceText("stopBits", OptionList::stopBits()),
                                          p.choiceText("parity", OptionList::parities()),
                                          p.choiceText("flowControl", OptionList::flowControls())});
        // Errors are checked only after both records of the port are built; the first bad port
        // ends the parse with into unchanged.
        if (!p.error().isEmpty()) {
            error = p.error();
            return false;
        }
    }
    // into is assigned only here, after every field of every port has passed.
    into = c;
    return true;
}
